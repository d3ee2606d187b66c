#pragma once
// The cloud side's workers (HttpHelper and QorvWebSocket): objects living
// on a thread of their own that start() sets going and stop() ends.
#include <QObject>
#include <QThread>

#include "core_base/cordan_global.h"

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
