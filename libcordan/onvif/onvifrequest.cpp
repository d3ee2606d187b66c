#include "onvif/onvifrequest.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>

#include "onvif/onvifdigest.h"
#include "onvif/onvifquery.h"

OnvifRequest::OnvifRequest(QObject* parent) : QObject(parent), ownManager_(new QNetworkAccessManager(this)) {
    sharedManager();
    connect(ownManager_, &QNetworkAccessManager::finished, this, &OnvifRequest::finished);
}

QNetworkAccessManager* OnvifRequest::sharedManager() {
    // Made by the first request object and kept for the life of the process.
    static QNetworkAccessManager* manager = new QNetworkAccessManager();
    return manager;
}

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
        reply = sharedManager()->get(request);
    } else {
        reply = sharedManager()->post(request, data);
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

    QNetworkReply* second = sharedManager()->post(request, data);
    waitFor(second, timeout);
    return second;
}

void OnvifRequest::post2(const QString& url, const QByteArray& data) {
    if (url.isEmpty() || data.isEmpty()) return;
    QNetworkRequest request;
    initRequest(request, url);
    ownManager_->post(request, data);
    emit sendData(data, url);
}

void OnvifRequest::finished(QNetworkReply* reply) {
    if (reply->error() == QNetworkReply::NoError) {
        const QByteArray bytes = reply->readAll();
        if (!bytes.isEmpty()) {
            emit receiveData(bytes);
            OnvifQuery query;
            if (query.setData(bytes)) emit receiveEvent(query.parseEvent());
        }
    }
    reply->deleteLater();
}
