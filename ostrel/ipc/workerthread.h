#ifndef WORKERTHREAD_H
#define WORKERTHREAD_H

// The life cycle every worker of the device layer shares: the worker moves
// to a thread it owns, hears that thread's start (onStarted, on the new
// thread, where it makes its timers) and end (onFinished, as the thread
// ends, where it releases them), and is stopped by quitting the thread and
// waiting for it without limit.

#include <QObject>
#include <QThread>

namespace workerthread {

// Worker needs the members onStarted() and onFinished(). The connections are
// unique, so a second start after a stop does not hear the thread twice. The
// thread runs at the starting thread's priority.
template <typename Worker>
void start(Worker *worker, QThread *thread)
{
    worker->moveToThread(thread);
    QObject::connect(thread, &QThread::started, worker, &Worker::onStarted, Qt::UniqueConnection);
    QObject::connect(thread, &QThread::finished, worker, &Worker::onFinished, Qt::UniqueConnection);
    thread->start(QThread::InheritPriority);
}

// Quits the thread's event loop and waits until it has ended; at once for a
// thread that never started or has ended.
void stop(QThread *thread);

}  // namespace workerthread

#endif  // WORKERTHREAD_H
