/*
 * Answers HTTP requests on the loopback address with one configurable body: listen opens the port,
 * the constructor's handler passes each connection to serve, and serve replies and closes.
 */
#include "httpresponder.h"

#include <QTcpSocket>

namespace helpertest {

HttpResponder::HttpResponder()
{
    QObject::connect(&server, &QTcpServer::newConnection, [this] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            serve(socket);
        }
    });
}

bool HttpResponder::listen()
{
    // Port 0 lets the system pick a free one, so call this before url.
    return server.listen(QHostAddress::LocalHost, 0);
}

QString HttpResponder::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

void HttpResponder::serve(QTcpSocket *socket)
{
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    auto *received = new QByteArray;
    QObject::connect(socket, &QObject::destroyed, [received] { delete received; });
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
        received->append(socket->readAll());
        // A request may arrive in pieces, so nothing is sent until the blank line ending the
        // header is in. In silent mode the connection stays open unanswered.
        if (!received->contains("\r\n\r\n") || silentMode) {
            return;
        }
        ++requests;
        QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n";
        reply += "Content-Length: " + QByteArray::number(replyBody.size()) + "\r\n\r\n";
        reply += replyBody;
        socket->write(reply);
        socket->disconnectFromHost();
    });
}

}  // namespace helpertest
