#pragma once
// QorvWebSocket: the one WebSocket from the client to the local agent
// (/ws/pellora). It binds the agent session, sends "Ping" every 2000 ms,
// carries the answers to IoT commands and hands every binary frame the
// agent pushes on unread. Socket and heartbeat timer live on this object's
// own thread; callers reach the four public slots by queued invocation
// (blocking for openWS and bindSession). It never reconnects by itself.
// Log lines carry the tag "(qorvwbsk)".
#include <QByteArray>
#include <QString>

#include <atomic>
#include <mutex>

#include "core_base/cordan_global.h"
#include "core_cloud/web/cloudworker.h"

class QTimer;
class QWebSocket;

class CORDAN_EXPORT QorvWebSocket : public CloudWorker {
    Q_OBJECT
public:
    // The process's one.
    static QorvWebSocket* Instance();
    QorvWebSocket() = default;
    ~QorvWebSocket() override;

    // The agent's per-launch token for the upgrade request; empty: none.
    void setAgentToken(const QByteArray& token);

public slots:
    // 0 when connected within `timeout` ms, else -1.
    int openWS(const QString& url, int timeout);
    void closeWS();
    // 0 when the bind message was sent, else -1.
    int bindSession(const QString& sessionId);
    // 0 when sent, else the socket's count (0 or less).
    int sendBinaryMessage(const QByteArray& message);

signals:
    void binaryMessageReceived(const QByteArray& message);
    // The connection was lost without closeWS asking for it.
    void disconnected();

private slots:
    void onStarted() override;
    void onFinished() override;
    void onDisconnected();
    void onHeartbeatTimeout();

private:
    QWebSocket* m_pWebSocket = nullptr;
    QTimer* m_pTimer = nullptr;
    QString sessionId_;
    std::atomic<bool> open_{false};
    std::mutex tokenMutex_;
    QByteArray agentToken_;
};
