#pragma once
// QorvNetSDK: the client's entry to cloud cameras. Its session side keeps
// the session with the local agent (create, WebSocket open and bind,
// readiness, destroy), posts every JSON request through HttpHelper, finds
// cloud devices by their device id and dispatches what the agent pushes
// over the WebSocket (A/V frames, IoT commands, close notices) to them.
//
// The object has no thread of its own: it lives on the thread that first
// calls Instance(), where every agent message is parsed. Call Instance()
// first on a worker thread that runs an event loop (A/V messages are
// decoded there), never on the helper's or the socket's thread. The
// blocking operations must not run on those two threads either.
//
// One mutex guards the texts, the session id and the device registry; it
// is taken before a device's own lock, never after, and never held across
// a request. Log lines carry the tag "(qorvsdk)"; the session id, tokens,
// the password hash and the signing secret never reach the log.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QScopedPointer>
#include <QSharedPointer>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <mutex>

#include "core_base/cordan_global.h"
#include "core_cloud/qorv/qorvaccountrecords.h"
#include "core_cloud/qorv/qorvdeviceparam.h"

class DeviceAbstract;
class QJsonObject;
class QorvDeviceImpl;

class CORDAN_EXPORT QorvNetSDK : public QObject {
    Q_OBJECT
public:
    static QorvNetSDK* Instance();
    ~QorvNetSDK() override;

    // Starts the threads of HttpHelper and QorvWebSocket; once, before any request.
    void start();
    void stop();

    // The per-launch token the client gave the agent (PELLWIN_API_TOKEN);
    // sent with every agent request and the WebSocket upgrade.
    void setAgentToken(const QByteArray& token);

    // ---- the agent session ----
    int createSession();
    int openWS();
    int bindSession();
    bool isReady();
    void closeWS();
    int destroyedSession();
    QString getSessionID();

    // ---- the cloud devices ----
    QSharedPointer<QorvDeviceImpl> getQorvDevice(const QString& did);
    void markDevicePointer(const QSharedPointer<DeviceAbstract>& device);
    void unmarkDevicePointer(const QSharedPointer<DeviceAbstract>& device);

    // ---- stored login and service addresses the session hands the agent ----
    QorvLoginReq getLoginReq();
    void setLoginReq(const QorvLoginReq& req);
    QorvLoginRsp getLoginRsp();
    void setLoginRsp(const QorvLoginRsp& rsp);
    void setIotGwUrl(const QString& url);
    void setGlbsUrl(const QString& url);

signals:
    void sig_wsDisconnected();
    void sig_deviceSrched(const QorvDeviceParam& param);

private slots:
    void onAsyncReply(const QString& url, const QByteArray& ba);
    void onWebSocketBinMsgReceived(const QByteArray& message);
    void onWsDisconnected();

private:
    enum QorvWsMsgKind { QORV_WS_AV_CALLBACK, QORV_WS_CONNQEIOTCMDCB, QORV_WS_CLOSECONNCALLBACK };

    QorvNetSDK();
    void initSignalSlots();
    // Each handler gets the message parsed once by the dispatch, and its bytes.
    template <QorvWsMsgKind kind>
    void handleWebSocketBinaryMsg(const QJsonObject& message, const QByteArray& raw);

    int httpRequestPost(const QString& url, const QVariantMap& request, int timeout, QVariantMap& reply);
    int httpRequestPostAsync(const QString& url, const QVariantMap& request);

    QString getIotGwUrl();
    QString getGlbsUrl();

    static QScopedPointer<QorvNetSDK> self;

    std::mutex mutex_;  // the members below up to the registry
    QString iotGwUrl_;
    QString glbsUrl_;
    QorvLoginReq loginReq_;
    QorvLoginRsp loginRsp_;
    QString sessionId_;
    int32_t sessionExpiry_ = 0;
    QList<QSharedPointer<DeviceAbstract>> registry_;

    std::atomic<bool> loggedIn_{false};
    std::atomic<bool> wsOpen_{false};
    std::atomic<bool> sessionBound_{false};
};
