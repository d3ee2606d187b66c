#include "onvif/onvifrequest.h"

#include <QAuthenticator>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>

#include <memory>

#include "onvif/onvifdigest.h"
#include "onvif/onvifquery.h"

OnvifRequest::OnvifRequest(QNetworkAccessManager* network, QObject* parent) : QObject(parent), network_(network) {}

void OnvifRequest::initRequest(QNetworkRequest& request, const QString& url) {
    request.setUrl(QUrl(url, QUrl::TolerantMode));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/soap+xml;charset=utf-8;"));
    request.setRawHeader("Connection", "close");
}

void OnvifRequest::waitFor(QNetworkReply* reply, int timeout) {
    if (timeout <= 0 || reply->isFinished()) return;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the time-out is a lower bound.
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(timeout);
    loop.exec();
}

QNetworkReply* OnvifRequest::getData(const QString& url, bool get, const QByteArray& data, int timeout) {
    if (url.isEmpty() || (!get && data.isEmpty())) return nullptr;
    QNetworkRequest request;
    initRequest(request, url);
    QNetworkReply* reply = nullptr;
    if (get) {
        reply = network_->get(request);
    } else {
        reply = network_->post(request, data);
        emit sendData(data, url);
    }
    waitFor(reply, timeout);
    return reply;
}

QNetworkReply* OnvifRequest::get(const QString& url, int timeout) { return getData(url, true, QByteArray(), timeout); }

QNetworkReply* OnvifRequest::post(const QString& url, const QByteArray& data, int timeout) {
    return getData(url, false, data, timeout);
}

QNetworkReply* OnvifRequest::auth(const QString& userName, const QString& userPwd, const QString& url,
                                  const QByteArray& data, int timeout) {
    QNetworkReply* first = post(url, data, timeout);
    if (!first || first->error() != QNetworkReply::AuthenticationRequiredError) return first;

    QNetworkRequest request = first->request();
    const OnvifDigestChallenge challenge = OnvifDigest::parseChallenge(first->rawHeader("WWW-Authenticate"));
    const QString uri = request.url().path(QUrl::FullyDecoded);
    request.setRawHeader("Host", request.url().host().toUtf8());
    request.setRawHeader("Authorization",
                         OnvifDigest::authorization(challenge, userName, userPwd, uri, OnvifDigest::clientNonce()));
    first->deleteLater();

    QNetworkReply* second = network_->post(request, data);
    waitFor(second, timeout);
    return second;
}

QNetworkReply* OnvifRequest::getAuthorized(const QString& url, const QString& userName, const QString& userPwd,
                                           qint64 maxBytes, int timeout) {
    if (url.isEmpty()) return nullptr;
    QNetworkRequest request;
    initRequest(request, url);
    QNetworkAccessManager* manager = network_;
    QNetworkReply* reply = manager->get(request);
    reply->setReadBufferSize(maxBytes + 1);
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, maxBytes] {
        bool known = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && length > maxBytes) reply->abort();
    });
    // Answered once: a second challenge means the account was refused, and
    // leaving the authenticator empty ends the request with that error.
    auto answered = std::make_shared<bool>(false);
    connect(manager, &QNetworkAccessManager::authenticationRequired, reply,
            [reply, userName, userPwd, answered](QNetworkReply* asking, QAuthenticator* authenticator) {
                if (asking != reply || *answered) return;
                *answered = true;
                authenticator->setUser(userName);
                authenticator->setPassword(userPwd);
            });
    waitFor(reply, timeout);
    return reply;
}

void OnvifRequest::post2(const QString& url, const QByteArray& data) {
    if (url.isEmpty() || data.isEmpty()) return;
    QNetworkRequest request;
    initRequest(request, url);
    QNetworkReply* reply = network_->post(request, data);
    // The manager is shared: only this reply comes back to this object.
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finished(reply); });
    emit sendData(data, url);
}

void OnvifRequest::finished(QNetworkReply* reply) {
    if (reply->error() == QNetworkReply::NoError) {
        const QByteArray bytes = reply->readAll();
        if (!bytes.isEmpty()) {
            emit receiveData(bytes);
            OnvifQuery query;
            if (query.setData(bytes)) {
                emit receiveEvent(query.parseEvent());
                emit receiveEvents(query.parseEvents());
            }
        }
    }
    reply->deleteLater();
}
