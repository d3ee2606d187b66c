#include "ostreltray.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QLocalServer>
#include <QMenu>
#include <QProcessEnvironment>
#include <QTimer>
#include <QUuid>

#include "appinit.h"
#include "clientchannel.h"
#include "clientcontract.h"
#include "controlmessage.h"
#include "exitpolicy.h"
#include "helper/quihelper.h"
#include "tarvlog/logger.h"
#include "traylog.h"

namespace {

SupervisionOptions withDefaults(SupervisionOptions options)
{
    if (options.clientProgram.isEmpty()) {
        // An absolute path: Linux does not look for programs beside the caller.
        options.clientProgram = QUIHelper::appPath() + QLatin1Char('/') + QLatin1String(ClientContract::kClientProgramName);
    }
    return options;
}

}  // namespace

OstrelTray::OstrelTray(QWidget *parent) : OstrelTray(SupervisionOptions(), parent)
{
}

OstrelTray::OstrelTray(const SupervisionOptions &options, QWidget *parent)
    : QDialog(parent), m_options(withDefaults(options)), m_backoff(options.backoff)
{
    m_process = QSharedPointer<QProcess>(new QProcess);
    m_server = QSharedPointer<QLocalServer>(new QLocalServer(this));
    // Only this user may open the socket; ClientChannel checks every peer too.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);

    m_restartTimer = new QTimer(this);
    m_restartTimer->setObjectName(QStringLiteral("restartTimer"));
    m_restartTimer->setSingleShot(true);
    connect(m_restartTimer, &QTimer::timeout, this, [this] { onStarted(m_pendingSkipLogin); });

    m_killTimer = new QTimer(this);
    m_killTimer->setObjectName(QStringLiteral("killTimer"));
    m_killTimer->setSingleShot(true);
    connect(m_killTimer, &QTimer::timeout, this, [this] {
        if (m_process && m_process->state() != QProcess::NotRunning) {
            LOG_CWARNING(kTrayLogCategory) << "(tray)" << "client still running after" << m_options.clientEndGraceMs
                                           << "ms, killed";
            m_process->kill();
        }
    });

    createActions();
    createTrayIcon();
    initOthers();
}

OstrelTray::~OstrelTray()
{
    // Drop our reference before the process object goes: its destructor kills
    // a client that still runs and waits for it, and nothing may start the
    // client again meanwhile.
    QSharedPointer<QProcess> process = m_process;
    m_process.clear();
    if (process) {
        disconnect(process.data(), nullptr, this, nullptr);
    }
    process.reset();
}

void OstrelTray::createActions()
{
    m_testCrashAction = new QAction(tr("Test Crash"), this);
    connect(m_testCrashAction, &QAction::triggered, this, &OstrelTray::onTestCrash);
    m_quitAction = new QAction(tr("Quit"), this);
    connect(m_quitAction, &QAction::triggered, this, &OstrelTray::onQuitClicked);
}

void OstrelTray::createTrayIcon()
{
    m_menu = new QMenu(this);
    if (AppInit::Instance()->settings().testCrash != 0) {
        m_menu->addAction(m_testCrashAction);
    }
    m_menu->addAction(m_quitAction);

    m_trayIcon = new QSystemTrayIcon(this);
    m_trayIcon->setContextMenu(m_menu);
    m_trayIcon->setIcon(QIcon(QStringLiteral(":/image/ostreltray.svg")));
    m_trayIcon->setToolTip(QStringLiteral("Ostrel"));
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, &OstrelTray::onShowSubWidget);
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // Supervision goes on without it; the client and its exit codes still
        // drive the watchdog.
        LOG_CWARNING(kTrayLogCategory) << "(tray)" << "no system tray available for the icon";
    }
    m_trayIcon->setVisible(true);
}

void OstrelTray::initOthers()
{
    m_serverName = QUuid::createUuid().toString();

    m_channel = new ClientChannel(
        m_server.data(),
        [this](const ControlMessage &message, pid_t peerPid) { return answerControl(message, peerPid); }, this);

    connect(m_process.data(), QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &OstrelTray::onProcFinished, Qt::UniqueConnection);
    connect(m_process.data(), &QProcess::started, this, [this] { m_clientUptime.start(); });
    connect(m_process.data(), &QProcess::errorOccurred, this, &OstrelTray::onProcError);

    if (m_server->listen(m_serverName)) {
        QTimer::singleShot(0, this, [this] { onStarted(false); });
    } else {
        LOG_CWARNING(kTrayLogCategory) << "(tray)" << "listen failed:" << m_server->errorString();
        QUIHelper::showMessageBoxWarning(tr("Alert"), tr("Start Local Server Fail!"), 0, true);
    }
}

void OstrelTray::onStarted(bool skipLogin)
{
    if (!m_process || m_ending) {
        return;
    }
    if (m_process->state() != QProcess::NotRunning) {
        // A new token now would take the running client's away.
        LOG_CWARNING(kTrayLogCategory) << "(tray)" << "client still running, not started again";
        return;
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString tokenVariable = QLatin1String(ClientContract::kSkipLoginTokenVariable);
    environment.remove(tokenVariable);
    if (skipLogin) {
        environment.insert(tokenVariable, QString::fromLatin1(m_skipLogin.issue()));
    } else {
        m_skipLogin.clear();
    }
    m_clientLoggedIn = false;
    m_process->setProcessEnvironment(environment);
    // Its output goes where ours goes instead of piling up unread in memory.
    m_process->setProcessChannelMode(QProcess::ForwardedChannels);

    const QString skip = skipLogin ? QStringLiteral("1") : QStringLiteral("0");
    LOG_CINFO(kTrayLogCategory) << "(tray)" << "start client, skip login" << skip;
    m_process->start(m_options.clientProgram, QStringList{m_serverName, skip}, QIODevice::ReadWrite);
}

void OstrelTray::onProcFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    const ExitAction action = exitActionFor(exitCode, exitStatus);
    const bool skipLogin = nextStartSkipsLogin(action, m_clientLoggedIn);
    const qint64 uptime = m_clientUptime.isValid() ? m_clientUptime.elapsed() : 0;
    m_clientUptime.invalidate();
    m_skipLogin.clear();
    if (m_ending) {
        m_killTimer->stop();
        LOG_CINFO(kTrayLogCategory) << "(tray)" << "client ended"
                                    << (exitStatus == QProcess::CrashExit ? "by a crash" : "normally") << "with"
                                    << exitCode << "on stop signal, exit";
        QCoreApplication::exit(0);
        return;
    }

    switch (action) {
    case ExitAction::RestartAfterCrash:
        LOG_CWARNING(kTrayLogCategory) << "(tray)" << "CrashExit to restart " << exitCode;
        scheduleStart(skipLogin, m_backoff.nextDelayMs(uptime));
        break;
    case ExitAction::RestartAfterLogout:
        LOG_CINFO(kTrayLogCategory) << "(tray)" << "NormalExit to restart";
        scheduleStart(skipLogin, 0);
        break;
    case ExitAction::SwitchLanguage:
        LOG_CINFO(kTrayLogCategory) << "(tray)" << "NormalExit to switch language";
        QMetaObject::invokeMethod(AppInit::Instance(), "switchLanguage", Qt::AutoConnection);
        scheduleStart(skipLogin, 0);
        break;
    case ExitAction::Quit:
        LOG_CINFO(kTrayLogCategory) << "(tray)" << "NormalExit to exit";
        QCoreApplication::exit(0);
        break;
    }
}

void OstrelTray::scheduleStart(bool skipLogin, int delayMs)
{
    if (delayMs <= 0) {
        onStarted(skipLogin);
        return;
    }
    LOG_CINFO(kTrayLogCategory) << "(tray)" << "restart in" << delayMs << "ms";
    m_pendingSkipLogin = skipLogin;
    m_restartTimer->start(delayMs);
}

void OstrelTray::onProcError(QProcess::ProcessError error)
{
    // Without a start there is no finished report, so nothing restarts.
    if (error == QProcess::FailedToStart) {
        LOG_CWARNING(kTrayLogCategory) << "(tray)" << "client did not start:" << m_process->errorString();
    }
}

void OstrelTray::onQuitClicked()
{
    if (!m_process) {
        return;
    }
    m_process->terminate();  // SIGTERM: the client quits in order
    close();                 // the last window: the event loop ends
}

void OstrelTray::endOnSignal(int signalNumber)
{
    if (m_ending) {
        LOG_CINFO(kTrayLogCategory) << "(tray)" << "signal" << signalNumber << "while the client ends";
        return;
    }
    m_ending = true;
    m_restartTimer->stop();
    if (!m_process || m_process->state() == QProcess::NotRunning) {
        LOG_CINFO(kTrayLogCategory) << "(tray)" << "signal" << signalNumber << "with no client running, exit";
        QCoreApplication::exit(0);
        return;
    }
    LOG_CINFO(kTrayLogCategory) << "(tray)" << "signal" << signalNumber << "ends the client" << m_process->processId();
    m_process->terminate();  // SIGTERM: the client quits in order
    m_killTimer->start(m_options.clientEndGraceMs);
}

void OstrelTray::onTestCrash()
{
    m_channel->send(QByteArray(ClientContract::kTestCrashCommand));
}

void OstrelTray::onShowSubWidget(QSystemTrayIcon::ActivationReason reason)
{
    if (reason != QSystemTrayIcon::Context) {
        m_channel->send(QByteArray(ClientContract::kShowCommand));
    }
}

QByteArray OstrelTray::answerControl(const ControlMessage &message, pid_t peerPid)
{
    const bool fromClient = m_process && m_process->state() != QProcess::NotRunning &&
                            m_process->processId() == static_cast<qint64>(peerPid);
    if (message.kind == ControlMessage::LoggedIn) {
        if (fromClient) {
            m_clientLoggedIn = true;
            LOG_CINFO(kTrayLogCategory) << "(tray)" << "client logged in";
        } else {
            LOG_CWARNING(kTrayLogCategory) << "(tray)" << "ignored a login notice of process" << peerPid;
        }
        return QByteArray();
    }
    if (fromClient && m_skipLogin.spend(message.token)) {
        LOG_CINFO(kTrayLogCategory) << "(tray)" << "skip login confirmed";
        return QByteArray(ClientContract::kSkipAccepted);
    }
    LOG_CWARNING(kTrayLogCategory) << "(tray)" << "skip login refused for process" << peerPid;
    return QByteArray(ClientContract::kSkipRefused);
}

void OstrelTray::changeEvent(QEvent *event)
{
    if (m_testCrashAction && m_quitAction) {
        m_testCrashAction->setText(tr("Test Crash"));
        m_quitAction->setText(tr("Quit"));
    }
    QDialog::changeEvent(event);
}
