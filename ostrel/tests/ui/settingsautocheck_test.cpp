// The primary page switches the update checks of the client (ToolOTA asking
// the fake update service) and of camera firmware (FwOnlineUpgrader asking
// the fake FTPS catalogue) by name, only when their value changed, on the
// targets' own threads and after the record is saved.
#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <mutex>

#include "fake_ftps_process.h"
#include "ipc/fwonlineupgrader.h"
#include "settings_testing.h"
#include "support/boxanswerer.h"
#include "support/settingsfile.h"
#include "toolota_testing.h"
#include "ui/settings/frmprimaryconfig.h"

namespace {

using ostrel_test::BoxAnswerer;
using settingstest::child;

const char kUser[] = "catalogue";

struct TimedCheck {
    QThread *thread;
    bool storedOn;  // AutoCheckUpgrade in the file when the check ran
};

class AutoCheckRun : public settingstest::SettingsFixture
{
protected:
    void SetUp() override
    {
        settingstest::SettingsFixture::SetUp();
        SystemConfig config = AppData::systemConfig();
        config.basic.AutoCheckUpgrade = false;
        config.basic.AutoCheckIPCUpgrade = false;
        store(config);

        // The firmware catalogue first: the upgrader reads its settings once.
        QDir().mkpath(home.filePath(QStringLiteral("ftps/root/ipc")));
        QDir().mkpath(home.filePath(QStringLiteral("ftps/folder")));
        QFile catalogue(home.filePath(QStringLiteral("ftps/root/ipc/version.ini")));
        ASSERT_TRUE(catalogue.open(QIODevice::WriteOnly));
        catalogue.write("[IPC-A1]\nversion=V1.0.0\nurl=ftp://x/a\n");
        catalogue.close();
        fake_ftps::Options options;
        options.user = kUser;
        options.password = password.toStdString();
        options.root = home.filePath(QStringLiteral("ftps/root")).toStdString();
        options.folder = home.filePath(QStringLiteral("ftps/folder")).toStdString();
        ftps = std::make_unique<fake_ftps::FakeFtps>(options);
        std::string why;
        ASSERT_TRUE(ftps->start(&why)) << why;
        {
            SettingsFile settings(QByteArray("fw_catalogue_host = 127.0.0.1\nfw_catalogue_port = ") +
                                  QByteArray::number(ftps->port()) + "\nfw_catalogue_user = " + kUser +
                                  "\nfw_catalogue_password = " + password + "\nfw_ca_file = " +
                                  QByteArray::fromStdString(ftps->caFile()) + "\n");
            upgrader = FwOnlineUpgrader::Instance();
        }
        upgrader->start(false, 10, 3600000);

        // Then the update service, with the first timed check due as soon as a
        // start runs, so a start shows before any later marker query.
        // Made only now: its client settings take the settings file over.
        ota = std::make_unique<Ota>();
        ota->SetUp();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ota->ota->close();
        ASSERT_TRUE(ota->ota->open(QStringLiteral("Ostrel"), QStringLiteral("x64"), false, 0, 3600000));
        QObject::connect(
            ota->ota, &ToolOTA::sig_lastestVersionNotify, ota->ota,
            [this](QString, bool active) {
                if (!active) {
                    const bool on = column("BasicConfig").value(QStringLiteral("AutoCheckUpgrade")).toBool();
                    std::lock_guard<std::mutex> lock(mutex);
                    timed.push_back({QThread::currentThread(), on});
                }
            },
            Qt::DirectConnection);
    }

    void TearDown() override
    {
        if (ota) {
            ota->TearDown();
        }
        upgrader->stop();
        ftps.reset();
        settingstest::SettingsFixture::TearDown();
    }

    std::vector<TimedCheck> timedNow()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return timed;
    }
    bool upgraderChecking()
    {
        bool running = false;
        QMetaObject::invokeMethod(
            upgrader, [&] { running = upgrader->autoCheckRunning(); }, Qt::BlockingQueuedConnection);
        return running;
    }
    // Whether one of the updater's timers (its first and its periodic check)
    // runs, asked on its thread.
    bool otaChecking()
    {
        bool running = false;
        QMetaObject::invokeMethod(
            ota->ota,
            [&] {
                for (QTimer *timer : ota->ota->findChildren<QTimer *>()) {
                    running = running || timer->isActive();
                }
            },
            Qt::BlockingQueuedConnection);
        return running;
    }
    // Returns once whatever the last save sent has run: a zero timer of ours
    // fires after the page's own (same due time, started later), and a zero
    // timer started on the updater's thread behind any start the page sent
    // fires after that start's first check, which is due at once.
    void settle()
    {
        bool guiTurn = false;
        QTimer::singleShot(0, [&] { guiTurn = true; });
        ASSERT_TRUE(otatest::waitUntil([&] { return guiTurn; }));
        std::atomic<bool> updaterTurn{false};
        QMetaObject::invokeMethod(
            ota->ota, [&] { QTimer::singleShot(0, ota->ota, [&] { updaterTurn = true; }); }, Qt::QueuedConnection);
        ASSERT_TRUE(otatest::waitUntil([&] { return updaterTurn.load(); }));
    }
    bool catalogueFetched() const { return ftps->log().find("CMD RETR") != std::string::npos; }

    void save(FrmPrimaryConfig &page)
    {
        BoxAnswerer answerer([](const ostrel_test::Box &) { return int(QMessageBox::Yes); });
        child<QPushButton>(&page, "btnSave")->click();
        ASSERT_EQ(answerer.boxes.size(), 1u);
        EXPECT_EQ(answerer.boxes[0].text, QStringLiteral("Save Success"));
    }

    // The fixture of the update tests, run by hand after the catalogue's.
    struct Ota : otatest::OtaFixture {
        void TestBody() override {}
        using otatest::OtaFixture::flush;
        using otatest::OtaFixture::ota;
        using otatest::OtaFixture::queryOnce;
        using otatest::OtaFixture::SetUp;
        using otatest::OtaFixture::TearDown;
    };
    std::unique_ptr<Ota> ota;
    const QByteArray password = "Zq8rT2mW5xK9pL3v";
    std::unique_ptr<fake_ftps::FakeFtps> ftps;
    FwOnlineUpgrader *upgrader = nullptr;
    std::mutex mutex;
    std::vector<TimedCheck> timed;
};

TEST_F(AutoCheckRun, ChecksFollowTheSavedSwitches)
{
    FrmPrimaryConfig page;
    page.show();

    // Nothing changed: neither target is called.
    save(page);
    settle();
    EXPECT_TRUE(timedNow().empty());
    EXPECT_FALSE(otaChecking());
    EXPECT_FALSE(upgraderChecking());
    EXPECT_FALSE(catalogueFetched());

    // Both on: one timed check of each, run on the target's thread, with the
    // record already saved.
    child<QCheckBox>(&page, "cbCheckUpgrade")->setChecked(true);
    child<QCheckBox>(&page, "cbCheckIPCUpgrade")->setChecked(true);
    save(page);
    ASSERT_TRUE(otatest::waitUntil([&] { return !timedNow().empty(); }));
    ASSERT_TRUE(ftps->waitForLog("CMD RETR"));
    EXPECT_EQ(ota->queryOnce(), QStringLiteral("V1.2.3.5"));
    ota->flush();
    const auto checks = timedNow();
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].thread, ota->ota->thread());
    EXPECT_NE(checks[0].thread, QThread::currentThread());
    EXPECT_TRUE(checks[0].storedOn);
    EXPECT_TRUE(otaChecking());
    EXPECT_TRUE(upgraderChecking());
    EXPECT_NE(upgrader->thread(), QThread::currentThread());

    // Saved again unchanged: still running, nothing started or stopped.
    page.hide();
    page.show();
    save(page);
    settle();
    EXPECT_EQ(timedNow().size(), 1u);
    EXPECT_TRUE(otaChecking());
    EXPECT_TRUE(upgraderChecking());

    // Off again: the timers of both stop.
    child<QCheckBox>(&page, "cbCheckUpgrade")->setChecked(false);
    child<QCheckBox>(&page, "cbCheckIPCUpgrade")->setChecked(false);
    save(page);
    settle();
    EXPECT_FALSE(otaChecking());
    EXPECT_FALSE(upgraderChecking());
    EXPECT_EQ(timedNow().size(), 1u);
    const QJsonObject basic = column("BasicConfig");
    EXPECT_FALSE(basic.value(QStringLiteral("AutoCheckUpgrade")).toBool(true));
    EXPECT_FALSE(basic.value(QStringLiteral("AutoCheckIPCUpgrade")).toBool(true));
}

}  // namespace
