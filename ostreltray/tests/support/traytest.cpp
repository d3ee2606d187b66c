#include "support/traytest.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include <csignal>

#include <grp.h>
#include <unistd.h>

#include "clientrecord.h"
#include "testsupport/wait_qt.h"

namespace traytest {

QString daemonProgram()
{
    return QStringLiteral(OSTREL_DAEMON_PROGRAM);
}

QString fakeClientProgram()
{
    return QStringLiteral(FAKE_OSTREL_CLIENT_PROGRAM);
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeSetupIni(const QString &appDir, const QByteArray &content)
{
    static int generation = 0;
    const QString path = appDir + QStringLiteral("/config/setup.ini");
    if (!writeFile(path, content)) {
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) {
        return false;
    }
    const QDateTime stamp = QDateTime::currentDateTime().addSecs(10 * ++generation);
    return file.setFileTime(stamp, QFileDevice::FileModificationTime);
}

bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    return ostrel::testsupport::waitUntilPumping(condition, timeoutMs);
}

int execLoop(const std::function<void()> &step, int timeoutMs)
{
    QTimer stepper;
    QObject::connect(&stepper, &QTimer::timeout, step);
    stepper.start(5);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(kLoopTimedOut); });
    guard.start(timeoutMs);
    return QCoreApplication::exec();
}

void clearPendingQuit()
{
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

bool processAlive(pid_t pid)
{
    return pid > 0 && ::kill(pid, 0) == 0;
}

bool isBracedUuid(const QString &text)
{
    static const QRegularExpression uuid(
        QStringLiteral("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$"));
    return uuid.match(text).hasMatch();
}

AppFolder::AppFolder()
{
    m_valid = m_root.isValid() && QDir().mkpath(app()) &&
              FakeOstrelClient::install(fakeClientProgram(), app());
}

bool AppFolder::control(const QStringList &runs) const
{
    return FakeOstrelClient::writeControl(app(), runs);
}

void ProcessAsUser::setupChildProcess()
{
    // Between fork and exec: system calls only.
    if (::setgroups(0, nullptr) != 0 || ::setgid(m_uid) != 0 || ::setuid(m_uid) != 0) {
        ::_exit(126);
    }
}

}  // namespace traytest
