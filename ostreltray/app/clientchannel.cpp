#include "clientchannel.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

#include "clientcontract.h"
#include "peercredentials.h"
#include "tarvlog/logger.h"
#include "traylog.h"

ClientChannel::ClientChannel(QLocalServer *server, ControlHandler handler, QObject *parent)
    : QObject(parent), m_server(server), m_handler(std::move(handler))
{
    // Direct, so each connection is taken inside the server's notification.
    connect(m_server, &QLocalServer::newConnection, this, &ClientChannel::acceptPending, Qt::DirectConnection);
}

void ClientChannel::send(const QByteArray &command)
{
    if (!m_current) {
        return;
    }
    m_current->write(command);
    m_current->flush();
}

void ClientChannel::acceptPending()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        accept(socket);
    }
}

void ClientChannel::accept(QLocalSocket *socket)
{
    const PeerCredentials credentials = PeerCredentials::of(socket->socketDescriptor());
    if (!credentials.valid || credentials.uid != ::geteuid()) {
        LOG_CWARNING(kTrayLogCategory) << "(tray)" << "refused a connection of user"
                                       << (credentials.valid ? QString::number(credentials.uid) : QStringLiteral("?"));
        socket->abort();
        socket->deleteLater();
        return;
    }

    Peer peer;
    peer.pid = credentials.pid;
    peer.previous = m_current.data();
    m_peers.insert(socket, peer);
    m_current = socket;

    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QObject::destroyed, this, [this, socket] { forget(socket); });

    // A control connection usually wrote its message before we got here; a
    // look without waiting hands it on before anything is sent to it.
    socket->waitForReadyRead(0);
}

void ClientChannel::readFrom(QLocalSocket *socket)
{
    auto it = m_peers.find(socket);
    if (it == m_peers.end()) {
        return;
    }
    if (it->state != Peer::Undecided) {
        socket->readAll();  // nothing the client sends on its main connection means anything
        return;
    }
    // Never more than one byte past the limit: enough to tell it was exceeded.
    const qint64 room = ClientContract::kMaxControlBytes + 1 - it->received.size();
    it->received += socket->read(room);
    const ControlMessage message = ControlMessage::parse(it->received);
    switch (message.kind) {
    case ControlMessage::Incomplete:
        return;
    case ControlMessage::NotControl:
        it->state = Peer::Ignored;
        it->received.clear();
        socket->readAll();
        return;
    case ControlMessage::SkipRequest:
    case ControlMessage::LoggedIn:
        handleControl(socket, message);
        return;
    }
}

void ClientChannel::handleControl(QLocalSocket *socket, const ControlMessage &message)
{
    Peer &peer = m_peers[socket];
    peer.state = Peer::Control;
    peer.received.clear();
    if (m_current == socket) {
        // Back to the latest connection before it that is no control one.
        QLocalSocket *previous = peer.previous;
        while (previous && m_peers.value(previous).state == Peer::Control) {
            previous = m_peers.value(previous).previous;
        }
        m_current = previous;
    }
    const QByteArray answer = m_handler ? m_handler(message, peer.pid) : QByteArray();
    if (!answer.isEmpty()) {
        socket->write(answer);
        socket->flush();
    }
    // Closes once the answer is out; the socket is deleted when disconnected.
    socket->disconnectFromServer();
    if (socket->state() == QLocalSocket::UnconnectedState) {
        socket->deleteLater();
    }
}

void ClientChannel::forget(QLocalSocket *socket)
{
    // Whoever came after it now comes after the one it came after.
    const Peer gone = m_peers.take(socket);
    for (Peer &peer : m_peers) {
        if (peer.previous == socket) {
            peer.previous = gone.previous;
        }
    }
}
