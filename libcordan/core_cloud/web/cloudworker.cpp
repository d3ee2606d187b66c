/*
 * Runs a QObject on its own thread and ties the thread's start and end to two virtual slots.
 */
#include "core_cloud/web/cloudworker.h"

void CloudWorker::start() {
    if (thread_.isRunning()) return;
    moveToThread(&thread_);
    connect(&thread_, &QThread::started, this, &CloudWorker::onStarted, Qt::UniqueConnection);
    connect(&thread_, &QThread::finished, this, &CloudWorker::onFinished, Qt::UniqueConnection);
    thread_.start(QThread::InheritPriority);
}

void CloudWorker::stop() {
    if (!thread_.isRunning()) return;
    thread_.quit();
    // onFinished() has run by the time this returns.
    thread_.wait();
}

bool CloudWorker::isRunning() const { return thread_.isRunning(); }
