#pragma once
// DevLiveThrSetManager: a runtime's registry of live thread sets, one
// current set per device (keyed by the address of the WyvNetDevice object)
// and every set not yet taken down. Taking a set down waits for its source
// threads, each of which may sit in a read with its time-out, so it is
// queued to the manager's own worker thread: no caller, the GUI thread
// least of all, ever waits for a source thread here. stop() is the one
// exception: it returns once every set is down.
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QThread>

#include <mutex>

#include "core_live/videothrmux/devlivethrset.h"
#include "meltra_global.h"

class WyvNetDevice;

class MELTRA_EXPORT DevLiveThrSetManager : public QObject {
    Q_OBJECT

public:
    // The default runtime's manager.
    static DevLiveThrSetManager* Instance();
    DevLiveThrSetManager();
    ~DevLiveThrSetManager() override;

    // Moves the manager to its worker and starts it; true.
    bool start();
    // Ends the worker, which takes every live set down as it finishes.
    void stop();
    bool isRunning() const;

    PtrDevLiveThrSet newVideoThreadSet(const QSharedPointer<WyvNetDevice>& device, WyvTransportProtocol transport);
    PtrDevLiveThrSet getVideoThreadSet(const QSharedPointer<WyvNetDevice>& device);
    QList<PtrDevLiveThrSet> getDevLiveThrs();
    // Forgets the device's set at once; its threads are stopped on the worker.
    void releaseVideoThreadSet(const QSharedPointer<WyvNetDevice>& device);

public slots:
    void slot_quitAllVideoThreadSets();
    void slot_releaseVThreadSet(PtrDevLiveThrSet set);

private:
    mutable std::mutex lock_;
    QHash<const WyvNetDevice*, PtrDevLiveThrSet> setsByDevice_;
    QSet<PtrDevLiveThrSet> liveSets_;
    QThread worker_;
};
