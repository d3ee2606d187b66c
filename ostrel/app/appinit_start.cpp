// The steps after a login and their reverse at quit.

#include <curl/curl.h>

#include <QCoreApplication>
#include <QEventLoop>

#include "appdata.h"
#include "appevent.h"
#include "appinit.h"
#include "appinit_log.h"
#include "db/userdb.h"
#include "db/userdbv2.h"
#include "ipc/fwonlineupgrader.h"
#include "ipc/ipcbusinessworker.h"
#include "ipc/ipcdaemonworker.h"
#include "ipc/ipcsearchworker.h"
#include "ipc/ipcsetupworker.h"
#include "ipc/netsdkworker.h"
#include "other/cpuusage.h"
#include "presk/toolota.h"

namespace {

const int kCpuSampleMs = 1000;
const qint64 kDailyShotAfterMidnightMs = 10000;
const int kDayMs = 86400000;

// Each worker quits its thread and is waited for without time limit.
template <typename Worker>
void startWorker(const char *name)
{
    APIIT_INFO() << QStringLiteral("start %1").arg(QLatin1String(name));
    Worker::Instance()->start();
}

template <typename Worker>
void stopWorker(const char *name)
{
    APIIT_INFO() << QStringLiteral("stop %1").arg(QLatin1String(name));
    Worker::Instance()->stop();
}

// The video library's release on the device layer's thread waits for the live
// threads, and those hand their last pictures and play ends to the cells over
// blocking calls into this, the GUI thread: waiting, it keeps delivering them.
void stopDeviceLayer()
{
    APIIT_INFO() << QStringLiteral("stop NetSDKWorker");
    NetSDKWorker *worker = NetSDKWorker::Instance();
    worker->thread.quit();
    while (!worker->thread.wait(20)) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    worker->stop();
}

}  // namespace

void AppInit::start()
{
    const bool localLogin = AppData::LoginMethod.load() == 0;
    if (localLogin) {
        openLocalUserDb();
    } else {
        openPlatformUserDb();
    }
    const SystemConfig config = AppData::systemConfig();
    APIIT_INFO() << "hardware accelerate " << config.basic.EnableHardwareAcc;
    if (localLogin) {
        APIIT_INFO() << "enable bc search " << config.basic.EnableBCSearch;
    }

    APIIT_INFO() << "start ota";
    ToolOTA::Instance()->open(AppData::ProductWord, AppData::Arch, config.basic.AutoCheckUpgrade,
                              AppData::OtaFirstCheckDelay, AppData::OtaCheckInterval);
    if (localLogin) {
        APIIT_INFO() << "start fw online upgrader";
        FwOnlineUpgrader::Instance()->start(config.basic.AutoCheckIPCUpgrade, AppData::FwFirstCheckDelay,
                                            AppData::FwCheckInterval);
    }
    APIIT_INFO() << "start cpu usage";
    CpuUsage::Instance()->start(kCpuSampleMs);
    startWorkers();
    openDailyLogTimer();
    started = true;
}

void AppInit::stop()
{
    if (!started) {
        return;
    }
    started = false;
    APIIT_INFO() << "stop cpu usage";
    CpuUsage::Instance()->stop();
    APIIT_INFO() << "stop ota";
    ToolOTA::Instance()->close();
    // Its stop ends running transfers and refuses further calls, so a
    // worker blocked in a download returns before the workers are waited for.
    APIIT_INFO() << "stop fw online upgrader";
    FwOnlineUpgrader::Instance()->stop();
    // The upgrader and the update library were libcurl's only users.
    if (curlReady) {
        curl_global_cleanup();
        curlReady = false;
    }
    stopWorkers();
    APIIT_INFO() << "close db";
    UserDb::Instance()->close();
    UserDBV2::Instance()->close();
    closeDailyLogTimer();
}

// One line per worker. The device layer comes first, so that the workers
// after it find the stacks started; the command pool hears commands before
// the first connect cycle of the business worker asks for one.
void AppInit::startWorkers()
{
    startWorker<NetSDKWorker>("NetSDKWorker");
    startWorker<IPCBusinessWorker>("IPCBusinessWorker");
    startWorker<IPCSearchWorker>("IPCSearchWorker");
    startWorker<IPCDaemonWorker>("IPCDaemonWorker");
    startWorker<IPCSetupWorker>("IPCSetupWorker");
}

// The workers that ask for commands end before the pool stops hearing them,
// and the device layer is released last, under none of them.
void AppInit::stopWorkers()
{
    stopWorker<IPCBusinessWorker>("IPCBusinessWorker");
    stopWorker<IPCDaemonWorker>("IPCDaemonWorker");
    stopWorker<IPCSetupWorker>("IPCSetupWorker");
    stopWorker<IPCSearchWorker>("IPCSearchWorker");
    stopDeviceLayer();
}

qint64 AppInit::msecsToFirstDailyShot(const QDateTime &now)
{
    const QDateTime midnight(now.date().addDays(1), QTime(0, 0), now.timeSpec());
    return now.msecsTo(midnight) + kDailyShotAfterMidnightMs;
}

void AppInit::openDailyLogTimer()
{
    closeDailyLogTimer();
    dailyTimer = QSharedPointer<QTimer>::create();
    dailyTimer->setSingleShot(true);
    connect(dailyTimer.data(), &QTimer::timeout, this, &AppInit::onDailyLogTimeout);
    const QDateTime now = clock ? clock() : QDateTime::currentDateTime();
    dailyTimer->start(int(msecsToFirstDailyShot(now)));
}

void AppInit::onDailyLogTimeout()
{
    APIIT_INFO() << "--------------------daily log--------------------";
    emit AppEvent::Instance()->sig_dailyLogTimeout();
    APIIT_INFO() << QString(49, QLatin1Char('-'));
    if (dailyTimer) {
        dailyTimer->start(kDayMs);
    }
}

void AppInit::closeDailyLogTimer()
{
    if (dailyTimer) {
        dailyTimer->stop();
        dailyTimer.reset();
    }
}
