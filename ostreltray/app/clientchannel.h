#ifndef CLIENTCHANNEL_H
#define CLIENTCHANNEL_H

// The watchdog's side of its local socket server. The connection that came
// last is the current one and gets the tray's commands; a connection that
// turns out to carry a control message hands that place back to the one
// before it, is answered and closed. Connections of other users are closed
// at once and never count.

#include <QByteArray>
#include <QHash>
#include <QLocalSocket>
#include <QObject>
#include <QPointer>

#include <functional>

#include <sys/types.h>

#include "controlmessage.h"

class QLocalServer;

class ClientChannel : public QObject
{
    Q_OBJECT

public:
    // The answer to one control message from the process `peerPid`; empty
    // for none. Called on the GUI thread.
    using ControlHandler = std::function<QByteArray(const ControlMessage &message, pid_t peerPid)>;

    // Takes the connections of `server`, which must outlive the channel.
    ClientChannel(QLocalServer *server, ControlHandler handler, QObject *parent = nullptr);

    // One write of `command` to the current connection, flushed at once.
    // Nothing happens without a current connection.
    void send(const QByteArray &command);

    QLocalSocket *currentConnection() const { return m_current; }

private:
    struct Peer
    {
        enum State { Undecided, Ignored, Control };
        pid_t pid = 0;
        QByteArray received;
        State state = Undecided;            // Ignored: showed itself no control connection
        QLocalSocket *previous = nullptr;   // current before this one arrived; kept
                                            // valid as connections go (forget)
    };

    void acceptPending();
    void accept(QLocalSocket *socket);
    void readFrom(QLocalSocket *socket);
    void handleControl(QLocalSocket *socket, const ControlMessage &message);
    void forget(QLocalSocket *socket);

    QLocalServer *m_server;
    ControlHandler m_handler;
    QPointer<QLocalSocket> m_current;
    QHash<QLocalSocket *, Peer> m_peers;
};

#endif  // CLIENTCHANNEL_H
