// The setup worker's firmware commands with images made at test time under a
// key of the run's own, scripted devices that take the upload, and a real
// catalogue server over FTP with TLS (tools/fake_ftps): checking a local
// file, upgrading from it, fetching the catalogue, upgrading from it with
// downloads and the image cache, and stopping in the start-up order while a
// download or an upload runs.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>
#include <random>

#include "fake_ftps_process.h"
#include "ipc/fwonlineupgrader.h"
#include "ipc/ipcevent.h"
#include "support/devicefilegen.h"
#include "support/settingsfile.h"
#include "support/setupworkerharness.h"
#include "support/testapplication.h"
#include "tarvlog/captureappender.h"

namespace {

using ostrel_test::DeviceTraits;
using ostrel_test::HubAnswer;
using Slot = ScriptedDevice::Slot;
using Step = WyvUpgradeFirmwareStep;

const char kUser[] = "catalogue";
const char kPassword[] = "Zq8rT2mW5xK9pL3v";

QByteArray randomKey()
{
    std::random_device rd;
    QByteArray key(16, '\0');
    for (char &c : key) {
        c = char(rd());
    }
    return key;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

const ScriptedDevice::UpgradeScript kGoodUpgrade{
    {{Step(0), 0}, {Step(4), 0}, {Step(5), 100}, {Step(6), 0}, {Step(11), 0}, {Step(12), 100}, {Step(13), 0}},
    Success};

class FirmwareCommands : public ::testing::Test
{
protected:
    void SetUp() override { useSettings(0); }

    void TearDown() override
    {
        // The start-up's order: the catalogue keeper first, then the workers.
        if (up) {
            up->stop();
        }
        harness.stop();
        for (const QString &line : log->messages()) {
            EXPECT_FALSE(line.contains(QLatin1String(kPassword))) << line.toStdString();
        }
    }

    // The run's key, and the catalogue server at `port` when given.
    void useSettings(int port, const QString &caFile = QString())
    {
        settings.reset();
        QByteArray lines = "device_file_key = " + key.toHex() + "\n";
        if (port) {
            lines += "fw_catalogue_host = 127.0.0.1\nfw_catalogue_port = " + QByteArray::number(port) +
                     "\nfw_catalogue_user = " + kUser + "\nfw_catalogue_password = " + kPassword +
                     "\nfw_ca_file = " + caFile.toUtf8() + "\n";
        }
        settings = std::make_unique<SettingsFile>(lines);
    }

    // An image for `model` as a user's file holds it.
    QByteArray image(const QByteArray &model, uint32_t seed = 1, bool valid = true)
    {
        devicefiles::FirmwareLayout layout;
        layout.model = model;
        layout.wrongCrc = !valid;
        return devicefiles::makeFirmware(layout, devicefiles::plainData(4096, seed), key);
    }

    // What the check turns `file` into: the bytes the device must receive.
    static QByteArray checked(QByteArray file)
    {
        return WyvNetDevice::checkFirmwareFile(file) == Success ? file : QByteArray();
    }

    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = work.filePath(name);
        EXPECT_TRUE(writeFile(path, bytes));
        return path;
    }

    // A catalogue server serving root(), and a started keeper reading it.
    void serve(const std::string &mode = "ftps", int rate = 1024)
    {
        QDir().mkpath(root());
        const QString folder = work.filePath(QStringLiteral("server%1").arg(++servers));
        QDir().mkpath(folder);
        fake_ftps::Options options;
        options.mode = mode;
        options.rate = rate;
        options.user = kUser;
        options.password = kPassword;
        options.root = root().toStdString();
        options.folder = folder.toStdString();
        ftps = std::make_unique<fake_ftps::FakeFtps>(options);
        std::string why;
        ASSERT_TRUE(ftps->start(&why)) << why;
        useSettings(ftps->port(), QString::fromStdString(ftps->caFile()));
        keeper();
    }

    void keeper()
    {
        up = std::make_unique<FwOnlineUpgrader>(cache.path());
        up->lowSpeedTimeS = 2;
        up->pollMs = 20;
        up->start(false, 0, 0);
        harness.worker().setUpgrader(up.get());
    }

    // Whether the server was asked for a file whose path ends in `name`.
    bool retrieved(const std::string &name) const
    {
        const std::string text = ftps->log();
        for (size_t at = text.find("CMD RETR "); at != std::string::npos; at = text.find("CMD RETR ", at + 1)) {
            const std::string line = text.substr(at, text.find('\n', at) - at);
            if (line.size() >= name.size() && line.compare(line.size() - name.size(), name.size(), name) == 0) {
                return true;
            }
        }
        return false;
    }

    QString root() const { return work.filePath(QStringLiteral("root")); }
    QString url(const QString &name) const
    {
        return QStringLiteral("ftp://127.0.0.1:%1/img/%2").arg(ftps->port()).arg(name);
    }
    // Publishes `bytes` as the newest image of `model`.
    void publish(const QString &model, const QString &version, const QString &name, const QByteArray &bytes)
    {
        ASSERT_TRUE(writeFile(root() + QStringLiteral("/img/") + name, bytes));
        catalogue += QStringLiteral("[%1]\nversion=%2\nurl=%3\n").arg(model, version, url(name));
        ASSERT_TRUE(writeFile(root() + QStringLiteral("/ipc/version.ini"), catalogue.toUtf8()));
    }

    ostrel_test::ScriptedHandle device(const QString &sn, const QString &model, const QString &version = "V1.0.0",
                                       int odm = 0)
    {
        DeviceTraits traits{sn};
        traits.model = model;
        traits.version = version;
        traits.odm = odm;
        auto made = harness.add(DEV_LIST_ADDED, traits);
        made.device->scriptUpgrade(kGoodUpgrade);
        made.device->setDefault(Slot::Reboot, Success);
        made.device->setDefault(Slot::Reset, Success);
        return made;
    }

    bool doneFor(const QString &sn) const
    {
        for (const HubAnswer &a : harness.hubConst().of(HubAnswer::UpgradeDone)) {
            if (a.sn == sn) {
                return true;
            }
        }
        return false;
    }
    // The one answer of a device (fails when there are several).
    HubAnswer answerOf(const QString &sn) const
    {
        std::vector<HubAnswer> mine;
        for (const HubAnswer &a : harness.hubConst().of(HubAnswer::UpgradeDone)) {
            if (a.sn == sn) {
                mine.push_back(a);
            }
        }
        EXPECT_EQ(mine.size(), 1u) << sn.toStdString();
        if (mine.empty()) {
            HubAnswer none{HubAnswer::UpgradeDone, sn, 0, {}, false, false, -1};
            return none;
        }
        return mine.front();
    }
    // The command answered with one pop-up line and the abort, nothing else.
    void expectAbortOnly(const char *text, int level) const
    {
        const auto lines = harness.hubConst().of(HubAnswer::CmdResult);
        ASSERT_EQ(lines.size(), 1u) << text;
        EXPECT_EQ(lines[0].sn, QString());
        EXPECT_EQ(lines[0].text, QString::fromLatin1(text));
        EXPECT_EQ(lines[0].level, level);
        EXPECT_TRUE(lines[0].popup);
        EXPECT_EQ(count(HubAnswer::UpgradeAbort), 1u);
        EXPECT_EQ(count(HubAnswer::UpgradeDone), 0u);
    }
    bool waitDone(const QString &sn) { return harness.until([&] { return doneFor(sn); }); }
    size_t count(HubAnswer::Kind kind) const { return harness.hubConst().of(kind).size(); }
    int linesWith(const QString &sn, const QString &text) const
    {
        return int(harness.hubConst().linesOf(sn).count(text));
    }

    QByteArray key = randomKey();
    QTemporaryDir work;
    QTemporaryDir cache;
    std::unique_ptr<SettingsFile> settings;
    ScopedLogCapture log{{QStringLiteral("main")}};
    ostrel_test::SetupWorkerHarness harness;
    std::unique_ptr<fake_ftps::FakeFtps> ftps;
    std::unique_ptr<FwOnlineUpgrader> up;
    QString catalogue;
    int servers = 0;
};

// ---- command 7 ----

TEST_F(FirmwareCommands, CheckingALocalFileAnswersWithItsPathAndLeavesTheBuffersAlone)
{
    struct Case {
        const char *name;
        QByteArray bytes;  // null: no file
        bool ok;
    };
    QByteArray badMagic = image("IPC-M1");
    badMagic.replace(0, 4, "XXXX");
    const Case cases[] = {
        {"good.bin", image("IPC-M1"), true},
        {"crc.bin", image("IPC-M1", 1, false), false},
        {"magic.bin", badMagic, false},
        {"empty.bin", QByteArray(""), false},
        {"short.bin", QByteArray("WUFW"), false},
        {"missing.bin", QByteArray(), false},
    };
    for (const Case &c : cases) {
        const QString path =
            c.bytes.isNull() ? work.filePath(QString::fromLatin1(c.name)) : file(QString::fromLatin1(c.name), c.bytes);
        harness.send(CMD_CHECK_LOCAL_UPGRADE_FILE, path);
    }
    harness.send(CMD_CHECK_LOCAL_UPGRADE_FILE, QString());
    ASSERT_TRUE(harness.drain());
    const auto results = harness.hub().of(HubAnswer::CheckFileResult);
    ASSERT_EQ(results.size(), std::size(cases) + 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_TRUE(results[i].sn.endsWith(QLatin1String(cases[i].name))) << cases[i].name;
        EXPECT_EQ(results[i].ok, cases[i].ok) << cases[i].name;
    }
    EXPECT_FALSE(results.back().ok);
    EXPECT_EQ(log->count(QStringLiteral(" is empty!")), 1);
    EXPECT_EQ(log->count(QStringLiteral("missing.bin fail!")), 1);
    EXPECT_EQ(log->count(QStringLiteral("crc.bin check failed")), 1);
    EXPECT_TRUE(harness.worker().localFirmware().isEmpty());
    EXPECT_TRUE(harness.worker().firmwareCache().isEmpty());
}

// ---- command 8 ----

TEST_F(FirmwareCommands, ALocalFileThatIsNoImageAbortsWithOneLine)
{
    auto cam = device(QStringLiteral("SN-L1"), QStringLiteral("IPC-M1"));
    for (const QByteArray &bytes : {QByteArray("not an image at all"), image("IPC-M1", 2, false)}) {
        harness.hub().clear();
        harness.send(CMD_LOCAL_UPGRADE_FILE, QStringList{QStringLiteral("SN-L1")}, 0, file("bad.bin", bytes));
        ASSERT_TRUE(harness.drain());
        expectAbortOnly("FileInvalid", 2);
    }
    EXPECT_TRUE(cam.device->upgradeCalls().empty());
    EXPECT_EQ(harness.worker().runningUpgrades(), 0);
}

TEST_F(FirmwareCommands, AFileTooLargeForAnyImageIsRefusedUnread)
{
    auto cam = device(QStringLiteral("SN-BIG"), QStringLiteral("IPC-M1"));
    const QString path = work.filePath(QStringLiteral("huge.bin"));
    {
        QFile huge(path);
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        ASSERT_TRUE(huge.resize(FwOnlineUpgrader::kImageMaxBytes + 1));  // sparse: no disk space taken
    }
    harness.send(CMD_LOCAL_UPGRADE_FILE, QStringList{QStringLiteral("SN-BIG")}, 0, path);
    harness.send(CMD_CHECK_LOCAL_UPGRADE_FILE, path);
    ASSERT_TRUE(harness.drain());
    const auto lines = harness.hub().of(HubAnswer::CmdResult);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, QStringLiteral("FileInvalid"));
    EXPECT_EQ(count(HubAnswer::UpgradeAbort), 1u);
    const auto checks = harness.hub().of(HubAnswer::CheckFileResult);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_FALSE(checks[0].ok);
    EXPECT_EQ(log->count(QStringLiteral("huge.bin is too large")), 2);
    EXPECT_TRUE(cam.device->upgradeCalls().empty());
}

TEST_F(FirmwareCommands, OneImageForTwoModelsUpgradesOnlyTheMatchingDevice)
{
    auto match = device(QStringLiteral("SN-M1"), QStringLiteral("IPC-M1"));
    auto other = device(QStringLiteral("SN-M2"), QStringLiteral("IPC-M2"));
    const QByteArray bytes = image("IPC-M1", 7);
    harness.send(CMD_LOCAL_UPGRADE_FILE, QStringList{QString(), QStringLiteral("SN-M2"), QStringLiteral("SN-M1"), QString()},
                 0, file("m1.bin", bytes));
    ASSERT_TRUE(waitDone(QStringLiteral("SN-M1")));
    ASSERT_TRUE(harness.drain());

    EXPECT_FALSE(answerOf(QStringLiteral("SN-M2")).ok);
    EXPECT_EQ(harness.hub().linesOf(QStringLiteral("SN-M2")), QStringList{QStringLiteral("FileVersionInvalid")});
    EXPECT_TRUE(other.device->upgradeCalls().empty());

    EXPECT_TRUE(answerOf(QStringLiteral("SN-M1")).ok);
    EXPECT_EQ(harness.hub().linesOf(QStringLiteral("SN-M1")),
              QStringList({"FirmUpRequest", "StartUploadData", "Uploading 100%", "UploadSuccess", "StartBurnData",
                           "BurnStep 100%", "BurnFinish"}));
    const auto calls = match.device->upgradeCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].image, checked(bytes));  // the checked bytes, not the file's
    EXPECT_NE(calls[0].image, bytes);
    EXPECT_EQ(calls[0].reboot, 1);
    EXPECT_EQ(calls[0].reset, 0);
    // The reboot reached the device before the answer went out.
    const auto after = match.device->calls();
    EXPECT_EQ(after.back().slot, Slot::Reboot);
    EXPECT_EQ(count(HubAnswer::UpgradeDone), 2u);  // empty entries get no answer
    EXPECT_EQ(count(HubAnswer::UpgradeAbort), 0u);
    EXPECT_EQ(harness.worker().localFirmware(), checked(bytes));
    EXPECT_TRUE(harness.until([&] { return harness.worker().runningUpgrades() == 0; }));
}

TEST_F(FirmwareCommands, AfterAnUpgradeTheResetFlagChoosesFullRecoveryOrReboot)
{
    struct Case {
        int reset;
        Slot after;
        int mode;
    };
    const Case cases[] = {{1, Slot::Reset, 1}, {0, Slot::Reboot, 0}};
    int n = 0;
    for (const Case &c : cases) {
        const QString sn = QStringLiteral("SN-R%1").arg(++n);
        auto cam = device(sn, QStringLiteral("IPC-M1"));
        harness.send(CMD_LOCAL_UPGRADE_FILE, QStringList{sn}, c.reset, file("r.bin", image("IPC-M1")));
        ASSERT_TRUE(waitDone(sn));
        EXPECT_TRUE(answerOf(sn).ok);
        const auto calls = cam.device->calls();
        ASSERT_EQ(calls.back().slot, c.after) << c.reset;
        EXPECT_EQ(calls.back().mode, c.mode);
        EXPECT_EQ(calls.back().channel, 0);
        EXPECT_EQ(cam.device->upgradeCalls().at(0).reset, c.reset);
    }
}

TEST_F(FirmwareCommands, AFailedUploadNeitherRebootsNorTouchesTheOthers)
{
    auto bad = device(QStringLiteral("SN-F1"), QStringLiteral("IPC-M1"));
    auto good = device(QStringLiteral("SN-F2"), QStringLiteral("IPC-M1"));
    bad.device->scriptUpgrade({{{Step(0), 0}, {Step(1), 0}}, DeviceError});
    harness.send(CMD_LOCAL_UPGRADE_FILE, QStringList{QStringLiteral("SN-F1"), QStringLiteral("SN-F2")}, 0,
                 file("f.bin", image("IPC-M1")));
    ASSERT_TRUE(waitDone(QStringLiteral("SN-F1")));
    ASSERT_TRUE(waitDone(QStringLiteral("SN-F2")));
    EXPECT_FALSE(answerOf(QStringLiteral("SN-F1")).ok);
    EXPECT_TRUE(answerOf(QStringLiteral("SN-F2")).ok);
    EXPECT_EQ(linesWith(QStringLiteral("SN-F1"), QStringLiteral("FirmUpRequestFail")), 1);
    for (const auto &c : bad.device->calls()) {
        EXPECT_NE(c.slot, Slot::Reboot);
    }
}

// ---- commands 9 to 11 ----

TEST_F(FirmwareCommands, FetchingTheCatalogueAnswersWhetherTheServerWasReached)
{
    serve();
    publish(QStringLiteral("IPC-M1"), QStringLiteral("V1.12.80"), QStringLiteral("m1.bin"), image("IPC-M1"));
    harness.send(CMD_QUERY_LATEST_FIRMWARE);
    ASSERT_TRUE(harness.drain());
    ftps.reset();  // the server is gone
    harness.send(CMD_QUERY_LATEST_FIRMWARE);
    ASSERT_TRUE(harness.drain());
    const auto results = harness.hub().of(HubAnswer::QueryResult);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(results[0].ok);
    EXPECT_FALSE(results[1].ok);
}

TEST_F(FirmwareCommands, AnOnlineUpgradeWithoutTheServerAborts)
{
    serve();
    ftps.reset();
    device(QStringLiteral("SN-O0"), QStringLiteral("IPC-M1"));
    harness.send(CMD_ONLINE_UPGRADE, QStringList{QStringLiteral("SN-O0")}, 0);
    ASSERT_TRUE(harness.drain());
    expectAbortOnly("Failed to connect to the server!", 2);
}

TEST_F(FirmwareCommands, WhenEveryDeviceIsCurrentThereIsNothingToUpgrade)
{
    serve();
    publish(QStringLiteral("IPC-M1"), QStringLiteral("V1.12.80"), QStringLiteral("m1.bin"), image("IPC-M1"));
    device(QStringLiteral("SN-C1"), QStringLiteral("IPC-M1"), QStringLiteral("V1.12.80"));
    device(QStringLiteral("SN-C2"), QStringLiteral("IPC-UNLISTED"));
    device(QStringLiteral("SN-C3"), QStringLiteral("IPC-M1"), QStringLiteral("V1.0.0"), 1);  // an ODM build
    harness.send(CMD_ONLINE_UPGRADE, QStringList{QStringLiteral("SN-C1"), QStringLiteral("SN-C2"),
                                                 QStringLiteral("SN-C3"), QStringLiteral("SN-NOT-ADDED")});
    ASSERT_TRUE(harness.drain());
    expectAbortOnly("There is no new firmware to upgrade!", 0);
    EXPECT_EQ(log->count(QStringLiteral("(istuwk) dev is null")), 1);
}

TEST_F(FirmwareCommands, AnOutdatedDeviceDownloadsAndUpgradesWhileTheOthersAreAnswered)
{
    serve("ftps");
    const QByteArray bytes = image("IPC-M1", 3);
    publish(QStringLiteral("IPC-M1"), QStringLiteral("V1.12.80"), QStringLiteral("m1.bin"), bytes);
    device(QStringLiteral("SN-CUR"), QStringLiteral("IPC-M1"), QStringLiteral("V1.12.80"));
    device(QStringLiteral("SN-ODM"), QStringLiteral("IPC-M1"), QStringLiteral("V1.0.0"), 2);
    auto old = device(QStringLiteral("SN-OLD"), QStringLiteral("IPC-M1"), QStringLiteral("V1.12.55"));
    harness.send(CMD_ONLINE_UPGRADE, QStringList{QStringLiteral("SN-CUR"), QStringLiteral("SN-ODM"),
                                                 QStringLiteral("SN-OLD")},
                 0);
    ASSERT_TRUE(waitDone(QStringLiteral("SN-OLD")));
    ASSERT_TRUE(harness.drain());
    for (const char *sn : {"SN-CUR", "SN-ODM"}) {
        EXPECT_EQ(harness.hub().linesOf(QString::fromLatin1(sn)), QStringList{QStringLiteral("NoUpgradeVersion")});
        EXPECT_FALSE(answerOf(QString::fromLatin1(sn)).ok);
    }
    const QStringList lines = harness.hub().linesOf(QStringLiteral("SN-OLD"));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first().left(9), QStringLiteral("Download "));
    EXPECT_GE(lines.count(QStringLiteral("Download 100%")), 1);
    EXPECT_TRUE(lines.contains(QStringLiteral("BurnFinish")));
    EXPECT_TRUE(answerOf(QStringLiteral("SN-OLD")).ok);
    ASSERT_EQ(old.device->upgradeCalls().size(), 1u);
    EXPECT_EQ(old.device->upgradeCalls()[0].image, checked(bytes));
    EXPECT_TRUE(retrieved("img/m1.bin"));
    EXPECT_EQ(count(HubAnswer::UpgradeAbort), 0u);
    EXPECT_TRUE(harness.worker().firmwareCache().contains(QStringLiteral("IPC-M1")));

    // Command 11 empties the image cache; a local image would stay.
    harness.send(CMD_CLEAR_FIRMWARE_CACHE);
    ASSERT_TRUE(harness.drain());
    EXPECT_TRUE(harness.worker().firmwareCache().isEmpty());
}

TEST_F(FirmwareCommands, ACachedModelIsUpgradedAtOnceWithoutATransfer)
{
    serve();
    const QByteArray bytes = image("IPC-M1", 4);
    publish(QStringLiteral("IPC-M1"), QStringLiteral("V1.12.80"), QStringLiteral("m1.bin"), QByteArray("other"));
    ASSERT_TRUE(writeFile(up->cache().imagePath(QStringLiteral("IPC-M1"), QStringLiteral("V1.12.80")), bytes));
    auto cam = device(QStringLiteral("SN-CA"), QStringLiteral("IPC-M1"), QStringLiteral("V1.12.55"));
    harness.send(CMD_ONLINE_UPGRADE, QStringList{QStringLiteral("SN-CA")}, 1);
    ASSERT_TRUE(waitDone(QStringLiteral("SN-CA")));
    const QStringList lines = harness.hub().linesOf(QStringLiteral("SN-CA"));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), QStringLiteral("Download 100%"));
    EXPECT_EQ(lines.count(QStringLiteral("Download 100%")), 1);
    EXPECT_TRUE(answerOf(QStringLiteral("SN-CA")).ok);
    EXPECT_EQ(cam.device->upgradeCalls().at(0).image, checked(bytes));
    EXPECT_EQ(cam.device->calls().back().slot, Slot::Reset);
    EXPECT_TRUE(retrieved("version.ini"));
    EXPECT_FALSE(retrieved("img/m1.bin"));
}

TEST_F(FirmwareCommands, AFailedDownloadAnswersEachDeviceOfItsModel)
{
    serve();
    catalogue = QStringLiteral("[IPC-M1]\nversion=V1.12.80\nurl=%1\n").arg(url(QStringLiteral("none.bin")));
    ASSERT_TRUE(writeFile(root() + QStringLiteral("/ipc/version.ini"), catalogue.toUtf8()));
    auto a = device(QStringLiteral("SN-D1"), QStringLiteral("IPC-M1"), QStringLiteral("V1.1"));
    auto b = device(QStringLiteral("SN-D2"), QStringLiteral("IPC-M1"), QStringLiteral("V1.2"));
    harness.send(CMD_ONLINE_UPGRADE, QStringList{QStringLiteral("SN-D1"), QStringLiteral("SN-D2")}, 0);
    ASSERT_TRUE(harness.drain());
    for (const char *sn : {"SN-D1", "SN-D2"}) {
        EXPECT_EQ(harness.hub().linesOf(QString::fromLatin1(sn)).last(), QStringLiteral("DownloadFailed"));
        EXPECT_FALSE(answerOf(QString::fromLatin1(sn)).ok);
    }
    for (const HubAnswer &line : harness.hub().of(HubAnswer::CmdResult)) {
        EXPECT_EQ(line.level, 0);
    }
    EXPECT_TRUE(a.device->upgradeCalls().empty());
    EXPECT_TRUE(b.device->upgradeCalls().empty());
}

TEST_F(FirmwareCommands, ADownloadedImageFailingItsCheckAbortsAndLeavesTheCache)
{
    serve();
    publish(QStringLiteral("IPC-M1"), QStringLiteral("V1.12.80"), QStringLiteral("bad.bin"), image("IPC-M1", 5, false));
    auto cam = device(QStringLiteral("SN-BADDL"), QStringLiteral("IPC-M1"), QStringLiteral("V1.0"));
    harness.send(CMD_ONLINE_UPGRADE, QStringList{QStringLiteral("SN-BADDL")}, 0);
    ASSERT_TRUE(harness.drain());
    const auto lines = harness.hub().of(HubAnswer::CmdResult);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().text, QStringLiteral("FileInvalid"));
    EXPECT_EQ(lines.back().sn, QString());
    EXPECT_EQ(lines.back().level, 2);
    EXPECT_EQ(count(HubAnswer::UpgradeAbort), 1u);
    EXPECT_EQ(count(HubAnswer::UpgradeDone), 0u);
    EXPECT_EQ(log->count(QStringLiteral("IPC-M1 file check failed")), 1);
    EXPECT_FALSE(QFileInfo::exists(up->cache().firmwareDir() + QStringLiteral("/IPC-M1")));
    EXPECT_TRUE(cam.device->upgradeCalls().empty());
    EXPECT_TRUE(harness.worker().firmwareCache().isEmpty());
}

TEST_F(FirmwareCommands, ASecondOnlineUpgradeReportsProgressOnlyToItsOwnDevices)
{
    serve();
    publish(QStringLiteral("IPC-A"), QStringLiteral("V2.0"), QStringLiteral("a.bin"), image("IPC-A", 8));
    publish(QStringLiteral("IPC-B"), QStringLiteral("V2.0"), QStringLiteral("b.bin"), image("IPC-B", 9));
    device(QStringLiteral("SN-A"), QStringLiteral("IPC-A"), QStringLiteral("V1.0"));
    device(QStringLiteral("SN-B"), QStringLiteral("IPC-B"), QStringLiteral("V1.0"));
    harness.send(CMD_ONLINE_UPGRADE, QStringList{QStringLiteral("SN-A")}, 0);
    ASSERT_TRUE(waitDone(QStringLiteral("SN-A")));
    ASSERT_TRUE(harness.drain());
    const int firstRun = harness.hub().linesOf(QStringLiteral("SN-A")).size();
    harness.send(CMD_ONLINE_UPGRADE, QStringList{QStringLiteral("SN-B")}, 0);
    ASSERT_TRUE(waitDone(QStringLiteral("SN-B")));
    ASSERT_TRUE(harness.drain());
    EXPECT_EQ(harness.hub().linesOf(QStringLiteral("SN-A")).size(), firstRun);
    EXPECT_GE(linesWith(QStringLiteral("SN-B"), QStringLiteral("Download 100%")), 1);
    EXPECT_TRUE(answerOf(QStringLiteral("SN-B")).ok);
}

TEST_F(FirmwareCommands, ClearingTheCacheKeepsTheLocalImage)
{
    device(QStringLiteral("SN-K"), QStringLiteral("IPC-M1"));
    const QByteArray bytes = image("IPC-M1", 6);
    harness.send(CMD_LOCAL_UPGRADE_FILE, QStringList{QStringLiteral("SN-K")}, 0, file("k.bin", bytes));
    ASSERT_TRUE(waitDone(QStringLiteral("SN-K")));
    harness.send(CMD_CLEAR_FIRMWARE_CACHE);
    ASSERT_TRUE(harness.drain());
    EXPECT_EQ(harness.worker().localFirmware(), checked(bytes));
}

// ---- stopping ----

TEST_F(FirmwareCommands, StoppingDuringADownloadEndsTheBlockedCommand)
{
    serve("throttle", 2048);
    publish(QStringLiteral("IPC-M1"), QStringLiteral("V1.12.80"), QStringLiteral("slow.bin"),
            devicefiles::plainData(4 << 20));
    auto cam = device(QStringLiteral("SN-SLOW"), QStringLiteral("IPC-M1"), QStringLiteral("V1.0"));
    harness.send(CMD_ONLINE_UPGRADE, QStringList{QStringLiteral("SN-SLOW")}, 0);
    ASSERT_TRUE(harness.until([&] { return retrieved("img/slow.bin"); }));
    up->stop();
    ASSERT_TRUE(harness.until([&] { return count(HubAnswer::UpgradeAbort) + count(HubAnswer::UpgradeDone) > 0; }));
    harness.stop();
    const auto lines = harness.hub().of(HubAnswer::CmdResult);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().text == QStringLiteral("Download firmware failed!") ||
                lines.back().text == QStringLiteral("DownloadFailed"))
        << lines.back().text.toStdString();
    EXPECT_TRUE(cam.device->upgradeCalls().empty());
    EXPECT_EQ(harness.worker().runningUpgrades(), 0);
}

TEST_F(FirmwareCommands, StoppingDuringAnUploadEndsItAndLeavesNoThread)
{
    auto cam = device(QStringLiteral("SN-HOLD"), QStringLiteral("IPC-M1"));
    cam.device->scriptUpgrade({{{Step(0), 0}, {Step(4), 0}}, Success, true});
    keeper();  // the start-up's order stops the keeper first even when idle
    harness.send(CMD_LOCAL_UPGRADE_FILE, QStringList{QStringLiteral("SN-HOLD")}, 0, file("h.bin", image("IPC-M1")));
    ASSERT_TRUE(cam.device->waitForUpgradeHeld());
    EXPECT_EQ(harness.worker().runningUpgrades(), 1);
    up->stop();
    harness.stop();
    EXPECT_EQ(harness.worker().runningUpgrades(), 0);
    EXPECT_EQ(cam.handle->getDevStatus(), DevIdle);
    // The upload ended as called off: no reboot followed.
    for (const auto &c : cam.device->calls()) {
        EXPECT_NE(c.slot, Slot::Reboot);
    }
}

}  // namespace
