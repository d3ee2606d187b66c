#ifndef WATCHDOGLINK_H
#define WATCHDOGLINK_H

// The client's end of the watchdog's main connection. It only reads: a read
// holding the show command brings the window back once, however many show
// commands it holds; anything else is dropped. Losing the connection, or
// never getting it, is announced 500 ms later on AppEvent::sig_exitProgram2,
// which nothing receives: the client runs on without the watchdog. One
// connection attempt, no retry, and nothing is ever written.

#include <QObject>
#include <QSharedPointer>
#include <QString>

class QLocalSocket;
class QWidget;

class WatchdogLink : public QObject
{
public:
    static constexpr int kNoticeDelayMs = 500;

    // Parented to `window`; connects to `serverName` at once.
    WatchdogLink(QWidget *window, const QString &serverName);

    QSharedPointer<QLocalSocket> socket() const { return link; }

private:
    void onReadyRead();

    QWidget *window;
    QSharedPointer<QLocalSocket> link;
};

// Brings the window to the front in the size it had: minimised first unless
// it already is, then shown maximised or normal as it was.
void bringWindowBack(QWidget *window);

#endif  // WATCHDOGLINK_H
