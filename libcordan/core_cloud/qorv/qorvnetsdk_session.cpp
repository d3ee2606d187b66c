// The session with the local agent: create and destroy it over HTTP, open
// and bind the WebSocket, and readiness.
#include <QMetaObject>

#include <ostrel/settings.h>

#include "core_base/cordanlog.h"
#include "core_cloud/qorv/qorvnetsdk.h"
#include "core_cloud/qorv/qorvreply.h"
#include "core_cloud/qorv/qorvwebsocket.h"
#include "core_cloud/web/agentendpoint.h"

namespace {
const char* const kTag = "(qorvsdk)";
constexpr int kSessionTimeoutMs = 5000;
constexpr int kOpenTimeoutMs = 5000;

QString setting(const char* name) { return QString::fromStdString(ostrel::settings::text(name)); }
}  // namespace

int QorvNetSDK::createSession() {
    CORDAN_INFO(kTag) << "create session ...";
    QVariantMap request;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        request.insert(QStringLiteral("country_code"), loginReq_.countryCode);
        request.insert(QStringLiteral("user"), loginRsp_.userId);
        request.insert(QStringLiteral("pass"), loginReq_.md5Pwd);
        request.insert(QStringLiteral("iotgw"), iotGwUrl_);
        request.insert(QStringLiteral("glbs"), glbsUrl_);
    }
    request.insert(QStringLiteral("client_id"), setting("cloud_client_id"));
    // The agent signs its own cloud requests with the same secret.
    request.insert(QStringLiteral("client_seckey"), setting("cloud_sign_key"));

    QVariantMap reply;
    const QStringList secrets = {getSessionID(), request.value(QStringLiteral("pass")).toString(),
                                 request.value(QStringLiteral("client_seckey")).toString()};
    if (const int rc = postForResult(AgentEndpoint::commandUrl(QStringLiteral("createsession")), request,
                                     "request post fail", "create session reply : ", reply, kSessionTimeoutMs, secrets);
        rc != 0)
        return rc;
    const QVariantMap body = reply.value(QStringLiteral("body")).toMap();
    const QString id = body.value(QStringLiteral("session_id")).toString();
    const qint64 expiry = QorvReply::toInt64(body.value(QStringLiteral("expired_time")));
    {
        std::lock_guard<std::mutex> lock(mutex_);
        sessionId_ = id;
        sessionExpiry_ = static_cast<int32_t>(qBound<qint64>(INT32_MIN, expiry, INT32_MAX));
    }
    // The session id is the agent's only credential: shown masked.
    CORDAN_INFO(kTag) << QStringLiteral("create session %1 ok").arg(QorvReply::maskedId(id));
    return 0;
}

int QorvNetSDK::destroyedSession() {
    CORDAN_INFO(kTag) << "destroyedSession ...";
    const QString id = getSessionID();
    QVariantMap request;
    request.insert(QStringLiteral("session_id"), id);
    QVariantMap reply;
    if (const int rc = postForResult(AgentEndpoint::commandUrl(QStringLiteral("destroyedsession")), request,
                                     "request post fail", "destroyedSession reply : ", reply, kSessionTimeoutMs, {id});
        rc != 0)
        return rc;
    CORDAN_INFO(kTag) << QStringLiteral("destroy session %1 ok").arg(QorvReply::maskedId(id));
    return 0;
}

QString QorvNetSDK::getSessionID() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sessionId_;
}

int QorvNetSDK::openWS() {
    QorvWebSocket* socket = socket_;
    int rc = -1;
    // A blocking call into a thread that does not run would never return.
    if (socket->isRunning())
        QMetaObject::invokeMethod(socket, "openWS", Qt::BlockingQueuedConnection, Q_RETURN_ARG(int, rc),
                                  Q_ARG(QString, AgentEndpoint::webSocketUrl()), Q_ARG(int, kOpenTimeoutMs));
    wsOpen_ = rc == 0;
    return rc;
}

int QorvNetSDK::bindSession() {
    QorvWebSocket* socket = socket_;
    int rc = -1;
    if (socket->isRunning())
        QMetaObject::invokeMethod(socket, "bindSession", Qt::BlockingQueuedConnection, Q_RETURN_ARG(int, rc),
                                  Q_ARG(QString, getSessionID()));
    sessionBound_ = rc == 0;
    return rc;
}

bool QorvNetSDK::isReady() { return wsOpen_ && sessionBound_; }

void QorvNetSDK::closeWS() {
    wsOpen_ = false;
    sessionBound_ = false;
    QMetaObject::invokeMethod(socket_, "closeWS", Qt::QueuedConnection);
}
