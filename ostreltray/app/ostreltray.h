#ifndef OSTRELTRAY_H
#define OSTRELTRAY_H

// The watchdog's one object: a dialog that is never shown and owns the tray
// icon with its menu, the local socket server the client connects to and the
// client's process. It starts the client, restarts it by how it ended (see
// clientcontract.h), forwards tray clicks to it and ends everything on "Quit"
// or on a stop signal (see endOnSignal).

#include <QDialog>
#include <QElapsedTimer>
#include <QProcess>
#include <QSharedPointer>
#include <QSystemTrayIcon>

#include <sys/types.h>

#include "restartbackoff.h"
#include "skiplogingate.h"

class QAction;
class QLocalServer;
class QMenu;
class QTimer;
class ClientChannel;
struct ControlMessage;

struct SupervisionOptions
{
    // How long a client asked to end may take before it is killed: as long as
    // the process object waits for it when it goes.
    static constexpr int kClientEndGraceMs = 30000;

    QString clientProgram;  // empty: "Ostrel" in the application folder
    BackoffBounds backoff;
    int clientEndGraceMs = kClientEndGraceMs;
};

class OstrelTray : public QDialog
{
    Q_OBJECT

public:
    explicit OstrelTray(QWidget *parent = nullptr);
    explicit OstrelTray(const SupervisionOptions &options, QWidget *parent = nullptr);
    ~OstrelTray() override;

protected:
    void changeEvent(QEvent *event) override;

public Q_SLOTS:
    void createActions();
    void createTrayIcon();
    void initOthers();
    // Starts the client unless there is no process object or it still runs.
    void onStarted(bool skipLogin);
    void onProcFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void onQuitClicked();
    void onTestCrash();
    void onShowSubWidget(QSystemTrayIcon::ActivationReason reason);
    // A stop signal (SIGTERM, SIGINT, SIGHUP): the client is asked to end as
    // on "Quit" and killed when it has not ended within the grace; once it
    // has, the event loop ends with 0. Nothing starts the client again.
    void endOnSignal(int signalNumber);

private:
    QByteArray answerControl(const ControlMessage &message, pid_t peerPid);
    void scheduleStart(bool skipLogin, int delayMs);
    void onProcError(QProcess::ProcessError error);

    QSharedPointer<QProcess> m_process;
    QSharedPointer<QLocalServer> m_server;
    ClientChannel *m_channel = nullptr;  // holds the current connection
    QString m_serverName;
    QMenu *m_menu = nullptr;
    QAction *m_testCrashAction = nullptr;
    QAction *m_quitAction = nullptr;
    QSystemTrayIcon *m_trayIcon = nullptr;

    SupervisionOptions m_options;
    SkipLoginGate m_skipLogin;
    bool m_clientLoggedIn = false;  // the running client sent "LOGGED_IN"
    QElapsedTimer m_clientUptime;
    RestartBackoff m_backoff;
    QTimer *m_restartTimer = nullptr;
    bool m_pendingSkipLogin = false;
    bool m_ending = false;  // a stop signal came: the client goes and stays gone
    QTimer *m_killTimer = nullptr;
};

#endif  // OSTRELTRAY_H
