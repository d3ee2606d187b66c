// A stand-in for the desktop client under the watchdog: connects to the
// watchdog's socket, records what it gets and does what the control file
// says (see clientrecord.h).
#include <QCoreApplication>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "clientcontract.h"
#include "clientrecord.h"

namespace {

int g_termPipe[2] = {-1, -1};

void onTerm(int)
{
    const char byte = 1;
    ssize_t written = ::write(g_termPipe[1], &byte, 1);
    (void)written;
}

// One control message on its own connection; everything the watchdog sends
// back until it closes is the answer.
QByteArray sendControl(const QString &serverName, const QByteArray &message)
{
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(10000)) {
        return QByteArrayLiteral("<no connection>");
    }
    socket.write(message);
    socket.flush();
    QByteArray answer;
    while (socket.state() == QLocalSocket::ConnectedState && socket.waitForReadyRead(10000)) {
        answer += socket.readAll();
    }
    answer += socket.readAll();
    return answer;
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString dir = QCoreApplication::applicationDirPath();
    const QStringList actions = FakeOstrelClient::controlLineForNextStart(dir).split(QLatin1Char(' '), Qt::SkipEmptyParts);

    const QStringList args = QCoreApplication::arguments().mid(1);
    FakeOstrelClient::append(dir, QStringLiteral("start"), args.join(QLatin1Char('\n')).toUtf8());
    const char *tokenVariable = ClientContract::kSkipLoginTokenVariable;
    if (qEnvironmentVariableIsSet(tokenVariable)) {
        FakeOstrelClient::append(dir, QStringLiteral("token"), qgetenv(tokenVariable));
    } else {
        FakeOstrelClient::append(dir, QStringLiteral("no-token"));
    }

    if (actions.contains(QStringLiteral("ignoreterm"))) {
        std::signal(SIGTERM, SIG_IGN);
    } else if (::pipe2(g_termPipe, O_CLOEXEC) == 0) {
        auto *notifier = new QSocketNotifier(g_termPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [dir] {
            FakeOstrelClient::append(dir, QStringLiteral("sigterm"));
            QCoreApplication::exit(0);
        });
        std::signal(SIGTERM, onTerm);
    }

    const QString serverName = args.value(0);
    QLocalSocket main;
    QObject::connect(&main, &QLocalSocket::readyRead, &app,
                     [&main, dir] { FakeOstrelClient::append(dir, QStringLiteral("received"), main.readAll()); });
    QObject::connect(&main, &QLocalSocket::disconnected, &app,
                     [dir] { FakeOstrelClient::append(dir, QStringLiteral("disconnected")); });

    if (!actions.contains(QStringLiteral("noconnect"))) {
        main.connectToServer(serverName);
        if (main.waitForConnected(10000)) {
            FakeOstrelClient::append(dir, QStringLiteral("connected"));
        }
    }

    for (const QString &action : actions) {
        const QString name = action.section(QLatin1Char('='), 0, 0);
        const QString value = action.section(QLatin1Char('='), 1);
        if (name == QLatin1String("loggedin")) {
            const QByteArray message(ClientContract::kLoggedIn);
            FakeOstrelClient::append(dir, QStringLiteral("answer"), message + '\n' + sendControl(serverName, message));
        } else if (name == QLatin1String("skip")) {
            const QByteArray token = action.contains(QLatin1Char('=')) ? value.toLatin1() : qgetenv(tokenVariable);
            const QByteArray message = QByteArray(ClientContract::kSkipRequestPrefix) + token;
            FakeOstrelClient::append(dir, QStringLiteral("answer"), QByteArrayLiteral("SKIP\n") + sendControl(serverName, message));
        } else if (name == QLatin1String("exit")) {
            FakeOstrelClient::append(dir, QStringLiteral("exit"), value.toLatin1());
            return value.toInt();
        } else if (name == QLatin1String("signal")) {
            FakeOstrelClient::append(dir, QStringLiteral("signal"), value.toLatin1());
            // A plain death by the signal: no sanitizer report, no core file.
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            std::signal(value.toInt(), SIG_DFL);
            std::raise(value.toInt());
        }
    }
    return app.exec();
}
