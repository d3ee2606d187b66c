#ifndef IPCSEARCHWORKER_H
#define IPCSEARCHWORKER_H

// Keeps the search results of the device tables in step with the devices
// that are present and merges what it finds into the added lists. A local
// login runs LAN search cycles (one probe, an answer window, one
// evaluation); a platform login reads the account's device list instead.
// What it learns reaches the screens as IPCEvent signals. Runs on a thread
// of its own.
//
// Every LAN cycle opens an answer set of its own: an answer goes into each
// set whose window is open, and an evaluation reads only its own set, so a
// once cycle started in the middle of a periodic one (or beside another
// once cycle) judges loss by what it heard itself.

#include <QHash>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <mutex>

#include "core_base/devicerecords.h"
#include "core_cloud/qorv/qorvdeviceparam.h"

class WyvNetDevice;

class IPCSearchWorker : public QObject
{
    Q_OBJECT

public:
    static IPCSearchWorker *Instance();
    IPCSearchWorker() = default;
    ~IPCSearchWorker() override;

    bool start();
    void stop();

    // The steps of a cycle; public for the benchmark and the tests that
    // drive one evaluation directly. `cycle` names the answer set that
    // handleOnceSearch opened.
    void handleOnceSearch(bool once);
    void handleSearchResult(quint64 cycle, bool once);
    void queryNewSearchedIpc(const QList<WyvDevSrchUserData> &records, QList<WyvDevSrchUserData> &newDevices);
    void initNewDeviceLoginUserPassword(const QSharedPointer<WyvNetDevice> &device);
    void handleIPCFactoryTestMode();

    // Opens an answer set without a probe and evaluates it (the benchmark's
    // and tests' way to one evaluation over answers they stored).
    quint64 openAnswerSet();
    void storeAnswer(const WyvDevSrchUserData &record);

public slots:
    void doLanSearchOnce();
    void onStarted();
    void onFinished();
    void onLanSearchTimeout();
    void onLanDeviceSrched(WyvDevSrchUserData record);
    void onCloudSearchTimeout();
    void onQorvaneDeviceSrched(QorvDeviceParam param);

public:
    // In the order the worker's record keeps them.
    std::atomic<bool> running{false};
    QSharedPointer<QTimer> searchTimer;
    QThread thread;
    // One cycle's answers by serial number (the last answer of a serial
    // number wins) and the serial numbers in the order they first answered.
    struct AnswerSet {
        QHash<QString, WyvDevSrchUserData> bySerial;
        QList<QString> order;
    };
    std::mutex answerMutex;  // guards answerSets and nextCycle
    QHash<quint64, AnswerSet> answerSets;

private:
    using DevicePtr = QSharedPointer<WyvNetDevice>;

    // Steps R: a new object for a device whose protocol set changed, with
    // the old one's alias, group and account; the old one is parked lost
    // and handed to the command pool for release.
    DevicePtr replaceDevice(const DevicePtr &old, const WyvDevSrchUserData &record);
    void applyAliasRule(const DevicePtr &device, const QString &address);
    void runCloudCycle();

    QMetaObject::Connection answerConnection;  // the front end's answers or the cloud list's devices
    quint64 nextCycle = 0;
    quint64 generation = 0;  // a start's number; timers of an earlier start do nothing
    int toolVersion = 0;     // the Drevik library's protocol version, read at start
    std::atomic<bool> cloudCycleRunning{false};
    std::mutex cloudMutex;   // one cloud device's lookup and creation as one step
};

#endif  // IPCSEARCHWORKER_H
