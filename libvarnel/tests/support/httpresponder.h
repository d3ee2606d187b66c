#ifndef HTTPRESPONDER_H
#define HTTPRESPONDER_H

// A one-answer HTTP/1.1 server on 127.0.0.1 for the helper tests: every
// request gets the configured status and body, then the connection closes.
// In silent mode it accepts and reads but never answers.

#include <QByteArray>
#include <QTcpServer>

namespace helpertest {

class HttpResponder
{
public:
    HttpResponder();

    bool listen();
    quint16 port() const { return server.serverPort(); }
    QString url(const QString &path = QStringLiteral("/")) const;

    void setBody(const QByteArray &body) { replyBody = body; }
    void setSilent(bool silent) { silentMode = silent; }
    int requestCount() const { return requests; }

private:
    void serve(QTcpSocket *socket);

    QTcpServer server;
    QByteArray replyBody;
    bool silentMode = false;
    int requests = 0;
};

}  // namespace helpertest

#endif  // HTTPRESPONDER_H
