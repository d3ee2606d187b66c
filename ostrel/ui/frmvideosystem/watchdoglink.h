#ifndef WATCHDOGLINK_H
#define WATCHDOGLINK_H

// The client's end of the watchdog's main connection. It only reads: a read
// holding the show command brings the window back once, however many show
// commands it holds; anything else is dropped. Losing the connection, or
// never getting it, is announced 500 ms later on AppEvent::sig_exitProgram2.
// A client that never reached its watchdog runs on without it. A connection
// that was up and is lost is tried once more when the notice goes out: a
// watchdog that only dropped it still listens; when that attempt fails too
// the watchdog is gone, and `onLost` runs so that the client does not go on
// unsupervised. Nothing is ever written.

#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <functional>

class QLocalSocket;
class QWidget;

class WatchdogLink : public QObject
{
public:
    static constexpr int kNoticeDelayMs = 500;

    // Parented to `window`; connects to `serverName` at once.
    WatchdogLink(QWidget *window, const QString &serverName, std::function<void()> onLost = {});
    // The connection going with the window is no loss to announce.
    ~WatchdogLink() override;

    QSharedPointer<QLocalSocket> socket() const { return link; }

private:
    enum class State { FirstAttempt, Up, Retrying, Gone };

    void onReadyRead();
    void onConnectionLost();
    void onAttemptFailed();

    QWidget *window;
    QString serverName;
    std::function<void()> onLost;
    QSharedPointer<QLocalSocket> link;
    State state = State::FirstAttempt;
};

// Brings the window to the front in the size it had: minimised first unless
// it already is, then shown maximised or normal as it was.
void bringWindowBack(QWidget *window);

#endif  // WATCHDOGLINK_H
