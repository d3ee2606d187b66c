#include "agentlaunch.h"

#include <openssl/rand.h>
#include <unistd.h>

#include <QThread>

#include <algorithm>
#include <chrono>
#include <climits>

#include "ostrel/pidfile.h"
#include "ostrel/procinfo.h"
#include "ostrel/tcplisteners.h"

namespace agentlaunch {

QString programPath(const QString &appDir)
{
    return QStringLiteral("%1/%2").arg(appDir, QStringLiteral("pellwin"));
}

QStringList arguments(const QString &appDir)
{
    return {QStringLiteral("-c"), QStringLiteral("%1/config/service.json").arg(appDir)};
}

QByteArray newToken()
{
    unsigned char bytes[32];
    if (RAND_bytes(bytes, int(sizeof bytes)) != 1) {
        return {};
    }
    return QByteArray(reinterpret_cast<const char *>(bytes), int(sizeof bytes)).toHex();
}

QString pidFilePath()
{
    const std::string folder = ostrel::proc::pidFileFolder();
    return folder.empty() ? QString() : QString::fromStdString(folder) + QStringLiteral("/pellwin.pid");
}

void endLeftOver(const QString &appDir, int waitMs)
{
    const QString path = pidFilePath();
    if (path.isEmpty()) {
        return;
    }
    if (const auto pid = ostrel::proc::readPidFile(path.toStdString())) {
        if (ostrel::proc::runsProgramOf(*pid, programPath(appDir).toStdString(), ::getuid())) {
            ostrel::proc::killAndWait(*pid, std::chrono::milliseconds(waitMs));
        }
    }
    ostrel::proc::removePidFile(path.toStdString());
}

bool writePidFile(qint64 pid)
{
    const QString path = pidFilePath();
    return !path.isEmpty() && ostrel::proc::writePidFile(path.toStdString(), pid_t(pid));
}

void removePidFile()
{
    const QString path = pidFilePath();
    if (!path.isEmpty()) {
        ostrel::proc::removePidFile(path.toStdString());
    }
}

bool waitForListener(qint64 pid, quint16 port, int limitMs, int stepMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        if (ostrel::proc::isListenerOf(pid_t(pid), port)) {
            return true;
        }
        // An ended process (a zombie included) has no program left.
        if (!ostrel::proc::programOf(pid_t(pid)) || std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        QThread::msleep(ulong(stepMs));
    }
}

int timerIntervalMs(qint64 secondsLeft)
{
    if (secondsLeft <= 0) {
        return 0;
    }
    return secondsLeft > INT_MAX / 1000 ? INT_MAX : int(secondsLeft * 1000);
}

int refreshRetryMs(int failures, qint64 secondsLeft)
{
    qint64 wait = 10000;
    for (int i = 1; i < failures && wait < 300000; ++i) {
        wait *= 2;
    }
    wait = std::min<qint64>(wait, 300000);
    return std::min(int(wait), timerIntervalMs(secondsLeft) > 0 ? timerIntervalMs(secondsLeft) : int(wait));
}

bool loginTooOld(const QString &lastLoginTime, const QDateTime &now)
{
    const QDateTime last = QDateTime::fromString(lastLoginTime, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return !last.isValid() || last.daysTo(now) >= 30;
}

}  // namespace agentlaunch
