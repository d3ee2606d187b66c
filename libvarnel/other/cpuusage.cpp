#include "cpuusage.h"

#include <QtGlobal>

#include <cerrno>
#include <cstdio>

#include <time.h>
#include <unistd.h>

#include "helper/sharedinstance.h"

namespace {

bool readNanoseconds(clockid_t clock, quint64 &value)
{
    timespec ts {};
    if (::clock_gettime(clock, &ts) != 0) {
        return false;
    }
    value = static_cast<quint64>(ts.tv_sec) * 1000000000ull + static_cast<quint64>(ts.tv_nsec);
    return true;
}

// Sums of the first "cpu" line of /proc/stat in clock ticks: total (user to
// steal; guest time is already inside user) and idle (idle plus I/O wait).
bool readSystemTimes(quint64 &total, quint64 &idle)
{
    FILE *file = std::fopen("/proc/stat", "re");
    if (!file) {
        return false;
    }
    unsigned long long user = 0, nice = 0, system = 0, idleTime = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
    const int fields = std::fscanf(file, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &user, &nice, &system,
                                   &idleTime, &iowait, &irq, &softirq, &steal);
    const int readErrno = errno;
    std::fclose(file);
    if (fields < 4) {
        errno = fields < 0 ? readErrno : EINVAL;
        return false;
    }
    total = user + nice + system + idleTime + iowait + irq + softirq + steal;
    idle = idleTime + iowait;
    return true;
}

}  // namespace

CpuUsage::CpuUsage(QObject *parent)
    : QObject(parent), processorCount(getCpuConut())
{
}

CpuUsage::~CpuUsage() = default;

CpuUsage *CpuUsage::Instance()
{
    return varnel::SharedInstance<CpuUsage>::get();
}

bool CpuUsage::start(int interval)
{
    // One connection however often start is called: a second one would take a
    // second sample in the same tick and report it as a share of nothing.
    connect(&timer, &QTimer::timeout, this, &CpuUsage::handleTimerTimeout, Qt::UniqueConnection);
    timer.start(interval);
    return true;
}

void CpuUsage::stop()
{
    timer.stop();
}

void CpuUsage::handleTimerTimeout()
{
    const double sysCpu = getSystemCpuUsage(lastSysTotal, lastSysIdle);
    const double procCpu = getProcessCpuUsage(lastWallTime, lastProcTime);
    emit sig_reportCpuUsage(sysCpu, procCpu);
}

double CpuUsage::getSystemCpuUsage(quint64 &lastTotal, quint64 &lastIdle)
{
    quint64 total = 0;
    quint64 idle = 0;
    if (!readSystemTimes(total, idle)) {
        qCritical("GetSystemTimes %d", errno);
        return 0;
    }
    if (lastTotal == 0 || lastIdle == 0) {
        lastTotal = total;
        lastIdle = idle;
        return 0;
    }
    const quint64 deltaTotal = total - lastTotal;
    const quint64 deltaIdle = idle - lastIdle;
    lastTotal = total;
    lastIdle = idle;
    if (deltaTotal == 0 || deltaIdle > deltaTotal) {
        return 0;
    }
    return static_cast<double>(deltaTotal - deltaIdle) / static_cast<double>(deltaTotal);
}

double CpuUsage::getProcessCpuUsage(quint64 &lastWall, quint64 &lastProc)
{
    quint64 wall = 0;
    quint64 proc = 0;
    if (!readNanoseconds(CLOCK_MONOTONIC, wall) || !readNanoseconds(CLOCK_PROCESS_CPUTIME_ID, proc)) {
        qCritical("GetProcessTimes %d", errno);
        return 0;
    }
    if (lastProc == 0 || lastWall == 0) {
        lastProc = proc;
        lastWall = wall;
        return 0;
    }
    const quint64 deltaWall = wall - lastWall;
    if (deltaWall == 0) {
        return 0;
    }
    const quint64 previousProc = lastProc;
    lastProc = proc;
    lastWall = wall;
    return static_cast<double>(proc - previousProc) / static_cast<double>(deltaWall) / processorCount;
}

quint32 CpuUsage::getCpuConut()
{
    const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<quint32>(count) : 1u;
}
