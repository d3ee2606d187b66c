#include "netsdkworker.h"

#include <QCoreApplication>
#include <QMutex>
#include <QPointer>

#include "agentlaunch.h"
#include "app/appdata.h"
#include "app/appevent.h"
#include "core_cloud/qorv/qorvnetsdk.h"
#include "core_lan/wyvlannetsdk.h"
#include "db/ostreldb.h"
#include "helper/sharedinstance.h"
#include "meltra.h"
#include "ostrel/settings.h"
#include "tarvlog/logger.h"
#include "workerthread.h"

namespace {

constexpr const char *kTag = "(ntsdkwk)";
// How long a dropped WebSocket waits for the agent's own end (onWsDisconnected).
constexpr int kExitNoticeMs = 1000;

// The cloud layer's object lives on a thread of its own with an event loop
// (its messages are parsed where it lives), made before anyone else asks
// for it. Its start and stop run there too: they move its helpers to their
// threads, which only the creating thread may do.
QThread *cloudThread = nullptr;
QObject *cloudAnchor = nullptr;
QMutex cloudMutex;

void onCloudThread(const std::function<void()> &call)
{
    QMetaObject::invokeMethod(cloudAnchor, call, Qt::BlockingQueuedConnection);
}

void ensureCloudThread()
{
    QMutexLocker lock(&cloudMutex);
    if (cloudThread) {
        // Released before: its objects still live there, so the same thread
        // runs again; a call queued to a stopped one would wait for ever.
        if (!cloudThread->isRunning()) {
            cloudThread->start();
        }
        return;
    }
    cloudThread = new QThread;
    cloudThread->setObjectName(QStringLiteral("cloud"));
    cloudAnchor = new QObject;
    cloudAnchor->moveToThread(cloudThread);
    cloudThread->start();
    onCloudThread([] { QorvNetSDK::Instance(); });
}

// An AppEvent notice `ms` from now, fired on the calling (worker) thread.
void noticeLater(QObject *context, int ms, void (AppEvent::*notice)())
{
    QTimer::singleShot(ms, context, [notice] { emit(AppEvent::Instance()->*notice)(); });
}

quint16 agentPort()
{
    return quint16(ostrel::settings::integer("agent_port"));
}

}  // namespace

NetSDKWorker *NetSDKWorker::Instance()
{
    static QMutex creation;
    QMutexLocker lock(&creation);
    static NetSDKWorker *worker = nullptr;
    if (!worker) {
        ensureCloudThread();
        worker = varnel::SharedInstance<NetSDKWorker>::get();
        QObject::connect(QorvNetSDK::Instance(), &QorvNetSDK::sig_wsDisconnected, worker,
                         &NetSDKWorker::onWsDisconnected, Qt::UniqueConnection);
    }
    return worker;
}

NetSDKWorker::NetSDKWorker()
    : appDir(QCoreApplication::applicationDirPath()), clock([] { return QDateTime::currentDateTime(); })
{
}

NetSDKWorker::~NetSDKWorker()
{
    stop();
}

void NetSDKWorker::start()
{
    workerthread::start(this, &thread);
}

void NetSDKWorker::stop()
{
    workerthread::stop(&thread);
}

void NetSDKWorker::initQorvNetSDK()
{
    ensureCloudThread();
    onCloudThread([] { QorvNetSDK::Instance()->start(); });
}

void NetSDKWorker::releaseQorvNetSDK()
{
    QMutexLocker lock(&cloudMutex);
    if (!cloudThread || !cloudThread->isRunning()) {
        return;
    }
    QMetaObject::invokeMethod(cloudAnchor, [] { QorvNetSDK::Instance()->stop(); }, Qt::BlockingQueuedConnection);
    cloudThread->quit();
    cloudThread->wait();
}

qint64 NetSDKWorker::agentPid() const
{
    return agentProcess ? agentProcess->processId() : 0;
}

OstrelDb *NetSDKWorker::database() const
{
    return loginDb ? loginDb : OstrelDb::Instance();
}

qint64 NetSDKWorker::secondsLeft() const
{
    return qint64(QorvNetSDK::Instance()->getLoginExpiresIn()) - clock().toSecsSinceEpoch();
}

// ---- thread start and end ----

void NetSDKWorker::onStarted()
{
    if (AppData::LoginMethod.load() != 0) {
        startQorvNetSDK();
    } else {
        startLocalNetSDK();
    }
    if (!Meltra::init()) {
        LOG_CERROR("main").noquote() << kTag << "av proc init err";
    }
}

void NetSDKWorker::onFinished()
{
    Meltra::release();
    if (AppData::LoginMethod.load() != 0) {
        stopQorvNetSDK(true);
    } else {
        if (!lanSeam.replaceStacks) {
            WyvLanNetSDK::Instance()->release();
        }
        if (lanSeam.release) {
            lanSeam.release();
        }
    }
}

void NetSDKWorker::startLocalNetSDK()
{
    const int reconnect = AppData::reconnectInterval();
    const int mask = AppData::systemConfig().basic.EnableBCSearch ? 5 : 4;
    if (lanSeam.replaceStacks) {
        const int rc = lanSeam.replaceStacks({0, 128, 1, reconnect, 10000, 0, 3, 3, mask});
        if (lanSeam.init) {
            lanSeam.init({0, 128, 1, reconnect, 10000, 0, 3, 3, mask}, rc);
        }
        return;
    }
    if (!WyvLanNetSDK::Instance()->checkNpcap()) {
        noticeLater(this, 1000, &AppEvent::sig_npcapStartupException);
    }
    const int rc = int(WyvLanNetSDK::Instance()->init(nullptr, 128, 1, reconnect, 10000, 0, 3, 3, mask));
    if (lanSeam.init) {
        lanSeam.init({0, 128, 1, reconnect, 10000, 0, 3, 3, mask}, rc);
    }
    if (rc != 0) {
        LOG_CERROR("main").noquote() << kTag << "net sdk init err " << rc;
    }
}

// ---- the agent ----

void NetSDKWorker::openQorvPellwin()
{
    // An agent of an earlier run, found by its PID file and ended only when
    // it is this folder's program and this user's process.
    agentlaunch::endLeftOver(appDir);

    token = agentlaunch::newToken();
    agentProcess = new QProcess;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(agentlaunch::kTokenVariable), QString::fromLatin1(token));
    agentProcess->setProcessEnvironment(environment);
    agentProcess->setProgram(agentlaunch::programPath(appDir));
    agentProcess->setArguments(agentlaunch::arguments(appDir));
    agentProcess->setProcessChannelMode(QProcess::ForwardedChannels);
    if (!token.isEmpty()) {
        agentProcess->start();
    }
    if (token.isEmpty() || !agentProcess->waitForStarted(3000)) {
        LOG_CERROR("main").noquote() << kTag << "start pellwin fail";
        noticeLater(this, 500, &AppEvent::sig_qorvUseragentException);
        return;
    }
    agentKilled = false;
    agentlaunch::writePidFile(agentProcess->processId());
    QProcess *process = agentProcess;
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            [this, process](int, QProcess::ExitStatus status) {
                if (process != agentProcess || agentKilled) {
                    return;
                }
                agentlaunch::removePidFile();
                LOG_CERROR("main").noquote()
                    << kTag << "pellwin exit..."
                    << (status == QProcess::NormalExit ? "NormalExit" : "CrashExit");
                emit AppEvent::Instance()->sig_qorvUseragentException();
            });
}

void NetSDKWorker::endAgent()
{
    if (!agentProcess) {
        return;
    }
    agentKilled = true;
    agentProcess->kill();
    agentProcess->waitForFinished(30000);
    agentProcess->deleteLater();
    agentProcess = nullptr;
    agentlaunch::removePidFile();
}

void NetSDKWorker::startQorvNetSDK()
{
    openQorvPellwin();
    QThread::msleep(1000);

    QorvNetSDK *cloud = QorvNetSDK::Instance();
    cloud->setAgentToken(token);
    // The session request carries the login: it goes only to the agent we
    // started, which must be the one listening on the port.
    const qint64 pid = agentPid();
    bool ok = pid > 0 && agentlaunch::waitForListener(pid, agentPort(), agentlaunch::kListenLimitMs);
    ok = ok && cloud->createSession() == 0;
    ok = ok && cloud->openWS() == 0;
    ok = ok && cloud->bindSession() == 0;
    if (!ok) {
        LOG_CERROR("main").noquote() << kTag << "open net srv fail";
        noticeLater(this, 500, &AppEvent::sig_qorvUseragentException);
        return;
    }
    refreshFailures = 0;
    const qint64 left = secondsLeft();
    LOG_CINFO("main").noquote() << kTag << "login expires in : " << left;
    armLoginTimer(agentlaunch::timerIntervalMs(left));
}

void NetSDKWorker::armLoginTimer(int intervalMs)
{
    if (!loginTimer) {
        loginTimer = new QTimer;
        connect(loginTimer, &QTimer::timeout, this, &NetSDKWorker::onQorvLoginTimeout, Qt::UniqueConnection);
    }
    loginTimer->start(intervalMs);
    if (timerObserver) {
        timerObserver(intervalMs);
    }
}

void NetSDKWorker::stopLoginTimer()
{
    if (loginTimer) {
        loginTimer->stop();
        if (timerObserver) {
            timerObserver(-1);
        }
    }
}

void NetSDKWorker::releaseLoginTimer()
{
    if (loginTimer) {
        stopLoginTimer();
        loginTimer->deleteLater();
        loginTimer = nullptr;
    }
}

void NetSDKWorker::saveLoginExpiry()
{
    PlatformUser user = AppData::platformUser();
    user.LoginRsp = QorvNetSDK::Instance()->getLoginRsp();
    AppData::setPlatformUser(user);
    database()->modifyPlatformUser(user);
}

void NetSDKWorker::onQorvLoginTimeout()
{
    if (agentlaunch::loginTooOld(AppData::platformUser().LastLoginTime, clock())) {
        emit AppEvent::Instance()->sig_loginTimeout();
        stopLoginTimer();
        return;
    }
    QorvNetSDK *cloud = QorvNetSDK::Instance();
    const int rc = cloud->refreshToken();
    if (!loginTimer) {
        return;
    }
    const qint64 left = secondsLeft();
    if (rc != 0) {
        // Retried soon rather than after a whole lifetime, when the token
        // may have expired long since.
        armLoginTimer(agentlaunch::refreshRetryMs(++refreshFailures, left));
        return;
    }
    refreshFailures = 0;
    saveLoginExpiry();
    LOG_CINFO("main").noquote() << kTag << "refresh login expires in : " << left;
    armLoginTimer(agentlaunch::timerIntervalMs(left));
}

void NetSDKWorker::onWsDisconnected()
{
    // An agent that died by itself also drops the WebSocket, and the kernel
    // closes a killed process's sockets before its end can be reaped: the
    // drop may come first. Given a moment to end, it is reported as its own
    // exit before this restart kills what is left; a live agent costs the
    // restart that moment only.
    if (agentProcess) {
        agentProcess->waitForFinished(kExitNoticeMs);
    }
    LOG_CWARNING("main").noquote() << kTag << "ws disconnected --> restart pellwin ...";
    LOG_CWARNING("main").noquote() << kTag << "stop pellwin exe ...";
    releaseLoginTimer();
    QorvNetSDK::Instance()->destroyedSession();
    QorvNetSDK::Instance()->closeWS();
    endAgent();
    LOG_CWARNING("main").noquote() << kTag << "start pellwin exe ...";
    startQorvNetSDK();
}

void NetSDKWorker::stopQorvNetSDK(bool logout)
{
    releaseLoginTimer();
    QorvNetSDK *cloud = QorvNetSDK::Instance();
    cloud->destroyedSession();
    cloud->closeWS();
    const int exitCode = AppData::ExitCode.load();
    if (logout && (exitCode == 0 || exitCode == 773)) {
        PlatformUser user = AppData::platformUser();
        user.LoginReq.loggedIn = false;
        AppData::setPlatformUser(user);
        database()->modifyPlatformUser(user);
        const int rc = cloud->logout();
        if (rc != 0) {
            LOG_CERROR("main").noquote() << kTag << "logout err " << rc;
        }
    }
    endAgent();
}
