/*
 * Sends one POST over a fresh TCP or TLS socket and reads the reply as the socket's signals
 * arrive. start() wires those signals; once the connection is up the request is written, and each
 * readyRead adds to in_ and runs parse(), which takes the head first and then a sized or chunked
 * body. A body of unstated length ends with the peer's close. Every ending except a refused URL
 * goes through finish(), and checks for Pending keep it from running twice.
 */
#include "core_cloud/web/httpexchange.h"

#include <QMetaObject>
#include <QSslSocket>
#include <QTcpSocket>

namespace {

// A reply head longer than this is not a reply of any service we talk to.
constexpr int kMaxHead = 64 * 1024;
const QByteArray kEndOfHead = QByteArrayLiteral("\r\n\r\n");
const QByteArray kLineEnd = QByteArrayLiteral("\r\n");

int defaultPort(const QString& scheme) { return scheme == QLatin1String("https") ? 443 : 80; }

QByteArray hostHeader(const QUrl& url) {
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // An IPv6 address needs its brackets back, so that ::1 with port 8080 becomes [::1]:8080.
    if (host.contains(':')) host = '[' + host + ']';
    const int port = url.port(defaultPort(url.scheme()));
    // A default port is left out even when the URL spells it: https with 443 sends the bare host.
    if (port != defaultPort(url.scheme())) host += ':' + QByteArray::number(port);
    return host;
}

QByteArray target(const QUrl& url) {
    QByteArray path = url.path(QUrl::FullyEncoded).toLatin1();
    if (path.isEmpty()) path = "/";
    if (url.hasQuery()) path += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    return path;
}

}  // namespace

HttpExchange::HttpExchange(const QUrl& url, const HeaderList& headers, const QByteArray& body,
                           const QSslConfiguration& tls, QObject* parent)
    : QObject(parent), url_(url), headers_(headers), request_(requestBytes(url, headers, body)), tls_(tls) {}

HttpExchange::~HttpExchange() {
    if (socket_) {
        // Cut first, since abort() can emit signals that would call slots on an object being
        // destroyed.
        socket_->disconnect(this);
        socket_->abort();
    }
}

QByteArray HttpExchange::requestBytes(const QUrl& url, const HeaderList& headers, const QByteArray& body) {
    QByteArray out;
    out.reserve(256 + body.size());
    out += "POST " + target(url) + " HTTP/1.1\r\n";
    out += "Host: " + hostHeader(url) + kLineEnd;
    for (const auto& header : headers) out += header.first + ": " + header.second + kLineEnd;
    // Counts bytes, not characters, so `body` must already be encoded. `headers` must not bring a
    // Content-Length of its own.
    out += "Content-Length: " + QByteArray::number(body.size()) + kLineEnd;
    out += kLineEnd;
    out += body;
    return out;
}

void HttpExchange::start() {
    const QString scheme = url_.scheme();
    const bool tls = scheme == QLatin1String("https");
    if ((!tls && scheme != QLatin1String("http")) || url_.host().isEmpty()) {
        outcome_ = Outcome::Failed;
        errorText_ = QStringLiteral("unsupported URL");
        // Queued so that the owner is not called back from inside start(). The outcome is already
        // set, so an abort() in between does nothing and `finished` still comes once.
        QMetaObject::invokeMethod(this, &HttpExchange::finished, Qt::QueuedConnection);
        return;
    }
    const quint16 port = static_cast<quint16>(url_.port(defaultPort(scheme)));
    if (tls) {
        auto* socket = new QSslSocket;
        socket_.reset(socket);
        socket->setSslConfiguration(tls_);
        // Waits for the handshake rather than the bare connection, so the request is not written
        // before encryption is up.
        connect(socket, &QSslSocket::encrypted, this, &HttpExchange::onConnected);
    } else {
        socket_.reset(new QTcpSocket);
        connect(socket_.get(), &QAbstractSocket::connected, this, &HttpExchange::onConnected);
    }
    // Before anything is written (for TLS, before the handshake as well).
    connect(socket_.get(), &QAbstractSocket::connected, this,
            [this] { socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1); });
    connect(socket_.get(), &QIODevice::readyRead, this, &HttpExchange::onReadable);
    connect(socket_.get(), &QAbstractSocket::disconnected, this, &HttpExchange::onDisconnected);
    connect(socket_.get(), &QAbstractSocket::errorOccurred, this, &HttpExchange::onSocketError);
    if (tls)
        static_cast<QSslSocket*>(socket_.get())->connectToHostEncrypted(url_.host(), port);
    else
        socket_->connectToHost(url_.host(), port);
}

void HttpExchange::abort() {
    if (outcome_ != Outcome::Pending) return;
    finish(Outcome::Cancelled, QStringLiteral("Operation canceled"));
}

void HttpExchange::onConnected() {
    // The whole request as one block: one send, one TLS record.
    socket_->write(request_);
}

void HttpExchange::onReadable() {
    if (outcome_ != Outcome::Pending) return;
    in_ += socket_->readAll();
    // parse() also returns true when it has ended the exchange with an error. The second check
    // keeps complete() from overwriting that outcome and emitting `finished` again.
    if (parse() && outcome_ == Outcome::Pending) complete();
}

void HttpExchange::onDisconnected() {
    if (outcome_ != Outcome::Pending) return;
    // Picks up bytes that arrived with the close and were not yet read.
    in_ += socket_->readAll();
    if (parse()) {
        if (outcome_ == Outcome::Pending) complete();
        return;
    }
    // Only a reply without framing may end this way. With Content-Length 10 and 7 bytes received,
    // the close is a failure.
    if (headDone_ && !chunked_ && length_ < 0) {
        // No length given: the body is everything up to the close.
        body_ += in_;
        in_.clear();
        complete();
        return;
    }
    finish(Outcome::Failed, QStringLiteral("connection closed before the reply was complete"));
}

void HttpExchange::complete() {
    // Redirects are not followed: a 302 ends as Done with its own body, while a 404 ends as
    // HttpError.
    if (status_ >= 400)
        finish(Outcome::HttpError, QStringLiteral("server replied %1 %2").arg(status_).arg(reason_));
    else
        finish(Outcome::Done, QString());
}

void HttpExchange::onSocketError() {
    if (outcome_ != Outcome::Pending) return;
    // The peer's close after the reply is the normal end of a "close" exchange.
    if (socket_->error() == QAbstractSocket::RemoteHostClosedError) {
        // Judges the reply now. finish() then cuts the socket's signals, so a later disconnected
        // signal is not handled a second time.
        onDisconnected();
        return;
    }
    finish(Outcome::Failed, socket_->errorString());
}

void HttpExchange::finish(Outcome outcome, const QString& error) {
    outcome_ = outcome;
    errorText_ = error;
    if (socket_) {
        // Comes before abort(), which would otherwise call onDisconnected() through the socket's
        // signal.
        socket_->disconnect(this);
        socket_->abort();
    }
    // A slot must not delete this object directly, because parseHead() and onReadable() still read
    // outcome_ after finish() returns. deleteLater() is the way.
    emit finished();
}

bool HttpExchange::parse() {
    // An interim reply such as 100 leaves headDone_ false, so the loop looks for the next head in
    // the same buffer.
    while (!headDone_) {
        if (!parseHead()) return false;
        if (outcome_ != Outcome::Pending) return true;
    }
    // Chunked framing wins over a Content-Length sent beside it.
    if (chunked_) return parseChunked();
    if (length_ < 0) return false;
    if (in_.size() < length_) return false;
    // Bytes beyond the stated length are dropped: length 5 with "helloXY" in the buffer gives
    // "hello".
    body_ = in_.left(static_cast<int>(length_));
    in_.clear();
    return true;
}

// True means that a head was taken or the exchange has ended, not that the head was good; parse()
// tells these apart by outcome_.
bool HttpExchange::parseHead() {
    const int end = in_.indexOf(kEndOfHead);
    if (end < 0) {
        if (in_.size() > kMaxHead) finish(Outcome::Failed, QStringLiteral("reply header too large"));
        return outcome_ != Outcome::Pending;
    }
    // Splitting at the line feed leaves a carriage return on each line, which the trimming below
    // removes.
    const QList<QByteArray> lines = in_.left(end).split('\n');
    in_.remove(0, end + kEndOfHead.size());
    const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
    bool numeric = false;
    // "HTTP/1.1 200 OK" gives 200. value() yields an empty array for a missing part, so a shorter
    // line fails the number check instead of reading out of range.
    const int status = statusLine.value(1).toInt(&numeric);
    if (!statusLine.value(0).startsWith("HTTP/1.") || !numeric || status < 100 || status > 999) {
        finish(Outcome::Failed, QStringLiteral("not an HTTP reply"));
        return true;
    }
    // An interim answer: the real one follows.
    if (status < 200) return true;
    status_ = status;
    reason_ = QString::fromLatin1(statusLine.mid(2).join(' '));
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        const int colon = line.indexOf(':');
        if (colon <= 0) continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            bool ok = false;
            length_ = value.toLongLong(&ok);
            if (!ok || length_ < 0) {
                finish(Outcome::Failed, QStringLiteral("bad Content-Length"));
                return true;
            }
        } else if (name == "transfer-encoding" && value.toLower().contains("chunked")) {
            chunked_ = true;
        }
    }
    // These replies carry no body. Without this, one that gives no length would stay pending until
    // the peer closes.
    if (status_ == 204 || status_ == 304) length_ = 0;
    headDone_ = true;
    return true;
}

// Takes whole chunks only. Each is removed from in_ once copied, so a call after more data resumes
// at the next size line.
bool HttpExchange::parseChunked() {
    for (;;) {
        const int lineEnd = in_.indexOf(kLineEnd);
        if (lineEnd < 0) return false;
        QByteArray sizeText = in_.left(lineEnd);
        const int extension = sizeText.indexOf(';');
        if (extension >= 0) sizeText.truncate(extension);
        bool ok = false;
        // Sizes are hexadecimal: "1A;x=y" loses its extension and gives 26.
        const qint64 size = sizeText.trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0) {
            finish(Outcome::Failed, QStringLiteral("bad chunk size"));
            return true;
        }
        if (size == 0) {
            // The trailer ends with an empty line; its fields are not read.
            if (in_.indexOf(kEndOfHead, lineEnd) < 0) return false;
            in_.clear();
            return true;
        }
        // For "5\r\nhello\r\n" lineEnd is 1, so 1 + 2 + 5 + 2 = 10 bytes must be there before the
        // chunk is taken.
        const qint64 needed = lineEnd + kLineEnd.size() + size + kLineEnd.size();
        if (in_.size() < needed) return false;
        body_ += in_.mid(lineEnd + kLineEnd.size(), static_cast<int>(size));
        in_.remove(0, static_cast<int>(needed));
    }
}
