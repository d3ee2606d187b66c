#pragma once
// HttpHelper: the one HTTP client of the cloud side. Every request, to the
// local agent and to the cloud account service alike, is a POST of a JSON
// body on a connection of its own ("Connection: close"), made and read on
// this object's own thread (see HttpExchange: one write per request, no
// Nagle delay).
//
// requestPost blocks only its caller: the network work runs on the helper's
// thread, which never waits inside a request, so requests from several
// threads run side by side and a time-out aborts only its own request.
// Call it from any thread but the helper's own. requestPostAsync may be
// called from any thread; its reply arrives as sig_asyncReply.
//
// Results: 0 success; -100 time-out or cancelled; -99 any other network or
// HTTP error; -1 an asynchronous request that was not sent. Log lines carry
// the tag "(htphp)".
#include <QByteArray>
#include <QString>

#include <memory>
#include <mutex>
#include <set>

#include "core_base/cordan_global.h"
#include "core_cloud/web/cloudworker.h"

class HttpExchange;
class QUrl;

class CORDAN_EXPORT HttpHelper : public CloudWorker {
    Q_OBJECT
public:
    // The process's one.
    static HttpHelper* Instance();
    HttpHelper();
    ~HttpHelper() override;

    // start() once before any request; after stop() requests still waiting
    // fail with -100.

    // The local agent's per-launch token, sent as X-Pellwin-Token on every
    // request to the agent's base and on no other URL. Empty: none is sent.
    void setAgentToken(const QByteArray& token);

    Q_INVOKABLE int requestPost(const QString& url, const QByteArray& data, QByteArray* reply, int timeout);
    Q_INVOKABLE int requestPostAsync(const QString& url, const QByteArray& data);

signals:
    // One successful reply of requestPostAsync: the reply's URL and body.
    void sig_asyncReply(const QString& url, const QByteArray& ba);

private slots:
    void onStarted() override;
    void onFinished() override;

private:
    struct PendingPost;

    // The exchange of one POST (not started); null before onStarted and
    // after onFinished. On the helper's thread.
    HttpExchange* makeExchange(const QString& url, const QByteArray& data);
    // On the helper's thread.
    void startPost(const std::shared_ptr<PendingPost>& pending);
    void finishPost(const std::shared_ptr<PendingPost>& pending, HttpExchange* exchange);
    int postAsyncHere(const QString& url, const QByteArray& data);

    // Between onStarted and onFinished; helper's thread only.
    bool ready_ = false;
    // Requests under way; helper's thread only.
    std::set<std::shared_ptr<PendingPost>> inFlight_;
    std::set<HttpExchange*> exchanges_;
    std::mutex tokenMutex_;
    QByteArray agentToken_;
};
