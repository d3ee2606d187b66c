#ifndef DISKSPACEMONITOR_H
#define DISKSPACEMONITOR_H

// Warns before the volume of the record folder runs full while the client
// writes video of its own there (a live cell recording by hand, a played-back
// video being saved, a record download): every 30 s, and 1 s after the last
// of any prompt requests, it measures the free space and emits
// sig_diskNoSpaceLeft below 1024 MiB. Nothing is measured while nothing is
// written. Scheduled recording keeps its own disk rotation.
//
// The slots and both timers run on the monitor's own thread; request a
// prompt check by emitting sig_diskSpaceDetect (queued to that thread).

#include <QObject>
#include <QSharedPointer>
#include <QThread>

#include <atomic>

#include "utils/timerclock.h"

class DiskSpaceMonitor : public QObject
{
    Q_OBJECT

public:
    static constexpr int CheckIntervalMs = 30000;
    static constexpr int DetectDelayMs = 1000;
    static constexpr quint32 ThresholdMB = 1024;

    static DiskSpaceMonitor *Instance();

    DiskSpaceMonitor();
    ~DiskSpaceMonitor() override;

    void start();
    void stop();

    // Free-space measurements made so far (tests).
    int freeSpaceQueries() const { return queries.load(); }
    // Checks run so far, measured or not (tests).
    int checksRun() const { return checks.load(); }
    // The clock the timers of the next start run on (the system's unless
    // set; tests drive their own). It must outlive the next stop.
    void setClock(TimerClock *value) { clock = value ? value : TimerClock::system(); }

signals:
    void sig_diskNoSpaceLeft();
    void sig_diskSpaceDetect();

public slots:
    void onStarted();
    void onFinished();
    void onTimeout();
    void onDiskSpaceDetect();

private:
    static bool liveRecording();

    QThread thread;
    QSharedPointer<ClockTimer> checkTimer;
    QSharedPointer<ClockTimer> detectTimer;
    std::atomic<int> queries{0};
    std::atomic<int> checks{0};
    TimerClock *clock = TimerClock::system();
};

#endif  // DISKSPACEMONITOR_H
