// The start after a login brings the workers up in their order, one line
// each; quitting while the firmware catalogue is still coming in from a slow
// server: stop() ends the transfer before it waits for the workers, so the
// blocked caller gets false and the shut-down completes, the workers ending
// in their order.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <thread>

#include "app/appdata.h"
#include "app/appinit.h"
#include "db/userdbv2.h"
#include "fake_ftps_process.h"
#include "ipc/fwonlineupgrader.h"
#include "ipc/ipcbusinessworker.h"
#include "ipc/ipcsearchworker.h"
#include "ipc/netsdkworker.h"
#include "support/capturedlog.h"
#include "support/settingsfile.h"
#include "support/testapplication.h"

namespace {

const char kUser[] = "catalogue";
const char kPassword[] = "Zq8rT2mW5xK9pL3v";

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Each of `steps` is logged, after the one before it.
void expectInOrder(const QStringList &messages, const QStringList &steps)
{
    int at = -1;
    for (const QString &step : steps) {
        const int found = messages.indexOf(step, at + 1);
        EXPECT_GT(found, at) << step.toStdString() << " in\n" << messages.join(QLatin1Char('\n')).toStdString();
        if (found >= 0) {
            at = found;
        }
    }
}

QStringList tagged(const QStringList &lines)
{
    QStringList out;
    for (const QString &line : lines) {
        out << QStringLiteral("(apiit) ") + line;
    }
    return out;
}

TEST(AppInitStop, QuitDuringACatalogueDownload)
{
    QTemporaryDir app;
    QTemporaryDir work;
    QTemporaryDir cache;
    ASSERT_TRUE(app.isValid() && work.isValid() && cache.isValid());
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    const QString root = work.filePath(QStringLiteral("root"));
    ASSERT_TRUE(writeFile(root + QStringLiteral("/ipc/version.ini"),
                          QByteArray("; padding\n") + QByteArray(200000, ';') + "\n"));

    fake_ftps::Options options;
    options.mode = "throttle";
    options.rate = 2048;
    options.user = kUser;
    options.password = kPassword;
    options.root = root.toStdString();
    options.folder = work.filePath(QStringLiteral("server")).toStdString();
    QDir().mkpath(QString::fromStdString(options.folder));
    fake_ftps::FakeFtps slow(options);
    std::string why;
    ASSERT_TRUE(slow.start(&why)) << why;
    SettingsFile settings(QByteArray("fw_catalogue_host = 127.0.0.1\nfw_catalogue_port = ") +
                          QByteArray::number(slow.port()) + "\nfw_catalogue_user = " + kUser +
                          "\nfw_catalogue_password = " + kPassword +
                          "\nfw_ca_file = " + QByteArray::fromStdString(slow.caFile()) + "\n");

    AppInit::setAppDir(app.path());
    LocalUser user;
    user.UserName = QStringLiteral("admin");
    AppData::setLocalUser(user);
    AppData::LoginMethod = 0;
    NetSDKWorker::LanSeam seam;
    seam.replaceStacks = [](const std::vector<int> &) { return 0; };
    NetSDKWorker::Instance()->setLanSeam(seam);

    CaptureAppender *log = capturedLog();
    log->clear();
    AppInit *init = AppInit::Instance();
    init->start();
    EXPECT_TRUE(UserDBV2::Instance()->isOpened());
    expectInOrder(log->messages(),
                  tagged({QStringLiteral("start ota"), QStringLiteral("start fw online upgrader"),
                          QStringLiteral("start cpu usage"), QStringLiteral("start NetSDKWorker"),
                          QStringLiteral("start IPCBusinessWorker"), QStringLiteral("start IPCSearchWorker"),
                          QStringLiteral("start IPCDaemonWorker"), QStringLiteral("start IPCSetupWorker")}));
    EXPECT_TRUE(NetSDKWorker::Instance()->thread.isRunning());
    EXPECT_TRUE(IPCBusinessWorker::Instance()->thread.isRunning());
    EXPECT_TRUE(IPCSearchWorker::Instance()->thread.isRunning());

    FwOnlineUpgrader *upgrader = FwOnlineUpgrader::Instance();
    bool fetched = true;
    bool called = false;
    std::thread caller(
        [&] { called = upgrader->invokeBlocking("getFirmwareInfoFromServer", Q_RETURN_ARG(bool, fetched)); });
    const bool downloading = slow.waitForLog("CMD RETR");
    init->stop();
    caller.join();
    ASSERT_TRUE(downloading);
    EXPECT_TRUE(called);
    EXPECT_FALSE(fetched);
    EXPECT_FALSE(UserDBV2::Instance()->isOpened());
    EXPECT_FALSE(init->dailyLogTimer());

    EXPECT_FALSE(NetSDKWorker::Instance()->thread.isRunning());
    EXPECT_FALSE(IPCBusinessWorker::Instance()->thread.isRunning());
    EXPECT_FALSE(IPCSearchWorker::Instance()->thread.isRunning());

    expectInOrder(log->messages(),
                  tagged({QStringLiteral("stop cpu usage"), QStringLiteral("stop ota"),
                          QStringLiteral("stop fw online upgrader"), QStringLiteral("stop IPCBusinessWorker"),
                          QStringLiteral("stop IPCDaemonWorker"), QStringLiteral("stop IPCSetupWorker"),
                          QStringLiteral("stop IPCSearchWorker"), QStringLiteral("stop NetSDKWorker"),
                          QStringLiteral("close db")}));
    AppInit::setAppDir(QString());
}

}  // namespace
