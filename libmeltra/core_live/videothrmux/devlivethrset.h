#pragma once
// DevLiveThrSet: the live source threads of one device, one per channel and
// stream (index channel x streams per channel + stream), made together for
// the device's stream transport. Widgets and the recording schedule copy the
// thread pointers they use, so one camera stream is requested once however
// many consumers it has.
//
// The list is built by bindDevice and cleared by unbindDevice on the
// manager's worker; every read takes the lock, so a holder may still use a
// set after it was released. Stopping and waiting run outside the lock on a
// copy of the list, so a reader is never held up by a thread's read.
#include <QMetaType>
#include <QSharedPointer>

#include <mutex>
#include <vector>

#include "core_base/devicevaluetypes.h"
#include "core_videobase/abstractvideothread.h"
#include "meltra_global.h"

class WyvNetDevice;

class MELTRA_EXPORT DevLiveThrSet {
public:
    using Threads = std::vector<QSharedPointer<AbstractVideoThread>>;

    DevLiveThrSet();
    ~DevLiveThrSet();
    DevLiveThrSet(const DevLiveThrSet&) = delete;
    DevLiveThrSet& operator=(const DevLiveThrSet&) = delete;

    // 0 with one stopped thread per stream of the device, -1 on a null
    // device, a transport other than the device's, a transport without a
    // thread class or more streams than the device has live slots.
    int bindDevice(const QSharedPointer<WyvNetDevice>& device, WyvTransportProtocol transport);
    // The threads drop the device, then the set drops the device and its threads.
    void unbindDevice();

    Threads getChannelThreads();
    QSharedPointer<WyvNetDevice> getDevPtr();
    WyvTransportProtocol getTransport();
    // Any thread marked as owned by a live widget.
    bool isOwned();
    // Sum of the threads' preview references and recordings switched on.
    int referenceCount();
    // Asks every thread to stop; does not wait.
    void quit();
    // Waits, without limit, for every thread to end.
    void wait();

    // Holds a new source thread; deleting it stops and waits for it first, so
    // a thread is never destroyed while it still runs.
    static QSharedPointer<AbstractVideoThread> holdThread(AbstractVideoThread* thread);

private:
    QSharedPointer<WyvNetDevice> device_;
    WyvTransportProtocol transport_ = TransTolvan;
    std::mutex lock_;
    Threads threads_;
};

typedef QSharedPointer<DevLiveThrSet> PtrDevLiveThrSet;
Q_DECLARE_METATYPE(PtrDevLiveThrSet)
