// The firmware catalogue and cache against real FTP-with-TLS servers on
// 127.0.0.N (tools/fake_ftps): the fetch and its failures, the version test,
// parallel downloads into the per-user cache, stopping, the clean-up, the
// cache's own checks and the timers.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

#include "fake_ftps_process.h"
#include "ipc/fwonlineupgrader.h"
#include "support/qtprinters.h"
#include "support/settingsfile.h"
#include "support/testapplication.h"
#include "tarvlog/captureappender.h"
#include "testsupport/wait_qt.h"

namespace {

const char kUser[] = "catalogue";
// TearDown looks for this exact text in the captured log lines, so it has to stay distinctive
// enough that an ordinary message cannot contain it by chance.
const char kPassword[] = "Zq2fQ9dC3iR4qH3s";  // 16 characters, as deployed

// Creates missing parent folders and replaces an existing file. It returns false when the file
// cannot be opened or the write falls short, so callers wrap it in an assertion.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened reads as a marker text rather than as empty bytes, so a comparison
// tells a missing file from an empty one. StopDuringParallelRun also relies on this: its polling
// condition simply stays false until the file appears.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Waits on a condition with a deadline only a hang reaches.
bool eventually(const std::function<bool()> &done)
{
    return ostrel::testsupport::waitUntilPumping(done, std::chrono::seconds(60));
}

// Gives a test its own work folder, cache folder, settings and log capture. The usual order is
// setCatalogue(), server(), upgrader(), then a fetch, because the settings need the port that a
// started server reports. The upgrader is declared after its servers in the tests, so it is
// destroyed before them.
class FwUpgraderTest : public ::testing::Test
{
protected:
    // Runs after the test body, so it covers what the fetches and downloads logged, failures
    // included. Only lines still held by the capture are checked: a test that calls log->clear()
    // drops the earlier ones.
    void TearDown() override
    {
        for (const QString &line : log->messages()) {
            EXPECT_FALSE(line.contains(QLatin1String(kPassword))) << line.toStdString();
        }
    }

    // A catalogue server serving `root` (below the work folder).
    std::unique_ptr<fake_ftps::FakeFtps> server(const std::string &mode = "ftps", const std::string &host = "127.0.0.1",
                                                bool anonymous = false, int rate = 1024)
    {
        // The running number gives every fake server a private folder for its own files (server0,
        // server1 and so on), while the content they serve comes from the one shared root(). An
        // image written once is therefore available from whichever server a URL names.
        const QString folder = work.filePath(QStringLiteral("server%1").arg(servers++));
        QDir().mkpath(folder);
        QDir().mkpath(root());
        fake_ftps::Options options;
        options.host = host;
        options.mode = mode;
        options.rate = rate;
        options.anonymous = anonymous;
        options.user = kUser;
        options.password = kPassword;
        options.root = root().toStdString();
        options.folder = folder.toStdString();
        auto peer = std::make_unique<fake_ftps::FakeFtps>(options);
        std::string why;
        EXPECT_TRUE(peer->start(&why)) << why;
        return peer;
    }

    QString root() const { return work.filePath(QStringLiteral("root")); }
    // The file at this path is what a URL ending in /img/ plus the name fetches, since the servers
    // publish root() as their top folder.
    QString image(const QString &name) const { return root() + QStringLiteral("/img/") + name; }

    // Settings naming the server (and trusting the CAs of every server
    // given), then an upgrader that reads them.
    std::unique_ptr<FwOnlineUpgrader> upgrader(const fake_ftps::FakeFtps &catalogueServer,
                                               std::initializer_list<const fake_ftps::FakeFtps *> others = {},
                                               const QByteArray &password = kPassword)
    {
        // PEM certificates can simply be appended to one another, so a single CA file can cover
        // several servers. A server that is contacted for an image but not passed in `others`
        // would have a CA the upgrader was never told about.
        QByteArray bundle = readAll(QString::fromStdString(catalogueServer.caFile()));
        for (const auto *other : others) {
            bundle += readAll(QString::fromStdString(other->caFile()));
        }
        // The number is the count of servers started so far, so FetchFailures, which starts one
        // server per row, writes ca-bundle-1.pem to ca-bundle-4.pem instead of rewriting one path.
        const QString caPath = work.filePath(QStringLiteral("ca-bundle-%1.pem").arg(servers));
        EXPECT_TRUE(writeFile(caPath, bundle));
        // The old object has to end before the new one is built. With a plain assignment the new
        // settings would be made first, and the end of the old object would then put the built-in
        // values back over them.
        settings.reset();  // its end puts the built-in values back
        // The host is fixed, so the server passed as `catalogueServer` must have been started on
        // the default address. Servers on other addresses are reached only through the image URLs
        // in the catalogue.
        settings = std::make_unique<SettingsFile>(QByteArray("fw_catalogue_host = 127.0.0.1\nfw_catalogue_port = ") +
                                                  QByteArray::number(catalogueServer.port()) +
                                                  "\nfw_catalogue_user = " + kUser +
                                                  "\nfw_catalogue_password = " + password +
                                                  "\nfw_ca_file = " + caPath.toUtf8() + "\n");
        // Upgraders made within one test share the cache folder, so files left by an earlier one
        // are visible to the next.
        auto made = std::make_unique<FwOnlineUpgrader>(cache.path());
        made->pollMs = 20;
        return made;
    }

    // Each group already ends in a newline, so joining leaves a blank line between groups, which
    // INI syntax ignores.
    QString catalogueOf(const QStringList &groups) const { return groups.join(QLatin1Char('\n')) + QLatin1Char('\n'); }
    // Can be called again between fetches to change what the running server hands out. The
    // assertion returns only from this helper: a failed write marks the test as failed, but the
    // test body goes on.
    void setCatalogue(const QString &text) { ASSERT_TRUE(writeFile(root() + QStringLiteral("/ipc/version.ini"), text.toUtf8())); }

    QTemporaryDir work;
    QTemporaryDir cache;
    std::unique_ptr<SettingsFile> settings;
    mutable ScopedLogCapture log{{QStringLiteral("main")}};
    int servers = 0;
};

// Without a hash the sha256 line is left out altogether, which makes an entry with no pin; this
// differs from an entry whose pin is present but malformed, as in UnusableNamesAreSkipped.
QString group(const QString &model, const QString &version, const QString &url, const QString &sha256 = QString())
{
    QString text = QStringLiteral("[%1]\nversion=%2\nurl=%3\n").arg(model, version, url);
    if (!sha256.isEmpty()) {
        text += QStringLiteral("sha256=%1\n").arg(sha256);
    }
    return text;
}

}  // namespace

// ---- the catalogue ----

TEST_F(FwUpgraderTest, FetchLoadsTheCatalogue)
{
    setCatalogue(catalogueOf({group(QStringLiteral("IPC-A1"), QStringLiteral("V1.12.80"), QStringLiteral("ftp://x/a")),
                              QStringLiteral("[IPC-B2]\nversion=V2.0.0\n")}));
    auto ftps = server();
    auto up = upgrader(*ftps);
    ASSERT_TRUE(up->getFirmwareInfoFromServer());
    QString newVersion;
    // The numbers decide: 1 and 12 are equal, then 80 is greater than 72. The second entry has no
    // url at all and still counts here, because the version test does not need one.
    EXPECT_TRUE(up->isUpgradeAvailable(QStringLiteral("IPC-A1"), QStringLiteral("V1.12.72"), newVersion));
    EXPECT_EQ(newVersion, QStringLiteral("V1.12.80"));
    EXPECT_TRUE(up->isUpgradeAvailable(QStringLiteral("IPC-B2"), QStringLiteral("V1.0.0"), newVersion));
    EXPECT_EQ(newVersion, QStringLiteral("V2.0.0"));
    EXPECT_NE(ftps->log().find("LOGIN catalogue"), std::string::npos);

    // A failed fetch keeps what was loaded: a missing file, and one past the
    // catalogue's size limit.
    QFile::remove(root() + QStringLiteral("/ipc/version.ini"));
    EXPECT_FALSE(up->getFirmwareInfoFromServer());
    // The text before the padding is 18 bytes long, so the file is 18 bytes over the limit. The
    // padding sits behind a semicolon and is an INI comment, so the file would parse if it were
    // accepted, and the BIG entry would then show up in the last check.
    setCatalogue(QStringLiteral("[BIG]\nversion=V9\n;") + QString(int(FwOnlineUpgrader::kCatalogueMaxBytes), QLatin1Char('x')));
    EXPECT_FALSE(up->getFirmwareInfoFromServer());
    EXPECT_EQ(log->count(QStringLiteral("download firmware version ini failed")), 2);
    EXPECT_TRUE(up->isUpgradeAvailable(QStringLiteral("IPC-A1"), QStringLiteral("V1.12.72"), newVersion));
    EXPECT_FALSE(up->isUpgradeAvailable(QStringLiteral("BIG"), QStringLiteral("V1"), newVersion));
}

TEST_F(FwUpgraderTest, FetchFailures)
{
    setCatalogue(catalogueOf({group(QStringLiteral("IPC-A1"), QStringLiteral("V1.0.0"), QStringLiteral("ftp://x/a"))}));
    struct Row {
        const char *name;
        const char *mode;
        QByteArray password;
    };
    // The rows fail at different stages: no TLS, TLS with a certificate that does not match the
    // host, TLS with a refused login, and no answer at all. The outcome must be the same for the
    // four: false, one log line and nothing loaded.
    const Row rows[] = {
        {"plain FTP", "plain", kPassword},
        {"certificate for another name", "wrong-name", kPassword},
        {"wrong login", "ftps", "not-the-password"},
        {"server that never answers", "silent", kPassword},
    };
    for (const Row &row : rows) {
        log->clear();
        auto peer = server(row.mode);
        auto up = upgrader(*peer, {}, row.password);
        // Keeps the row whose server never answers down to about a second.
        up->fetchConnectTimeoutS = 1;
        EXPECT_FALSE(up->getFirmwareInfoFromServer()) << row.name;
        EXPECT_EQ(log->count(QStringLiteral("download firmware version ini failed")), 1) << row.name;
        // A marker value shows that the output argument is left as it was when there is no
        // upgrade; an empty string could not be told from one that had been cleared.
        QString newVersion = QStringLiteral("untouched");
        EXPECT_FALSE(up->isUpgradeAvailable(QStringLiteral("IPC-A1"), QStringLiteral("V0.1"), newVersion)) << row.name;
        EXPECT_EQ(newVersion, QStringLiteral("untouched"));
    }

    // No host: fails at once, one warning naming the key.
    log->clear();
    // Empty settings take over from those of the last row while this object lives. The upgrader is
    // built directly, since upgrader() would write a host into the settings.
    SettingsFile none("");
    FwOnlineUpgrader up(cache.path());
    EXPECT_FALSE(up.getFirmwareInfoFromServer());
    EXPECT_EQ(log->count(QStringLiteral("fw_catalogue_host")), 1);
    // The missing host is reported instead of the usual fetch failure, not in addition to it.
    EXPECT_EQ(log->count(QStringLiteral("download firmware version ini failed")), 0);
}

TEST(FwCatalogue, VersionTable)
{
    struct Row {
        const char *catalogue;
        const char *device;
        bool newer;
    };
    const Row rows[] = {
        {"V1.12.80", "V1.12.72", true},  {"V1.2.10", "V1.2.9", true},   {"V1.12.80", "V1.12.80", false},
        {"V1.12.80-beta", "V1.12.80", false}, {"V1.12.81-beta", "V1.12.80", true}, {"V1.0.1", "", true},
        {"V1.0.1", "V", true},           {"", "V1.0.1", false},         {"V1.2", "V1.2.0", false},
        {"V1.2.0.1", "V1.2", true},      {"V99999999999", "V2147483647", false}, {"V1..2", "V1.0", false},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(fwcatalogue::isNewer(QString::fromLatin1(row.catalogue), QString::fromLatin1(row.device)), row.newer)
            << row.catalogue << " vs " << row.device;
    }
    EXPECT_EQ(fwcatalogue::versionNumber(QStringLiteral("V1.12.80-beta")), (QVector<int>{1, 12, 80}));
    EXPECT_TRUE(fwcatalogue::versionNumber(QStringLiteral("V")).isEmpty());
}

TEST(FwCatalogue, UnusableNamesAreSkipped)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("version.ini"));
    // Only the first group is usable. The others break one rule each: a model or version that is a
    // parent folder step, a slash, a space, a pin that is not 64 hex digits, and a model name with
    // percent escapes. Names matter because they become parts of cache paths. The comma in the
    // good url is deliberate: a reader such as QSettings turns an unquoted comma into a list, and
    // the url must come back whole.
    ASSERT_TRUE(writeFile(path, "[good_1.0-A]\nversion=V1.0\nurl=ftp://h/a,b\n"
                                "[..]\nversion=V1\n[dot]\nversion=..\n[slash]\nversion=a/b\n"
                                "[sp ace]\nversion=V1\n[pinned]\nversion=V2\nsha256=abc\n"
                                "[%2E%2E%2Fx]\nversion=V1\n"));
    ScopedLogCapture capture({QStringLiteral("main")});
    const QList<SrvFwInfo> entries = fwcatalogue::read(path);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.first().model, QStringLiteral("good_1.0-A"));
    EXPECT_EQ(entries.first().url, QStringLiteral("ftp://h/a,b"));
    EXPECT_GE(capture->count(QStringLiteral("(fwolupg)"), Logger::Warning), 5);
}

// ---- downloads ----

TEST_F(FwUpgraderTest, ParallelDownloads)
{
    const QByteArray a(300000, 'a');
    const QByteArray b(200000, 'b');
    ASSERT_TRUE(writeFile(image(QStringLiteral("a.bin")), a));
    ASSERT_TRUE(writeFile(image(QStringLiteral("b.bin")), b));
    ASSERT_TRUE(writeFile(image(QStringLiteral("c.bin")), "new image"));
    auto ftps = server();
    const QString base = QStringLiteral("ftp://127.0.0.1:%1/img/").arg(ftps->port());
    // The hash of a.bin serves twice: as the right pin for A and as a wrong one for PINNED, whose
    // url delivers b.bin.
    const QString sha = QString::fromLatin1(QCryptographicHash::hash(a, QCryptographicHash::Sha256).toHex());
    setCatalogue(catalogueOf({group(QStringLiteral("A"), QStringLiteral("V1.1"), base + QStringLiteral("a.bin"), sha),
                              group(QStringLiteral("B"), QStringLiteral("V2.1"), base + QStringLiteral("b.bin")),
                              group(QStringLiteral("MISSING"), QStringLiteral("V1"), base + QStringLiteral("none.bin")),
                              group(QStringLiteral("HTTP"), QStringLiteral("V1"), QStringLiteral("http://127.0.0.1:1/x")),
                              group(QStringLiteral("PINNED"), QStringLiteral("V1"), base + QStringLiteral("b.bin"), sha),
                              group(QStringLiteral("CACHED"), QStringLiteral("V3"), base + QStringLiteral("c.bin")),
                              // two that share the temporary name DUP_1_V2_temp
                              group(QStringLiteral("DUP_1"), QStringLiteral("V2"), base + QStringLiteral("c.bin")),
                              group(QStringLiteral("DUP"), QStringLiteral("1_V2"), base + QStringLiteral("b.bin"))}));
    auto up = upgrader(*ftps);
    ASSERT_TRUE(up->getFirmwareInfoFromServer());
    // Placed before the download, with content unlike the server's c.bin. That the file still
    // reads "older image" afterwards shows that an image already in the cache is reported as a
    // success without being replaced.
    ASSERT_TRUE(writeFile(up->cache().imagePath(QStringLiteral("CACHED"), QStringLiteral("V3")), "older image"));

    QSignalSpy progress(up.get(), &FwOnlineUpgrader::sig_downloadFirmwareProgress);
    QVariant results;
    // The upgrader was not started, so this runs directly on the test's thread and returns once
    // the whole batch is done.
    ASSERT_TRUE(up->downloadFirmwares({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("MISSING"),
                                       QStringLiteral("HTTP"), QStringLiteral("PINNED"), QStringLiteral("CACHED"),
                                       QStringLiteral("UNKNOWN"), QStringLiteral("DUP_1"), QStringLiteral("DUP")},
                                      results));
    const FwDownloadResults hash = results.value<FwDownloadResults>();
    // Nine models are requested and eight have a result: UNKNOWN is not in the catalogue, so it is
    // logged and left out rather than reported as false. DUP_1 with V2 and DUP with 1_V2 both map
    // to DUP_1_V2_temp; the one requested first gets the file and the other is reported as failed,
    // so two transfers never write to the same path.
    EXPECT_EQ(hash, (FwDownloadResults{{QStringLiteral("A"), true}, {QStringLiteral("B"), true},
                                       {QStringLiteral("MISSING"), false}, {QStringLiteral("HTTP"), false},
                                       {QStringLiteral("PINNED"), false}, {QStringLiteral("CACHED"), true},
                                       {QStringLiteral("DUP_1"), true}, {QStringLiteral("DUP"), false}}));
    EXPECT_EQ(readAll(up->cache().imagePath(QStringLiteral("DUP_1"), QStringLiteral("V2"))), "new image");
    EXPECT_EQ(readAll(up->cache().imagePath(QStringLiteral("A"), QStringLiteral("V1.1"))), a);
    EXPECT_EQ(readAll(up->cache().imagePath(QStringLiteral("B"), QStringLiteral("V2.1"))), b);
    EXPECT_EQ(readAll(up->cache().imagePath(QStringLiteral("CACHED"), QStringLiteral("V3"))), "older image");
    EXPECT_FALSE(QFile::exists(up->cache().imagePath(QStringLiteral("PINNED"), QStringLiteral("V1"))));
    // A finished download leaves no temporary file, and neither does one that arrived but failed
    // its pin. CACHED never needed one.
    for (const char *gone : {"A_V1.1_temp", "B_V2.1_temp", "CACHED_V3_temp", "PINNED_V1_temp"}) {
        EXPECT_FALSE(QFile::exists(up->cache().tmpDir() + QLatin1Char('/') + QLatin1String(gone))) << gone;
    }
    // A transfer that failed keeps its temporary file, unlike a pin mismatch; FAIL and SLOW in the
    // later tests show the same.
    EXPECT_TRUE(QFile::exists(up->cache().tmpDir() + QStringLiteral("/MISSING_V1_temp")));
    EXPECT_EQ(log->count(QStringLiteral("unsupported url")), 1);
    EXPECT_EQ(log->count(QStringLiteral("UNKNOWN not in latest ini")), 1);

    // Progress may be signalled many times per model, so only the set of models is checked and not
    // the number or the values of the signals.
    QSet<QString> reported;
    for (const QList<QVariant> &signal : progress) {
        reported.insert(signal.at(0).toString());
    }
    EXPECT_TRUE(reported.contains(QStringLiteral("A")) && reported.contains(QStringLiteral("B")));

    EXPECT_TRUE(up->isDownload(QStringLiteral("A"), QStringLiteral("V1.1")));
    QByteArray read;
    EXPECT_TRUE(up->readFirmware(QStringLiteral("B"), QStringLiteral("V2.1"), read));
    EXPECT_EQ(read, b);
    EXPECT_FALSE(up->readFirmware(QStringLiteral("B"), QStringLiteral("V9"), read));
    {
        // Past the image size limit (a sparse file): refused, not read.
        QFile huge(up->cache().imagePath(QStringLiteral("B"), QStringLiteral("V9")));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        ASSERT_TRUE(huge.resize(FwOnlineUpgrader::kImageMaxBytes + 1));
    }
    // The array still holds the bytes of b.bin from the successful read, so it has to be emptied
    // for the check below to prove that nothing was read.
    read.clear();
    EXPECT_FALSE(up->readFirmware(QStringLiteral("B"), QStringLiteral("V9"), read));
    EXPECT_TRUE(read.isEmpty());
    EXPECT_FALSE(up->isDownload(QStringLiteral(".."), QStringLiteral("V1.1")));
    // Takes away the whole model folder, so both V2.1 and the oversized V9 go with it.
    up->removeFirmware(QStringLiteral("B"));
    EXPECT_FALSE(QFileInfo::exists(up->cache().firmwareDir() + QStringLiteral("/B")));

    // Nothing known to download: success with no results.
    log->clear();
    ASSERT_TRUE(up->downloadFirmwares({}, results));
    EXPECT_TRUE(results.value<FwDownloadResults>().isEmpty());
    // A request with only unknown models ends like an empty one: success, an empty result and the
    // same log line, hence the count of 2.
    ASSERT_TRUE(up->downloadFirmwares({QStringLiteral("UNKNOWN")}, results));
    EXPECT_TRUE(results.value<FwDownloadResults>().isEmpty());
    EXPECT_EQ(log->count(QStringLiteral("query fw info table is empty!")), 2);
}

// Four servers on separate addresses hand out the same a.bin by different means, so a difference
// in result comes from the server and not from the file. The server logs then show which account
// was offered to which host.
TEST_F(FwUpgraderTest, ImagesOnOtherServers)
{
    ASSERT_TRUE(writeFile(image(QStringLiteral("a.bin")), "image a"));
    auto catalogueServer = server();
    auto other = server("ftps", "127.0.0.2", true);
    auto failing = server("fail451", "127.0.0.3");
    auto https = server("https", "127.0.0.4");
    setCatalogue(catalogueOf(
        {group(QStringLiteral("OTHER"), QStringLiteral("V1"), QStringLiteral("ftp://127.0.0.2:%1/img/a.bin").arg(other->port())),
         group(QStringLiteral("FAIL"), QStringLiteral("V1"), QStringLiteral("ftp://127.0.0.3:%1/img/a.bin").arg(failing->port())),
         group(QStringLiteral("WEB"), QStringLiteral("V1"), QStringLiteral("https://127.0.0.4:%1/img/a.bin").arg(https->port()))}));
    auto up = upgrader(*catalogueServer, {other.get(), failing.get(), https.get()});
    ASSERT_TRUE(up->getFirmwareInfoFromServer());
    QVariant results;
    ASSERT_TRUE(up->downloadFirmwares({QStringLiteral("OTHER"), QStringLiteral("FAIL"), QStringLiteral("WEB")}, results));
    // The https image counts like an FTP one, and the failure of one server does not spoil the
    // results of the others in the batch.
    EXPECT_EQ(results.value<FwDownloadResults>(),
              (FwDownloadResults{{QStringLiteral("OTHER"), true}, {QStringLiteral("FAIL"), false}, {QStringLiteral("WEB"), true}}));
    EXPECT_EQ(readAll(up->cache().imagePath(QStringLiteral("WEB"), QStringLiteral("V1"))), "image a");
    EXPECT_TRUE(QFile::exists(up->cache().tmpDir() + QStringLiteral("/FAIL_V1_temp")));
    // The catalogue account goes to the catalogue's host only.
    EXPECT_NE(other->log().find("LOGIN anonymous"), std::string::npos) << other->log();
    EXPECT_EQ(other->log().find("USER catalogue"), std::string::npos) << other->log();
    EXPECT_EQ(failing->log().find("USER catalogue"), std::string::npos) << failing->log();
    EXPECT_NE(https->log().find("no-auth"), std::string::npos) << https->log();
}

// ---- stopping ----

TEST_F(FwUpgraderTest, StopEndsAThrottledFetch)
{
    // The padding is made of INI comment lines and is large for the low rate set below, so the
    // transfer is still under way when stop() is called.
    setCatalogue(QStringLiteral("; padding\n") + QString(200000, QLatin1Char(';')) + QLatin1Char('\n'));
    auto slow = server("throttle", "127.0.0.1", false, 2048);
    auto up = upgrader(*slow);
    // With false there are no automatic checks, so the RETR that the test waits for can only come
    // from the call below.
    up->start(false, 1000, 1000);
    bool fetched = true;
    bool called = false;
    // invokeBlocking holds its caller until the method has finished, so it needs a thread of its
    // own; the test's thread stays free to call stop().
    std::thread caller([&] { called = up->invokeBlocking("getFirmwareInfoFromServer", Q_RETURN_ARG(bool, fetched)); });
    // Waiting for the server to see the request makes sure that stop() meets a running transfer
    // and not a call still in the queue. The result is only stored here, because an ASSERT before
    // the join would leave the function, and destroying a joinable std::thread ends the program.
    const bool started = slow->waitForLog("CMD RETR");
    up->stop();
    caller.join();
    ASSERT_TRUE(started);
    // The two flags differ on purpose: the call did reach the method, and the method itself
    // reported the aborted fetch as a failure.
    EXPECT_TRUE(called);
    EXPECT_FALSE(fetched);
    // Later calls are refused at once, stop again does nothing.
    EXPECT_FALSE(up->invokeBlocking("getFirmwareInfoFromServer", Q_RETURN_ARG(bool, fetched)));
    up->stop();
}

TEST_F(FwUpgraderTest, StopDuringParallelRun)
{
    ASSERT_TRUE(writeFile(image(QStringLiteral("big.bin")), QByteArray(400000, 'x')));
    ASSERT_TRUE(writeFile(image(QStringLiteral("small.bin")), "small"));
    auto fast = server();
    auto slow = server("throttle", "127.0.0.2", true, 2048);
    setCatalogue(catalogueOf(
        {group(QStringLiteral("SLOW"), QStringLiteral("V1"), QStringLiteral("ftp://127.0.0.2:%1/img/big.bin").arg(slow->port())),
         group(QStringLiteral("FAST"), QStringLiteral("V1"), QStringLiteral("ftp://127.0.0.1:%1/img/small.bin").arg(fast->port()))}));
    auto up = upgrader(*fast, {slow.get()});
    ASSERT_TRUE(up->getFirmwareInfoFromServer());
    // Before this point the fetch was called directly on the test's thread. Once started, the
    // upgrader belongs to its own thread, so the download goes through invokeBlocking.
    up->start(false, 1000, 1000);
    QVariant results;
    bool ran = false;
    // `results` and `ran` are written on behalf of this thread while the test goes on, so they may
    // be read only after the join.
    std::thread caller([&] {
        up->invokeBlocking("downloadFirmwares", Q_RETURN_ARG(bool, ran),
                           Q_ARG(QStringList, QStringList({QStringLiteral("SLOW"), QStringLiteral("FAST")})),
                           Q_ARG(QVariant &, results));
    });
    const bool slowStarted = slow->waitForLog("CMD RETR");
    // Waits until the quick image is complete at its temporary path while the slow one is still
    // running, so that stop() arrives with one transfer finished and one open.
    const bool fastDone = eventually([&] {
        return readAll(up->cache().tmpDir() + QStringLiteral("/FAST_V1_temp")) == "small";
    });
    up->stop();
    caller.join();
    ASSERT_TRUE(slowStarted);
    EXPECT_TRUE(fastDone);
    ASSERT_TRUE(ran);
    // The default of true makes a missing SLOW entry fail the check too; it has to be present and
    // false.
    EXPECT_FALSE(results.value<FwDownloadResults>().value(QStringLiteral("SLOW"), true));
    EXPECT_TRUE(QFile::exists(up->cache().tmpDir() + QStringLiteral("/SLOW_V1_temp")));
}

// ---- the cache ----

TEST_F(FwUpgraderTest, ClearOutOfDate)
{
    auto ftps = server();
    setCatalogue(catalogueOf({group(QStringLiteral("KEEP"), QStringLiteral("V2"), QStringLiteral("ftp://x/k")),
                              group(QStringLiteral("CHANGED"), QStringLiteral("V3"), QStringLiteral("ftp://x/c"))}));
    auto up = upgrader(*ftps);
    ASSERT_TRUE(up->getFirmwareInfoFromServer());
    const QString firmware = up->cache().firmwareDir();
    // Three cases against the catalogue: KEEP has the listed version, CHANGED has V2 where V3 is
    // listed, and GONE is not listed at all.
    ASSERT_TRUE(writeFile(firmware + QStringLiteral("/KEEP/V2"), "keep"));
    ASSERT_TRUE(writeFile(firmware + QStringLiteral("/CHANGED/V2"), "old"));
    ASSERT_TRUE(writeFile(firmware + QStringLiteral("/GONE/V1"), "gone"));
    const QString outside = work.filePath(QStringLiteral("outside"));
    ASSERT_TRUE(writeFile(outside + QStringLiteral("/precious"), "precious"));
    // One link lies directly among the model folders and one inside a folder that is kept. Both
    // lead to a file outside the cache, which would be lost if a removal went through the link.
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(firmware + QStringLiteral("/KEEPLINK")).constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(firmware + QStringLiteral("/KEEP/link")).constData()), 0);
    const QByteArray catalogueCopy = readAll(up->cache().catalogueCopy());

    up->clearOutOfDateDownloadFw();
    EXPECT_TRUE(QFile::exists(firmware + QStringLiteral("/KEEP/V2")));
    EXPECT_FALSE(QFileInfo::exists(firmware + QStringLiteral("/CHANGED")));
    EXPECT_FALSE(QFileInfo::exists(firmware + QStringLiteral("/GONE")));
    // isSymLink looks at the link itself. QFileInfo::exists would follow it and answer for the
    // target.
    EXPECT_FALSE(QFileInfo(firmware + QStringLiteral("/KEEPLINK")).isSymLink());
    EXPECT_EQ(readAll(up->cache().catalogueCopy()), catalogueCopy);

    // Removing a kept folder removes the link in it, not its target.
    up->removeFirmware(QStringLiteral("KEEP"));
    EXPECT_FALSE(QFileInfo::exists(firmware + QStringLiteral("/KEEP")));
    EXPECT_EQ(readAll(outside + QStringLiteral("/precious")), "precious");
}

TEST_F(FwUpgraderTest, CacheFoldersAreChecked)
{
    ASSERT_TRUE(writeFile(image(QStringLiteral("a.bin")), "image"));
    auto ftps = server();
    setCatalogue(catalogueOf({group(QStringLiteral("A"), QStringLiteral("V1"),
                                    QStringLiteral("ftp://127.0.0.1:%1/img/a.bin").arg(ftps->port()))}));
    auto up = upgrader(*ftps);
    ASSERT_TRUE(up->getFirmwareInfoFromServer());

    // A link planted at the temporary path is not followed.
    const QString target = work.filePath(QStringLiteral("planted-target"));
    const QString temp = up->cache().tmpDir() + QStringLiteral("/A_V1_temp");
    // The target does not exist yet, so a download that followed the link would create it. Its
    // absence afterwards shows that the open was refused, and the link must be left in place.
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(temp).constData()), 0);
    QVariant results;
    ASSERT_TRUE(up->downloadFirmwares({QStringLiteral("A")}, results));
    EXPECT_FALSE(results.value<FwDownloadResults>().value(QStringLiteral("A"), true));
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(QFileInfo(temp).isSymLink());
    ::unlink(QFile::encodeName(temp).constData());

    // A folder others may use is refused by name, nothing written.
    const QString firmware = up->cache().firmwareDir();
    const QByteArray catalogueCopy = readAll(up->cache().catalogueCopy());
    // The next three calls (fetch, download, read) must each check the folder before doing
    // anything, which is why at least three messages naming it are expected. The copy of the
    // catalogue is read beforehand to show that the refused fetch did not touch it.
    ASSERT_EQ(::chmod(QFile::encodeName(firmware).constData(), 0777), 0);
    log->clear();
    EXPECT_FALSE(up->getFirmwareInfoFromServer());
    EXPECT_FALSE(up->downloadFirmwares({QStringLiteral("A")}, results));
    QByteArray read;
    EXPECT_FALSE(up->readFirmware(QStringLiteral("A"), QStringLiteral("V1"), read));
    EXPECT_GE(log->count(firmware + QStringLiteral(": open to group or others")), 3);
    EXPECT_EQ(readAll(up->cache().catalogueCopy()), catalogueCopy);
    EXPECT_FALSE(QFileInfo::exists(firmware + QStringLiteral("/A")));
    // The folder has to be private again, or the ownership case below would be refused for this
    // reason instead.
    ASSERT_EQ(::chmod(QFile::encodeName(firmware).constData(), 0700), 0);

    // A folder of another owner (only root can make one).
    if (::geteuid() == 0) {
        const QString tmp = up->cache().tmpDir();
        ASSERT_EQ(::chown(QFile::encodeName(tmp).constData(), 65534, 65534), 0);
        log->clear();
        EXPECT_FALSE(up->downloadFirmwares({QStringLiteral("A")}, results));
        EXPECT_EQ(log->count(tmp + QStringLiteral(": owned by another user")), 1);
        ASSERT_EQ(::chown(QFile::encodeName(tmp).constData(), 0, 0), 0);
    }
}

TEST(FwCache, PerUserFoldersByDefault)
{
    QTemporaryDir home;
    // The environment belongs to the whole test program, so the value is kept and put back at the
    // end. It is changed before the cache object is made, as the default constructor takes no
    // path.
    const QByteArray saved = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.path()));
    const FwCache cache;
    QString error;
    EXPECT_TRUE(cache.ready(error)) << error.toStdString();
    EXPECT_EQ(cache.firmwareDir(), home.path() + QStringLiteral("/ostrel/Firmware"));
    EXPECT_EQ(cache.tmpDir(), home.path() + QStringLiteral("/ostrel/Tmp"));
    for (const QString &folder : {home.path() + QStringLiteral("/ostrel"), cache.firmwareDir(), cache.tmpDir()}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
        // Group and others must have no access to the parent folder either, not just to the two
        // folders below it. The mask drops the file type bits that st_mode also carries.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder.toStdString();
    }
    EXPECT_EQ(cache.imagePath(QStringLiteral("M"), QStringLiteral("V1")), cache.firmwareDir() + QStringLiteral("/M/V1"));
    // An image lies in a folder per model, while temporary files share one flat folder with model
    // and version joined by underscores. That is how two different entries can end up with the
    // same temporary name.
    EXPECT_EQ(cache.tempPath(QStringLiteral("M"), QStringLiteral("V1")), cache.tmpDir() + QStringLiteral("/M_V1_temp"));
    // A null value means that the variable was not set. Writing back an empty one would leave it
    // set, which is a different state.
    if (saved.isNull()) {
        qunsetenv("XDG_CACHE_HOME");
    } else {
        qputenv("XDG_CACHE_HOME", saved);
    }
}

// ---- automatic checks ----

TEST_F(FwUpgraderTest, AutoCheckFetchesThenCleans)
{
    auto ftps = server();
    setCatalogue(catalogueOf({group(QStringLiteral("A"), QStringLiteral("V1"), QStringLiteral("ftp://x/a"))}));
    auto up = upgrader(*ftps);
    const QString stale = up->cache().firmwareDir() + QStringLiteral("/STALE");
    ASSERT_TRUE(writeFile(stale + QStringLiteral("/V0"), "stale"));
    up->start(true, 10, 30);
    // Counts the downloads in the server's log by finding each RETR command; the search resumes
    // one character after the last match, so none is counted twice.
    auto fetches = [&] {
        const std::string text = ftps->log();
        size_t count = 0;
        for (size_t at = text.find("CMD RETR"); at != std::string::npos; at = text.find("CMD RETR", at + 1)) {
            ++count;
        }
        return count;
    };
    // The stale folder is not in the catalogue, so it may go only after a fetch. Waiting for both
    // conditions together allows for the moment between the fetch and the clean-up.
    ASSERT_TRUE(eventually([&] { return fetches() >= 1 && !QFileInfo::exists(stale); }));
    ASSERT_TRUE(eventually([&] { return fetches() >= 3; }));  // then periodically

    // Qt timers can be started and stopped only from the thread their object lives in, so these
    // calls are queued to the upgrader's thread. The blocking form makes the effect visible before
    // the next step, and would deadlock if the upgrader were still on the test's thread.
    QMetaObject::invokeMethod(up.get(), "stopAutoCheck", Qt::BlockingQueuedConnection);
    // Starts as the opposite of the expected answer, so the check fails if the queued function
    // never ran.
    bool running = true;
    QMetaObject::invokeMethod(up.get(), [&] { running = up->autoCheckRunning(); }, Qt::BlockingQueuedConnection);
    EXPECT_FALSE(running);
    QMetaObject::invokeMethod(up.get(), "startAutoCheck", Qt::BlockingQueuedConnection);
    QMetaObject::invokeMethod(up.get(), [&] { running = up->autoCheckRunning(); }, Qt::BlockingQueuedConnection);
    EXPECT_TRUE(running);
    up->stop();
}

TEST(FwUpgraderMeta, StopBeforeStart)
{
    QTemporaryDir cache;
    FwOnlineUpgrader up(cache.path());
    up.stop();
    up.stop();
    bool fetched = true;
    EXPECT_FALSE(up.invokeBlocking("getFirmwareInfoFromServer", Q_RETURN_ARG(bool, fetched)));
    EXPECT_TRUE(fetched);  // never called
    up.start(true, 10, 10);  // stopped for good: no thread
    // The object still belongs to the thread that made it, so start() after stop() did not move it
    // to a worker.
    EXPECT_EQ(up.thread(), QThread::currentThread());
}

TEST(FwUpgraderMeta, MethodsInOrder)
{
    const QMetaObject &meta = FwOnlineUpgrader::staticMetaObject;
    QStringList methods;
    // methodOffset skips what QObject declares. moc lists signals first, then slots, then other
    // invokable methods, so the expected order follows the kind of method as well as the header.
    // invokeBlocking finds methods by name at run time, where a renamed method would still
    // compile; a changed signature shows up here instead.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        methods << QString::fromLatin1(meta.method(i).methodSignature());
    }
    EXPECT_EQ(methods, (QStringList{"sig_downloadFirmwareProgress(QString,double,double)", "onStarted()", "onFinished()",
                                    "onTimeout()", "startAutoCheck()", "stopAutoCheck()", "getFirmwareInfoFromServer()",
                                    "isUpgradeAvailable(QString,QString,QString&)", "isDownload(QString,QString)",
                                    "readFirmware(QString,QString,QByteArray&)", "removeFirmware(QString)",
                                    "clearOutOfDateDownloadFw()", "downloadFirmwares(QStringList,QVariant&)"}));
}
