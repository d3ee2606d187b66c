#include "core_cloud/web/httphelper.h"

#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <vector>

#include "core_base/cordanlog.h"
#include "core_cloud/web/agentendpoint.h"
#include "core_cloud/web/cloudtrust.h"

namespace {
const char* const kTag = "(htphp)";
}

// One synchronous request: filled on the helper's thread, waited for on the
// caller's.
struct HttpHelper::PendingPost {
    QString url;
    QByteArray data;
    QPointer<QNetworkReply> reply;  // helper's thread only

    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    int result = 0;
    QByteArray body;
    QString errorText;

    void complete(int code, QByteArray replyBody, const QString& error) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (finished) return;
            finished = true;
            result = code;
            body = std::move(replyBody);
            errorText = error;
        }
        done.notify_all();
    }
};

HttpHelper::HttpHelper() = default;

HttpHelper* HttpHelper::Instance() {
    static std::atomic<HttpHelper*> instance{nullptr};
    static std::mutex creation;
    // Lives until the process ends.
    return onceInstance(instance, creation, [] { return new HttpHelper; });
}

void HttpHelper::setAgentToken(const QByteArray& token) {
    std::lock_guard<std::mutex> lock(tokenMutex_);
    agentToken_ = token;
}

void HttpHelper::onStarted() { manager_ = new QNetworkAccessManager; }

void HttpHelper::onFinished() {
    // Nobody may wait for a request the stopped thread can no longer finish.
    const auto pending = inFlight_;
    for (const auto& p : pending) {
        if (p->reply) p->reply->abort();
        p->complete(-100, {}, QStringLiteral("helper stopped"));
    }
    inFlight_.clear();
    if (manager_) manager_->deleteLater();
    manager_ = nullptr;
}

QNetworkRequest HttpHelper::buildRequest(const QString& url) {
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // Every request uses a connection of its own.
    request.setRawHeader("Connection", "close");
    if (AgentEndpoint::isAgentUrl(request.url())) {
        std::lock_guard<std::mutex> lock(tokenMutex_);
        if (!agentToken_.isEmpty()) request.setRawHeader(AgentEndpoint::kTokenHeader, agentToken_);
    }
    if (request.url().scheme() == QLatin1String("https")) request.setSslConfiguration(cloudTlsConfiguration());
    return request;
}

int HttpHelper::requestPost(const QString& url, const QByteArray& data, QByteArray* reply, int timeout) {
    if (onOwnThread()) {
        // Waiting here would stop every other request of the helper.
        CORDAN_ERROR(kTag) << QStringLiteral("%1 reply error: %2").arg(url, QStringLiteral("called on the helper's thread"));
        return -99;
    }
    if (!isRunning()) {
        CORDAN_ERROR(kTag) << QStringLiteral("%1 reply error: %2").arg(url, QStringLiteral("helper not started"));
        return -99;
    }
    auto pending = std::make_shared<PendingPost>();
    pending->url = url;
    pending->data = data;
    QMetaObject::invokeMethod(this, [this, pending] { startPost(pending); }, Qt::QueuedConnection);

    if (timeout <= 0) {
        // No wait: the request goes out, nothing of it comes back.
        if (reply) reply->clear();
        return 0;
    }

    std::unique_lock<std::mutex> lock(pending->mutex);
    if (!pending->done.wait_for(lock, std::chrono::milliseconds(timeout), [&] { return pending->finished; })) {
        lock.unlock();
        CORDAN_WARNING(kTag) << QStringLiteral("%1 request timeout %2 ms").arg(url).arg(timeout);
        // Only this request is aborted; whatever it still brings is dropped.
        QMetaObject::invokeMethod(
            this, [pending] { if (pending->reply) pending->reply->abort(); }, Qt::QueuedConnection);
        pending->complete(-100, {}, QStringLiteral("Operation canceled"));
        CORDAN_ERROR(kTag) << QStringLiteral("%1 reply error: %2").arg(url, QStringLiteral("Operation canceled"));
        return -100;
    }
    const int result = pending->result;
    if (result != 0) {
        const QString error = pending->errorText;
        lock.unlock();
        CORDAN_ERROR(kTag) << QStringLiteral("%1 reply error: %2").arg(url, error);
        return result;
    }
    if (reply) *reply = std::move(pending->body);
    return 0;
}

void HttpHelper::startPost(const std::shared_ptr<PendingPost>& pending) {
    QNetworkReply* reply = manager_ ? manager_->post(buildRequest(pending->url), pending->data) : nullptr;
    if (!reply) {
        pending->complete(-99, {}, QStringLiteral("no reply object"));
        return;
    }
    pending->reply = reply;
    inFlight_.insert(pending);
    connect(reply, &QNetworkReply::finished, this, [this, pending, reply] { finishPost(pending, reply); });
}

void HttpHelper::finishPost(const std::shared_ptr<PendingPost>& pending, QNetworkReply* reply) {
    inFlight_.erase(pending);
    const QNetworkReply::NetworkError error = reply->error();
    if (error != QNetworkReply::NoError) {
        const bool cancelled = error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError;
        pending->complete(cancelled ? -100 : -99, {}, reply->errorString());
    } else {
        pending->complete(0, reply->readAll(), {});
    }
    reply->deleteLater();
}

int HttpHelper::requestPostAsync(const QString& url, const QByteArray& data) {
    if (onOwnThread()) return postAsyncHere(url, data);
    if (!isRunning()) {
        CORDAN_ERROR(kTag) << QStringLiteral("%1 reply is null").arg(url);
        return -1;
    }
    int result = -1;
    // Waits only until the request is handed to the network layer.
    QMetaObject::invokeMethod(this, [&] { result = postAsyncHere(url, data); }, Qt::BlockingQueuedConnection);
    return result;
}

int HttpHelper::postAsyncHere(const QString& url, const QByteArray& data) {
    QNetworkReply* reply = manager_ ? manager_->post(buildRequest(url), data) : nullptr;
    if (!reply) {
        CORDAN_ERROR(kTag) << QStringLiteral("%1 reply is null").arg(url);
        return -1;
    }
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
        if (reply->error() != QNetworkReply::NoError)
            CORDAN_ERROR(kTag) << QStringLiteral("%1 reply async error: %2").arg(url, reply->errorString());
        else
            emit sig_asyncReply(reply->url().toString(), reply->readAll());
        reply->deleteLater();
    });
    return 0;
}
