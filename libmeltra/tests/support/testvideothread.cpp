/*
 * Runs a loop that samples the base's flags each turn and counts what it saw, so tests can wait on
 * turns and run ends. Counters and waits share one mutex and condition variable.
 */
#include "support/testvideothread.h"

#include <chrono>
#include <thread>

namespace meltra_test {

void TestVideoThread::play() {
    const bool starts = !isRunning();
    if (starts) {
        // Counted before the thread starts; otherwise waitForRunEnd called right after play could
        // compare 0 with 0 and return early.
        std::lock_guard<std::mutex> lock(mutex_);
        ++runsStarted_;
    }
    AbstractVideoThread::play();
}

void TestVideoThread::run() {
    while (!stopped) {
        if (isPause) ++pausedTurns;
        if (isSnap) ++snapTurns;
        if (isRecording(MANUAL_RECORD) || isRecording(AUTO_RECORD)) ++recordingTurns;
        if (referenceCount() > 0) ++referencedTurns;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++turns;
            changed_.notify_all();
        }
        // Short turns keep the loop busy without taking a core.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Notified under the lock: the waiter may destroy this object at once.
    std::lock_guard<std::mutex> lock(mutex_);
    ++runsEnded_;
    changed_.notify_all();
}

void TestVideoThread::waitForRunEnd() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return runsEnded_ >= runsStarted_; });
    lock.unlock();
    // The count rises while run() is still finishing, so the thread itself must be joined too.
    wait();
}

void TestVideoThread::waitForTurns(long count) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return turns >= count; });
}

}  // namespace meltra_test
