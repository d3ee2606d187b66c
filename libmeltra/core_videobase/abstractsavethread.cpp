/*
 * Runs a file writer on a thread of its own: open stores the name, has init create the output and
 * starts run, which repeats save until stopped is set and then calls close once. Owner and writer
 * share the atomic flags and running_, which runMutex_ guards; its fall to false tells stopAndWait
 * that close has returned.
 */
#include "core_videobase/abstractsavethread.h"

#include <QFileInfo>

#include "meltralog.h"

namespace {

const char* const tag = "(abssthr)";

}  // namespace

AbstractSaveThread::AbstractSaveThread(QObject* parent) : QThread(parent) {}

AbstractSaveThread::~AbstractSaveThread() { stopAndWait(); }

QString AbstractSaveThread::getFileName() const { return fileName; }

bool AbstractSaveThread::getIsOpen() const { return isOpen; }

bool AbstractSaveThread::getIsPause() const { return isPause; }

void AbstractSaveThread::setFlag(const QString& value) { flag = value; }

void AbstractSaveThread::deleteFile(const QString& name) {
    QFileInfo info(name);
    if (info.exists() && info.isFile() && info.size() == 0) QFile::remove(name);
}

bool AbstractSaveThread::init() { return true; }

void AbstractSaveThread::save() {}

void AbstractSaveThread::close() {}

void AbstractSaveThread::open(const QString& name) {
    if (isOpen) return;
    // A run that ended by itself is joined before the next one starts.
    stopAndWait();
    wait();
    fileName = name;
    if (!init()) return;
    isOpen = true;
    {
        // Set before start, so a stop that follows open at once still waits for a run yet to
        // begin; that run finds stopped set, skips save and goes to close.
        std::lock_guard<std::mutex> lock(runMutex_);
        running_ = true;
    }
    start(QThread::InheritPriority);
}

void AbstractSaveThread::pause() {
    if (isOpen) isPause = !isPause;
}

void AbstractSaveThread::stop() { stopAndWait(); }

void AbstractSaveThread::wakeSave() {}

void AbstractSaveThread::stopAndWait() {
    {
        std::unique_lock<std::mutex> lock(runMutex_);
        if (!running_ || !isOpen) return;
        stopped = true;
        isPause = false;
        wakeSave();
        runEnded_.wait(lock, [this] { return !running_; });
    }
    wait();
}

void AbstractSaveThread::run() {
    MELTRA_INFO(tag) << QStringLiteral("%1 -> file: %2").arg(QStringLiteral("start record"), fileName);
    while (!stopped) save();
    // Cleared here and not in open, so a stop raised before the loop begins is not lost.
    stopped = false;
    isOpen = false;
    isPause = false;
    close();
    MELTRA_INFO(tag) << QStringLiteral("%1 -> file: %2").arg(QStringLiteral("stop record"), fileName);
    std::lock_guard<std::mutex> lock(runMutex_);
    running_ = false;
    runEnded_.notify_all();
}
