#ifndef TRAYTEST_H
#define TRAYTEST_H

// Helpers shared by the watchdog's tests: files, waiting on state, the
// programs under test and application folders with the fake client in them.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

#include <sys/types.h>

namespace traytest {

// The programs built beside the tests.
QString daemonProgram();
QString fakeClientProgram();

bool writeFile(const QString &path, const QByteArray &content);
QByteArray readFile(const QString &path);

// Writes <appDir>/config/setup.ini. Its modification time moves on with
// every call, so that Qt's settings cache never serves an older content.
bool writeSetupIni(const QString &appDir, const QByteArray &content);

// Processes events until the condition holds; false after timeoutMs.
bool waitFor(const std::function<bool()> &condition, int timeoutMs = 60000);

// Runs the application's event loop, calling `step` every few milliseconds
// until something ends the loop; kLoopTimedOut after timeoutMs.
inline constexpr int kLoopTimedOut = -99;
int execLoop(const std::function<void()> &step, int timeoutMs = 60000);

// QCoreApplication::exit() outside the loop (the watchdog's reaction to a
// plain client exit, seen while a test waits) leaves Qt's quit flag set, which
// would end the next modal box at once. A short run of the loop clears it.
void clearPendingQuit();

bool processAlive(pid_t pid);

// A braced UUID, as the watchdog names its server.
bool isBracedUuid(const QString &text);

// An application folder: a temporary folder whose "app" holds the fake
// client as "Ostrel".
class AppFolder
{
public:
    AppFolder();
    bool isValid() const { return m_valid; }
    QString root() const { return m_root.path(); }
    QString app() const { return m_root.path() + QStringLiteral("/app"); }
    QString clientProgram() const { return app() + QStringLiteral("/Ostrel"); }
    bool control(const QStringList &runs) const;

private:
    QTemporaryDir m_root;
    bool m_valid = false;
};

// A process started as the unprivileged user `uid` (only when we are root).
class ProcessAsUser : public QProcess
{
public:
    explicit ProcessAsUser(uid_t uid) : m_uid(uid) {}

protected:
    void setupChildProcess() override;

private:
    uid_t m_uid;
};

inline constexpr uid_t kNobody = 65534;

}  // namespace traytest

#endif  // TRAYTEST_H
