#ifndef FAKE_OSTREL_CLIENT_CLIENTRECORD_H
#define FAKE_OSTREL_CLIENT_CLIENTRECORD_H

// The files through which a test drives the fake client and reads what it
// saw. Both lie in the application folder, beside the fake (which sits there
// as "Ostrel"), so every start the watchdog makes finds them.
//
// Control file: one line per start (start n takes line n, the last line is
// taken again for later starts), of actions done in order once the client is
// connected to the server named in argv[1]:
//   loggedin       send "LOGGED_IN" on a short connection
//   skip           send "SKIP:" and the token from the environment
//   skip=<hex>     send "SKIP:<hex>"
//   exit=<code>    exit with this code
//   signal=<n>     die by signal n
//   ignoreterm     ignore SIGTERM (else SIGTERM ends the client with 0)
//   noconnect      do not connect to the server
// Without exit= or signal= the client waits until a signal ends it.
//
// Record file: one event per line, "<pid> <kind> <hex of the data>":
//   start      the arguments, joined by "\n"
//   token      the skip-login token variable (absent: kind no-token)
//   connected, disconnected   the main connection
//   received   bytes read from the main connection
//   answer     "<request>\n<everything the short connection received>"
//   sigterm, exit (data: the code), signal (data: the number)

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace FakeOstrelClient {

QString controlPath(const QString &appDir);
QString recordPath(const QString &appDir);

struct Event
{
    qint64 pid = 0;
    QString kind;
    QByteArray data;
};

struct Start
{
    qint64 pid = 0;
    QStringList args;
    bool hasToken = false;
    QByteArray token;
};

// ---- test side ----

// Copies the fake program to appDir/Ostrel; false on failure.
bool install(const QString &fakeProgram, const QString &appDir);
bool writeControl(const QString &appDir, const QStringList &runs);
QList<Event> events(const QString &appDir);
// The starts whose token line is written too.
QList<Start> starts(const QString &appDir);
// The events of one kind, of one process or (pid 0) of all.
QList<Event> eventsOf(const QString &appDir, const QString &kind, qint64 pid = 0);
// All bytes the main connection of the process received, in order.
QByteArray received(const QString &appDir, qint64 pid);
// The answers to `request` ("SKIP", "LOGGED_IN") in order.
QList<QByteArray> answers(const QString &appDir, qint64 pid, const QByteArray &request);

// ---- client side ----

// Appends one event line in a single write, so starts never interleave.
void append(const QString &appDir, const QString &kind, const QByteArray &data = QByteArray());
// The control line of the start that is about to be recorded.
QString controlLineForNextStart(const QString &appDir);

}  // namespace FakeOstrelClient

#endif  // FAKE_OSTREL_CLIENT_CLIENTRECORD_H
