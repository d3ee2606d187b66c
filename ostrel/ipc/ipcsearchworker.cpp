#include "ipcsearchworker.h"

#include <QMetaType>

#include <algorithm>

#include "app/appdata.h"
#include "app/appevent.h"
#include "core_base/wyvtickcount.h"
#include "core_cloud/qorv/qorvnetsdk.h"
#include "core_facade/wyvnetdevice.h"
#include "core_lan/wyvlannetsdk.h"
#include "helper/sharedinstance.h"
#include "ipcevent.h"
#include "ipchelper.h"
#include "ipcsearchworker_log.h"
#include "ipcsearchworker_record.h"
#include "workerthread.h"

namespace {

constexpr int kFirstLanCycleMs = 1000;
constexpr int kFirstCloudCycleMs = 3000;

bool olderThanLossAge(uint64_t tick, uint64_t now)
{
    return now > tick && now - tick > uint64_t(std::max(0, AppData::SearchLostTimeout));
}

}  // namespace

IPCSearchWorker *IPCSearchWorker::Instance()
{
    // Made without parent on first use (under its lock, checked again
    // there) and deleted at process exit.
    return varnel::SharedInstance<IPCSearchWorker>::get();
}

IPCSearchWorker::~IPCSearchWorker()
{
    stop();
    // A cloud cycle on the pool still uses this object.
    while (cloudCycleRunning.load()) {
        QThread::msleep(10);
    }
}

bool IPCSearchWorker::start()
{
    workerthread::start(this, &thread);
    return true;
}

void IPCSearchWorker::stop()
{
    workerthread::stop(&thread);
}

// ---- thread start and end ----

void IPCSearchWorker::onStarted()
{
    const quint64 started = ++generation;
    searchTimer = QSharedPointer<QTimer>::create();
    searchTimer->setInterval(AppData::SearchInterval);

    if (AppData::LoginMethod.load() != 0) {
        qRegisterMetaType<QorvDeviceParam>("QorvDeviceParam");
        answerConnection = connect(QorvNetSDK::Instance(), &QorvNetSDK::sig_deviceSrched, this,
                                   &IPCSearchWorker::onQorvaneDeviceSrched, Qt::QueuedConnection);
        connect(searchTimer.data(), &QTimer::timeout, this, &IPCSearchWorker::onCloudSearchTimeout);
        QTimer::singleShot(kFirstCloudCycleMs, this, [this, started] {
            if (started != generation || !searchTimer) {
                return;
            }
            onCloudSearchTimeout();
            searchTimer->start();
        });
    } else {
        qRegisterMetaType<WyvDevSrchUserData>("WyvDevSrchUserData");
        // A library constant: read here so the answer slot never calls into
        // the front end.
        toolVersion = WyvLanNetSDK::Instance()->getMIRVPVersion();
        // Queued: the front end emits on its merging thread with its search
        // table locked.
        answerConnection = connect(WyvLanNetSDK::Instance(), &WyvLanNetSDK::sig_deviceSrched, this,
                                   &IPCSearchWorker::onLanDeviceSrched, Qt::QueuedConnection);
        connect(searchTimer.data(), &QTimer::timeout, this, &IPCSearchWorker::onLanSearchTimeout);
        if (AppData::systemConfig().basic.EnableAutoSearch) {
            QTimer::singleShot(kFirstLanCycleMs, this, [this, started] {
                if (started != generation || !searchTimer) {
                    return;
                }
                handleOnceSearch(false);
                searchTimer->start();
            });
        }
    }
    running = true;
}

void IPCSearchWorker::onFinished()
{
    running = false;
    ++generation;
    disconnect(answerConnection);
    if (searchTimer) {
        searchTimer->stop();
        searchTimer.reset();
    }
    std::lock_guard<std::mutex> lock(answerMutex);
    answerSets.clear();
}

// ---- LAN cycles ----

void IPCSearchWorker::doLanSearchOnce()
{
    if (!running) {
        return;
    }
    handleOnceSearch(true);
}

void IPCSearchWorker::onLanSearchTimeout()
{
    handleOnceSearch(false);
}

quint64 IPCSearchWorker::openAnswerSet()
{
    std::lock_guard<std::mutex> lock(answerMutex);
    const quint64 cycle = ++nextCycle;
    answerSets.insert(cycle, {});
    return cycle;
}

void IPCSearchWorker::handleOnceSearch(bool once)
{
    const quint64 cycle = openAnswerSet();
    const int rc = WyvLanNetSDK::Instance()->lanSearchOnce();
    if (rc != 0) {
        ischwk::error(QStringLiteral("lan search err ") + QString::number(rc));
    }
    const quint64 started = generation;
    QTimer::singleShot(AppData::SearchOnceDelay, this, [this, cycle, once, started] {
        if (started == generation) {
            handleSearchResult(cycle, once);
        }
    });
}

void IPCSearchWorker::onLanDeviceSrched(WyvDevSrchUserData record)
{
    if (!searchrecord::isUsable(record)) {
        return;
    }
    if (AppData::CheckFwToolVersion.load() != 0 && toolVersion < record.mirvpVersion) {
        // One notice per process: whoever clears the flag first emits.
        if (AppData::CheckFwToolVersion.exchange(0) != 0) {
            emit AppEvent::Instance()->sig_mismatchFwToolVersion();
        }
    }
    storeAnswer(record);
}

void IPCSearchWorker::storeAnswer(const WyvDevSrchUserData &record)
{
    const QString sn = searchrecord::serialOf(record);
    std::lock_guard<std::mutex> lock(answerMutex);
    for (AnswerSet &answers : answerSets) {
        if (!answers.bySerial.contains(sn)) {
            answers.order.append(sn);
        }
        answers.bySerial.insert(sn, record);
    }
}

void IPCSearchWorker::handleSearchResult(quint64 cycle, bool once)
{
    AnswerSet answers;
    {
        std::lock_guard<std::mutex> lock(answerMutex);
        answers = answerSets.take(cycle);
    }
    const uint64_t now = WyvTickCount::now();
    QList<WyvDevSrchUserData> records;
    records.reserve(answers.order.size());
    for (const QString &sn : qAsConst(answers.order)) {
        const WyvDevSrchUserData &record = answers.bySerial[sn];
        if (!olderThanLossAge(record.foundAt, now)) {
            records.append(record);
        }
    }

    QList<WyvDevSrchUserData> newDevices;
    queryNewSearchedIpc(records, newDevices);

    const bool platform = AppData::LoginMethod.load() != 0;
    for (const DevicePtr &dev : IPCHelper::getDevices(DEV_LIST_SEARCHED)) {
        if (!dev) {
            continue;
        }
        const WyvDevSrchUserData record = dev->getUserData();
        const QString sn = searchrecord::serialOf(record);
        const bool lost = once ? !answers.bySerial.contains(sn) : olderThanLossAge(record.foundAt, now);
        if (!lost) {
            continue;
        }
        ischwk::warn(QStringLiteral("[%1][%2] search timeout").arg(sn, searchrecord::addressOf(record)));
        const bool wasThere = !IPCHelper::getDevice(DEV_LIST_SEARCHED, sn).isNull();
        IPCHelper::removeDevice(DEV_LIST_SEARCHED, sn);
        if (!wasThere) {
            continue;
        }
        if (platform) {
            emit IPCEvent::Instance()->sig_removeDevice(sn);
        }
        emit IPCEvent::Instance()->sig_deviceLost(sn);
    }

    handleIPCFactoryTestMode();

    std::stable_sort(newDevices.begin(), newDevices.end(),
                     [](const WyvDevSrchUserData &a, const WyvDevSrchUserData &b) {
                         return a.deviceRunTime > b.deviceRunTime;
                     });
    for (const WyvDevSrchUserData &record : qAsConst(newDevices)) {
        emit IPCEvent::Instance()->sig_deviceSearched(searchrecord::serialOf(record));
    }
}
