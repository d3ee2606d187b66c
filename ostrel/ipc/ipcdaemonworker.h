#ifndef IPCDAEMONWORKER_H
#define IPCDAEMONWORKER_H

// The device command pool: hears IPCEvent::sig_sendCommand queued, in the
// thread that first asked for the worker, and runs the command's handler as
// one task on a pool of at most 32 threads, so a slow device blocks only
// its own task. Commands for one device are not put in order: a connect and
// a stream open of one device may run at once. Handlers report through the
// log and further hub signals only.

#include <QSharedPointer>
#include <QThreadPool>
#include <QVariant>

#include "ipc/daemoncommand.h"
#include "ipc/ipcworkerbase.h"

class WyvNetDevice;

class IPCDaemonWorker : public IPCWorkerBase
{
    Q_OBJECT

public:
    using DevicePtr = QSharedPointer<WyvNetDevice>;

    static IPCDaemonWorker *Instance();
    IPCDaemonWorker();

    // Starts hearing commands; stop() stops, and what the pool holds runs on.
    bool start();
    void stop();

    // The pool the handlers run on (tests wait for it to drain).
    QThreadPool *threadPool() { return &pool; }

public slots:
    void handleCommand(DaemonCommand cmd, QVariant var1, QVariant var2, QVariant var3);

private:
    void registerHandlers();

    template <DaemonCommand Cmd>
    int handleCommandImpl(const QVariant &var1, const QVariant &var2, const QVariant &var3);

    // Connects a device that was found connectable, with the time-out of its
    // kind; a failure is logged after `failText`.
    int connectDevice(const DevicePtr &dev, const char *failText);
    // After a connect at the placeholder number of a device added by address.
    int checkAddedByAddress(const DevicePtr &dev);
    // Releases a lost handle from the lost set later, in this worker's thread.
    void releaseLater(const DevicePtr &dev);

    QThreadPool pool;
};

template <>
int IPCDaemonWorker::handleCommandImpl<CMD_DELETE_LOST_IPC>(const QVariant &, const QVariant &, const QVariant &);
template <>
int IPCDaemonWorker::handleCommandImpl<CMD_REMOVE_DEVICE>(const QVariant &, const QVariant &, const QVariant &);
template <>
int IPCDaemonWorker::handleCommandImpl<CMD_LAN_SET_FACTORY_TEST>(const QVariant &, const QVariant &,
                                                                 const QVariant &);
template <>
int IPCDaemonWorker::handleCommandImpl<CMD_CONNECT>(const QVariant &, const QVariant &, const QVariant &);
template <>
int IPCDaemonWorker::handleCommandImpl<CMD_RECONNECT>(const QVariant &, const QVariant &, const QVariant &);
template <>
int IPCDaemonWorker::handleCommandImpl<CMD_DISCONNECT>(const QVariant &, const QVariant &, const QVariant &);
template <>
int IPCDaemonWorker::handleCommandImpl<CMD_REQUEST_RECONNECT>(const QVariant &, const QVariant &, const QVariant &);
template <>
int IPCDaemonWorker::handleCommandImpl<CMD_OPEN_STREAM>(const QVariant &, const QVariant &, const QVariant &);
template <>
int IPCDaemonWorker::handleCommandImpl<CMD_CLOSE_STREAM>(const QVariant &, const QVariant &, const QVariant &);
template <>
int IPCDaemonWorker::handleCommandImpl<CMD_REOPEN_STREAM>(const QVariant &, const QVariant &, const QVariant &);
template <>
int IPCDaemonWorker::handleCommandImpl<CMD_REQUEST_I_FRAME>(const QVariant &, const QVariant &, const QVariant &);
template <>
int IPCDaemonWorker::handleCommandImpl<CMD_SET_VIDEO_QOS>(const QVariant &, const QVariant &, const QVariant &);
template <>
int IPCDaemonWorker::handleCommandImpl<CMD_SYNC_SYSTEM_TIME>(const QVariant &, const QVariant &, const QVariant &);
template <>
int IPCDaemonWorker::handleCommandImpl<CMD_VOD_QUERY_MONTH>(const QVariant &, const QVariant &, const QVariant &);
template <>
int IPCDaemonWorker::handleCommandImpl<CMD_VOD_QUERY_DAY>(const QVariant &, const QVariant &, const QVariant &);

#endif  // IPCDAEMONWORKER_H
