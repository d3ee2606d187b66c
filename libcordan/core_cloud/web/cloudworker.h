#pragma once
// The cloud side's process-wide objects: made once on first use, and (for
// HttpHelper and QorvWebSocket) living on a thread of their own that
// start() sets going and stop() ends.
#include <QObject>
#include <QThread>

#include <atomic>
#include <mutex>

#include "core_base/cordan_global.h"

// The object in `slot`, made by `make` on the first call: tested once
// without the lock and again under it.
template <class T, class Make>
T* onceInstance(std::atomic<T*>& slot, std::mutex& lock, Make make) {
    T* object = slot.load(std::memory_order_acquire);
    if (!object) {
        std::lock_guard<std::mutex> guard(lock);
        object = slot.load(std::memory_order_relaxed);
        if (!object) {
            object = make();
            slot.store(object, std::memory_order_release);
        }
    }
    return object;
}

class CORDAN_EXPORT CloudWorker : public QObject {
    Q_OBJECT
public:
    // Moves the object to its thread and starts it; once, before any use.
    void start();
    // Quits the thread's event loop and waits for its end.
    void stop();
    bool isRunning() const;

protected:
    CloudWorker() = default;
    bool onOwnThread() const { return QThread::currentThread() == &thread_; }

protected slots:
    // On the object's thread, as it starts and as it ends.
    virtual void onStarted() = 0;
    virtual void onFinished() = 0;

private:
    QThread thread_;
};
