#pragma once
// A source thread with a run loop of its own and the base's state opened to
// the tests. Each turn reads the flags and switches the way a real loop does
// (stop, open, pause, snapshot, both recordings, preview references) and
// counts; the loop ends when the stop flag is set. waitForRunEnd() joins it
// through std primitives, so ThreadSanitizer sees every hand-over.
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "core_videobase/abstractvideothread.h"

namespace meltra_test {

class TestVideoThread : public AbstractVideoThread {
    Q_OBJECT

public:
    using AbstractVideoThread::AbstractVideoThread;
    using AbstractVideoThread::checkOpen;

    // The base's run-state flags and counters.
    std::atomic<bool>& stopFlag() { return stopped; }
    std::atomic<bool>& openFlag() { return isOk; }
    std::atomic<bool>& pauseFlag() { return isPause; }
    std::atomic<bool>& snapFlag() { return isSnap; }
    std::atomic<bool>& openedFlag() { return opened; }
    // A flag set by hand above is seen by a waiting loop once it is woken,
    // as the thread's own setters do.
    void wakeLoop() { loopWake.notify(); }
    std::atomic<bool>& snapPreviewFlag() { return snapPreview; }
    std::atomic<bool>& renderRestartFlag() { return renderRestart; }
    std::atomic<bool>& keyFrameSeenFlag() { return keyFrameSeen; }
    std::atomic<bool>& readTimeoutFlag() { return readTimedOut; }
    std::atomic<int>& openFailureCount() { return openFailures; }
    QString savePathOf(int type) const { return getSavePath(type); }
    bool saveAudioOf(int type) const { return getSaveAudio(type); }
    QElapsedTimer* fileTimerOf(int type) { return getFileTimer(type); }
    QDateTime lastDataTime() const { return lastTime; }
    int sampleRateValue() const { return sampleRate; }
    int channelCountValue() const { return channelCount; }
    int errorCountValue() const { return errorCount; }

    // Turns the loop made, and how many of them saw each flag set.
    std::atomic<long> turns{0};
    std::atomic<long> pausedTurns{0};
    std::atomic<long> snapTurns{0};
    std::atomic<long> recordingTurns{0};
    std::atomic<long> referencedTurns{0};
    // Calls of setGeometry().
    std::atomic<int> geometryCalls{0};

    void setGeometry() override { ++geometryCalls; }
    // The base's play, counting the runs it starts.
    void play() override;

    // Blocks until every run started by play() has returned, then joins.
    void waitForRunEnd();
    // Blocks until the loop has made at least `count` turns in all.
    void waitForTurns(long count);

protected:
    void run() override;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    long runsStarted_ = 0;
    long runsEnded_ = 0;
};

}  // namespace meltra_test
