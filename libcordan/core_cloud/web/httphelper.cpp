/*
 * Sends JSON POSTs from a worker thread, for callers that wait and callers that do not.
 * requestPost() queues a shared PendingPost to that thread and sleeps on its condition variable
 * until finishPost(), a timeout or the thread's end completes it. requestPostAsync() waits only
 * for the start, and a good reply comes later as a signal. The sets of exchanges and waiting
 * requests are touched on the helper's thread alone, so they need no lock; the token has its own
 * mutex.
 */
#include "core_cloud/web/httphelper.h"

#include <QMetaObject>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <condition_variable>
#include <vector>

#include "core_base/cordanlog.h"
#include "core_cloud/web/agentendpoint.h"
#include "core_cloud/web/cloudtrust.h"
#include "core_cloud/web/httpexchange.h"

namespace {
const char* const kTag = "(htphp)";
}

// One synchronous request: filled on the helper's thread, waited for on the
// caller's.
struct HttpHelper::PendingPost {
    QString url;
    QByteArray data;
    // Becomes null when the exchange is deleted, so an abort queued too late finds nothing to do.
    QPointer<HttpExchange> reply;  // helper's thread only

    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    int result = 0;
    QByteArray body;
    QString errorText;

    void complete(int code, QByteArray replyBody, const QString& error) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // The first completion wins: after a timeout has set -100, a late reply changes
            // nothing.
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

// The thread must end while this class is still whole, because onFinished() is virtual and uses
// its members.
HttpHelper::~HttpHelper() { stop(); }

void HttpHelper::setAgentToken(const QByteArray& token) {
    std::lock_guard<std::mutex> lock(tokenMutex_);
    agentToken_ = token;
}

void HttpHelper::onStarted() { ready_ = true; }

void HttpHelper::onFinished() {
    ready_ = false;
    // Nobody may wait for a request the stopped thread can no longer finish.
    const auto pending = inFlight_;
    // Wakes callers still blocked in requestPost(), which would otherwise sleep out their full
    // timeout.
    for (const auto& p : pending) p->complete(-100, {}, QStringLiteral("helper stopped"));
    inFlight_.clear();
    // What is still under way ends here, unreported.
    const auto exchanges = exchanges_;
    exchanges_.clear();
    for (HttpExchange* exchange : exchanges) {
        exchange->disconnect(this);
        delete exchange;
    }
}

// Runs on the helper's thread. The caller connects `finished` and then calls start(); the exchange
// stays in exchanges_ until that handler removes it, or onFinished() deletes it.
HttpExchange* HttpHelper::makeExchange(const QString& url, const QByteArray& data) {
    if (!ready_) return nullptr;
    const QUrl target(url);
    HttpExchange::HeaderList headers;
    headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    // Every request uses a connection of its own.
    headers.append({QByteArrayLiteral("Connection"), QByteArrayLiteral("close")});
    if (AgentEndpoint::isAgentUrl(target)) {
        std::lock_guard<std::mutex> lock(tokenMutex_);
        if (!agentToken_.isEmpty()) headers.append({QByteArray(AgentEndpoint::kTokenHeader), agentToken_});
    }
    const QSslConfiguration tls =
        target.scheme() == QLatin1String("https") ? cloudTlsConfiguration() : QSslConfiguration();
    auto* exchange = new HttpExchange(target, headers, data, tls);
    exchanges_.insert(exchange);
    return exchange;
}

// Gives 0, -99 for a failed request or an HTTP error status, and -100 when cancelled, timed out or
// stopped. On a negative result `reply` is left as it was.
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
    // Shared, because a caller that times out returns while the helper's thread may still use the
    // mutex and the result.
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
    // The predicate covers a reply that came before the wait began, as well as spurious wake-ups.
    if (!pending->done.wait_for(lock, std::chrono::milliseconds(timeout), [&] { return pending->finished; })) {
        // complete() below locks the same mutex, which is not recursive; keeping it here would
        // deadlock.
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
    HttpExchange* exchange = makeExchange(pending->url, pending->data);
    if (!exchange) {
        // Completes at once, so that the caller does not wait out its timeout for a request that
        // was never sent.
        pending->complete(-99, {}, QStringLiteral("no reply object"));
        return;
    }
    pending->reply = exchange;
    inFlight_.insert(pending);
    // Connected before start() so that no ending is missed. The captured `pending` keeps the
    // request alive until then.
    connect(exchange, &HttpExchange::finished, this, [this, pending, exchange] { finishPost(pending, exchange); });
    exchange->start();
}

void HttpHelper::finishPost(const std::shared_ptr<PendingPost>& pending, HttpExchange* exchange) {
    inFlight_.erase(pending);
    exchanges_.erase(exchange);
    switch (exchange->outcome()) {
    case HttpExchange::Outcome::Done:
        pending->complete(0, exchange->body(), {});
        break;
    case HttpExchange::Outcome::Cancelled:
        pending->complete(-100, {}, exchange->errorText());
        break;
    // Covers Failed and HttpError alike: a 404 gives -99, and its body is not passed on.
    default:
        pending->complete(-99, {}, exchange->errorText());
        break;
    }
    // Not here: this runs inside the exchange's own signal.
    exchange->deleteLater();
}

int HttpHelper::requestPostAsync(const QString& url, const QByteArray& data) {
    // A blocking queued call to the current thread would deadlock, so the work is done directly.
    if (onOwnThread()) return postAsyncHere(url, data);
    if (!isRunning()) {
        CORDAN_ERROR(kTag) << QStringLiteral("%1 reply is null").arg(url);
        return -1;
    }
    // Capturing locals by reference below is possible because the blocking call returns only after
    // the lambda has run.
    int result = -1;
    // Waits only until the request is handed to the network layer.
    QMetaObject::invokeMethod(this, [&] { result = postAsyncHere(url, data); }, Qt::BlockingQueuedConnection);
    return result;
}

int HttpHelper::postAsyncHere(const QString& url, const QByteArray& data) {
    HttpExchange* exchange = makeExchange(url, data);
    if (!exchange) {
        CORDAN_ERROR(kTag) << QStringLiteral("%1 reply is null").arg(url);
        return -1;
    }
    connect(exchange, &HttpExchange::finished, this, [this, exchange, url] {
        exchanges_.erase(exchange);
        // Listeners hear of Done replies only; a 500 or a broken connection leaves just the log
        // line.
        if (exchange->outcome() != HttpExchange::Outcome::Done)
            CORDAN_ERROR(kTag) << QStringLiteral("%1 reply async error: %2").arg(url, exchange->errorText());
        else
            emit sig_asyncReply(exchange->url().toString(), exchange->body());
        exchange->deleteLater();
    });
    // The 0 below means started, not delivered: even an unsupported URL returns 0 and is logged
    // later, through the queued `finished`.
    exchange->start();
    return 0;
}
