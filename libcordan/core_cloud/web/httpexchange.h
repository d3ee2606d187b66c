#pragma once
// HttpExchange: one HTTP/1.1 POST on a connection of its own, over TCP or
// TLS. The request line, the headers and the body leave in one write on a
// socket without Nagle's delay, so a small request is one segment and the
// peer never waits for our ACK to see its body. The reply is read until
// its length is complete (Content-Length, chunked, or the peer's close).
//
// Lives on the thread that made it and is driven by that thread's event
// loop; `finished` comes once, then the owner deletes it.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <memory>

class QAbstractSocket;

class HttpExchange : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Pending,
        Done,       // a reply with a status below 400
        HttpError,  // a reply with a status of 400 or more
        Failed,     // no usable reply: connection, TLS or framing
        Cancelled,  // abort()
    };
    using HeaderList = QList<QPair<QByteArray, QByteArray>>;

    // `headers` go after Host and before Content-Length, in order. `tls` is
    // used for https URLs.
    HttpExchange(const QUrl& url, const HeaderList& headers, const QByteArray& body, const QSslConfiguration& tls,
                 QObject* parent = nullptr);
    ~HttpExchange() override;

    // Connects and sends. A URL that is neither http nor https, or has no
    // host, fails at once (`finished` queued).
    void start();
    // Ends the exchange as Cancelled, unless it has ended already.
    void abort();

    const QUrl& url() const { return url_; }
    Outcome outcome() const { return outcome_; }
    int status() const { return status_; }
    const QByteArray& body() const { return body_; }
    // Why the exchange did not end in Done; empty when it did.
    const QString& errorText() const { return errorText_; }

    // The bytes of the request as sent: exposed for the record of what left.
    static QByteArray requestBytes(const QUrl& url, const HeaderList& headers, const QByteArray& body);

signals:
    void finished();

private:
    void onConnected();
    void onReadable();
    void onDisconnected();
    void onSocketError();
    void finish(Outcome outcome, const QString& error);
    // Done or HttpError, by the status.
    void complete();
    // Takes what the buffer holds of the reply; true once the reply is whole.
    bool parse();
    bool parseHead();
    bool parseChunked();

    QUrl url_;
    HeaderList headers_;
    QByteArray request_;
    QSslConfiguration tls_;
    std::unique_ptr<QAbstractSocket> socket_;

    Outcome outcome_ = Outcome::Pending;
    QString errorText_;
    QByteArray in_;  // received and not yet taken
    bool headDone_ = false;
    int status_ = 0;
    QString reason_;
    bool chunked_ = false;
    qint64 length_ = -1;  // -1: until the peer closes
    QByteArray body_;
};
