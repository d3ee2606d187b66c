#include "core_cloud/qorv/qorvwebsocket.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include "core_base/cordanlog.h"
#include "core_cloud/qorv/qorvreply.h"
#include "core_cloud/web/agentendpoint.h"

namespace {
const char* const kTag = "(qorvwbsk)";
constexpr int kHeartbeatMs = 2000;

QByteArray compact(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }
}  // namespace

QorvWebSocket::~QorvWebSocket() { stop(); }

void QorvWebSocket::setAgentToken(const QByteArray& token) {
    std::lock_guard<std::mutex> lock(tokenMutex_);
    agentToken_ = token;
}

void QorvWebSocket::onStarted() {
    CORDAN_INFO(kTag) << "create ws ...";
    m_pWebSocket = new QWebSocket(QString(), QWebSocketProtocol::Version13);
    m_pTimer = new QTimer;
    Q_ASSERT_X(m_pWebSocket && m_pTimer, "QorvWebSocket", "m_pWebSocket and m_pTimer");
    connect(m_pTimer, &QTimer::timeout, this, &QorvWebSocket::onHeartbeatTimeout);
    m_pTimer->setInterval(kHeartbeatMs);
    // The agent counts on a steady beat; a coarse timer drifts by up to 5 %.
    m_pTimer->setTimerType(Qt::PreciseTimer);
    connect(m_pWebSocket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            [](QAbstractSocket::SocketError error) {
                CORDAN_ERROR(kTag) << QStringLiteral("ws err: %1").arg(static_cast<int>(error));
            },
            Qt::DirectConnection);
    connect(m_pWebSocket, &QWebSocket::disconnected, this, &QorvWebSocket::onDisconnected, Qt::UniqueConnection);
    connect(m_pWebSocket, &QWebSocket::binaryMessageReceived, this, &QorvWebSocket::binaryMessageReceived,
            Qt::UniqueConnection);
}

void QorvWebSocket::onFinished() {
    if (m_pWebSocket) {
        CORDAN_INFO(kTag) << "delete ws...";
        m_pWebSocket->deleteLater();
    }
    if (m_pTimer) m_pTimer->deleteLater();
    m_pWebSocket = nullptr;
    m_pTimer = nullptr;
}

int QorvWebSocket::openWS(const QString& url, int timeout) {
    if (!m_pWebSocket || !m_pTimer) return -1;
    CORDAN_INFO(kTag) << QStringLiteral("open ws ( %1 ) ...").arg(url);
    // Opening again over a live connection: the old one ends as if closeWS
    // had asked for it, so it does not count as a loss.
    open_ = false;
    m_pTimer->stop();
    if (m_pWebSocket->state() != QAbstractSocket::UnconnectedState) m_pWebSocket->abort();

    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("Origin", "http://origin");
    if (AgentEndpoint::isAgentUrl(request.url())) {
        std::lock_guard<std::mutex> lock(tokenMutex_);
        if (!agentToken_.isEmpty()) request.setRawHeader(AgentEndpoint::kTokenHeader, agentToken_);
    }
    m_pWebSocket->open(request);

    if (timeout > 0) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        // A coarse timer may end the wait early by a few percent.
        timer.setTimerType(Qt::PreciseTimer);
        connect(&timer, &QTimer::timeout, &loop, [&loop] {
            CORDAN_DEBUG(kTag) << "timeout";
            loop.quit();
        });
        connect(m_pWebSocket, &QWebSocket::connected, &loop, &QEventLoop::quit);
        timer.start(timeout);
        loop.exec();
    }

    if (m_pWebSocket->isValid()) {
        m_pTimer->start();
        open_ = true;
        CORDAN_INFO(kTag) << QStringLiteral("open ws ok ( %1:%2 --> %3:%4 )")
                                 .arg(m_pWebSocket->localAddress().toString())
                                 .arg(m_pWebSocket->localPort())
                                 .arg(m_pWebSocket->peerAddress().toString())
                                 .arg(m_pWebSocket->peerPort());
        return 0;
    }
    CORDAN_ERROR(kTag) << QStringLiteral("ws open fail: %1").arg(m_pWebSocket->errorString());
    return -1;
}

int QorvWebSocket::bindSession(const QString& sessionId) {
    QJsonObject bind;
    bind.insert(QStringLiteral("session_id"), sessionId);
    const QString shown = QorvReply::maskedId(sessionId);
    CORDAN_INFO(kTag) << QStringLiteral("ws bind session %1 ...").arg(shown);
    const qint64 sent = m_pWebSocket ? m_pWebSocket->sendBinaryMessage(compact(bind)) : 0;
    if (sent > 0) {
        sessionId_ = sessionId;
        CORDAN_INFO(kTag) << QStringLiteral("ws bind session %1 ok").arg(shown);
        return 0;
    }
    CORDAN_ERROR(kTag) << QStringLiteral("ws valid %1, bind session ret %2")
                              .arg(m_pWebSocket && m_pWebSocket->isValid() ? 1 : 0)
                              .arg(sent);
    return -1;
}

void QorvWebSocket::onHeartbeatTimeout() {
    QJsonObject ping;
    ping.insert(QStringLiteral("method"), QStringLiteral("Ping"));
    ping.insert(QStringLiteral("session_id"), sessionId_);
    const qint64 sent = m_pWebSocket ? m_pWebSocket->sendBinaryMessage(compact(ping)) : 0;
    if (sent <= 0)
        CORDAN_ERROR(kTag) << QStringLiteral("ws valid: %1, send heartbeat ret %2")
                                  .arg(m_pWebSocket && m_pWebSocket->isValid() ? 1 : 0)
                                  .arg(sent);
}

int QorvWebSocket::sendBinaryMessage(const QByteArray& message) {
    const qint64 sent = m_pWebSocket ? m_pWebSocket->sendBinaryMessage(message) : 0;
    if (sent > 0) return 0;
    CORDAN_ERROR(kTag) << QStringLiteral("ws valid: %1, send msg err %2")
                              .arg(m_pWebSocket && m_pWebSocket->isValid() ? 1 : 0)
                              .arg(sent);
    return static_cast<int>(sent);
}

void QorvWebSocket::closeWS() {
    open_ = false;
    if (m_pTimer) m_pTimer->stop();
    if (m_pWebSocket) {
        CORDAN_INFO(kTag) << "close ws ...";
        m_pWebSocket->close(QWebSocketProtocol::CloseCodeNormal, QStringLiteral("active close"));
    }
}

void QorvWebSocket::onDisconnected() {
    CORDAN_WARNING(kTag) << QStringLiteral("ws is disconnected [error: %1 %2] [reason: %3] [code: %4] [state: %5]")
                                .arg(static_cast<int>(m_pWebSocket->error()))
                                .arg(m_pWebSocket->errorString(), m_pWebSocket->closeReason())
                                .arg(static_cast<int>(m_pWebSocket->closeCode()))
                                .arg(static_cast<int>(m_pWebSocket->state()));
    if (open_.exchange(false)) emit disconnected();
}
