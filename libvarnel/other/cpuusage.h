#ifndef CPUUSAGE_H
#define CPUUSAGE_H

// Samples, at a fixed interval, how busy the machine's processors are and how
// much of them this process uses, and reports both as fractions (0.0 to 1.0).
// The first report after construction only primes the samples and is (0, 0).

#include <QObject>
#include <QTimer>

#include "varnel_global.h"

class VARNEL_EXPORT CpuUsage : public QObject
{
    Q_OBJECT

public:
    explicit CpuUsage(QObject *parent = nullptr);
    ~CpuUsage() override;

    // The process-wide instance, created on first use and deleted when the
    // application object goes. It belongs to the thread of that first call.
    static CpuUsage *Instance();

    // Starts (or restarts) sampling every interval milliseconds.
    bool start(int interval);
    void stop();

Q_SIGNALS:
    void sig_reportCpuUsage(double sysCpu, double procCpu);

private Q_SLOTS:
    void handleTimerTimeout();

private:
    // Busy share of all processors since the previous sample (/proc/stat).
    double getSystemCpuUsage(quint64 &lastTotal, quint64 &lastIdle);
    // This process's share of the machine since the previous sample.
    double getProcessCpuUsage(quint64 &lastWall, quint64 &lastProc);
    static quint32 getCpuConut();

    quint32 processorCount;
    quint64 lastWallTime = 0;   // monotonic clock, ns
    quint64 lastProcTime = 0;   // process CPU time, ns
    quint64 lastSysTotal = 0;   // all processors, clock ticks
    quint64 lastSysIdle = 0;    // idle and I/O wait, clock ticks
    QTimer timer;
};

#endif  // CPUUSAGE_H
