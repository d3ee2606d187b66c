#ifndef IPCBUSINESSWORKER_H
#define IPCBUSINESSWORKER_H

// Connection upkeep: on a thread of its own, walks the added devices every
// 2000 ms and asks the command pool to connect or reconnect them by
// protocol (Drevik and cloud devices through one reconnect timer each),
// announces status changes, sends the devices their time on the configured
// interval, and passes device removals on to the pool. It never connects a
// device itself: it only emits commands.

#include <QHash>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QThread>
#include <QTimer>

#include <mutex>

class WyvNetDevice;

class IPCBusinessWorker : public QObject
{
    Q_OBJECT

public:
    using DevicePtr = QSharedPointer<WyvNetDevice>;
    using TimerPtr = QSharedPointer<QTimer>;

    static IPCBusinessWorker *Instance();
    IPCBusinessWorker();

    void start();
    void stop();

    // The status pass. Also run directly on the thread that emits
    // IPCEvent::sig_updateDevicesStatus, so it may run on two threads at once:
    // one pass at a time compares and stores, and a change is announced once.
    void onUpdateDevicesStatus();

public slots:
    void onStarted();
    void onFinished();
    void onConnectTimeout();
    void onSyncTimeTimeout();
    void onSyncSystemTime(bool on);
    void onRemoveReconnectTimers(QString sn);
    void onAddDevice(QString group, QString sn);
    void onRemoveDevice(QString sn);

public:
    // Touched on the worker's thread only.
    QThread thread;
    TimerPtr connectTimer;
    TimerPtr syncTimer;
    QHash<QString, TimerPtr> drevikReconnectTimers;
    QHash<QString, TimerPtr> qorvaneReconnectTimers;

private:
    void handleTolvanConnect(const DevicePtr &dev);
    void handleTolvanReconnect(const DevicePtr &dev);
    void handleDrevikConnect(const DevicePtr &dev);
    void handleQorvaneConnect(const DevicePtr &dev);
    // One try of a reconnect timer; the address is copied for LAN devices.
    void tryConnect(const DevicePtr &dev, bool copyAddress);
    void armReconnectTimer(QHash<QString, TimerPtr> &timers, const DevicePtr &dev, bool copyAddress);

    std::mutex statusPass;
};

#endif  // IPCBUSINESSWORKER_H
