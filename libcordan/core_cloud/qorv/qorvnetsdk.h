#pragma once
// QorvNetSDK: the client's entry to cloud cameras. Its session side keeps
// the session with the local agent (create, WebSocket open and bind,
// readiness, destroy), posts every JSON request through HttpHelper, finds
// cloud devices by their device id and dispatches what the agent pushes
// over the WebSocket (A/V frames, IoT commands, close notices) to them. Its
// account side signs in to the cloud account service (login, token
// refresh, logout), fetches the country list and the regions' service
// addresses, and lists the account's devices with their online state.
//
// Signed requests need the settings cloud_client_id and cloud_sign_key;
// while either is empty they are refused with -97 and nothing is sent. A
// reply that is not a JSON object or has no numeric "result" gives -98.
//
// The object has no thread of its own: it lives on the thread that makes it
// (for Instance(), the thread that first calls it), where every agent
// message is parsed. Make it on a worker thread that runs an event loop
// (A/V messages are decoded there), never on the helper's or the socket's
// thread. The blocking operations must not run on those two threads either.
//
// One mutex guards the texts, the session id and the device registry; it
// is taken before a device's own lock, never after, and never held across
// a request. Log lines carry the tag "(qorvsdk)"; the session id, tokens,
// the password hash and the signing secret never reach the log.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <mutex>

#include "core_base/cordan_global.h"
#include "core_cloud/qorv/qorvaccountrecords.h"
#include "core_cloud/qorv/qorvcountry.h"
#include "core_cloud/qorv/qorvdeviceparam.h"

class DeviceAbstract;
class HttpHelper;
class QJsonObject;
class QorvDeviceImpl;
class QorvWebSocket;

class CORDAN_EXPORT QorvNetSDK : public QObject {
    Q_OBJECT
public:
    // The process's one, made from HttpHelper's and QorvWebSocket's.
    static QorvNetSDK* Instance();
    // Requests go through `http`, the agent's pushes come over `socket`;
    // both outlive this object.
    QorvNetSDK(HttpHelper* http, QorvWebSocket* socket);
    ~QorvNetSDK() override;

    // Starts the threads of HttpHelper and QorvWebSocket; once, before any request.
    void start();
    void stop();

    // The helper every request of this object and its devices goes through.
    HttpHelper* httpHelper() const { return http_; }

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

    // ---- the cloud account ----
    // Mobile or e-mail (the one that is not empty); country is the calling
    // code, lang "en" or "cn".
    int login(const QString& mobile, const QString& email, const QString& password, int country, const QString& lang);
    int logout();
    int refreshToken();
    // expiresAt - 60: when the token should be refreshed (seconds since 1970).
    int getLoginExpiresIn();
    QString getAccessToken();
    QorvLoginReq getLoginReq();
    void setLoginReq(const QorvLoginReq& req);
    QorvLoginRsp getLoginRsp();
    // Also marks the account logged in (a restored login).
    void setLoginRsp(const QorvLoginRsp& rsp);
    // A bare host name or IPv4 address of the region's API gateway; the
    // routes become "https://<host>:<cloud_port>/...". Anything else clears
    // them.
    void setHttpUrl(const QString& host);
    void setIotGwUrl(const QString& url);
    void setGlbsUrl(const QString& url);
    QString getDPSetUrl();
    QString getDPGetUrl();

    // ---- countries and regions (always at cloud_default_url) ----
    int getCountryList(QByteArray& text);
    // Appends one entry per country of a country-list text; never fails.
    static int json2CountryList(const QByteArray& text, WyvLanguage language, QList<QorvCountry>& entries);
    int getCountryDomain(QList<QorvCountryDomain>& records);

    // ---- the account's devices (need a ready agent session) ----
    int httpGetDevices(QList<QorvDeviceParam>& devices);
    // Devices arrive one by one as sig_deviceSrched, from the thread pool.
    int httpGetDevicesAsync();
    // Data point 19 of one device: 0 with `online` set, -1 when absent.
    int getDevOnline(const QString& did, int& online);

signals:
    void sig_wsDisconnected();
    void sig_deviceSrched(const QorvDeviceParam& param);

private slots:
    void onAsyncReply(const QString& url, const QByteArray& ba);
    void onWebSocketBinMsgReceived(const QByteArray& message);
    void onWsDisconnected();

private:
    enum QorvWsMsgKind { QORV_WS_AV_CALLBACK, QORV_WS_CONNQEIOTCMDCB, QORV_WS_CLOSECONNCALLBACK };

    void initSignalSlots();
    // Each handler gets the message parsed once by the dispatch, and its bytes.
    template <QorvWsMsgKind kind>
    void handleWebSocketBinaryMsg(const QJsonObject& message, const QByteArray& raw);

    int httpRequestPost(const QString& url, const QVariantMap& request, int timeout, QVariantMap& reply);
    int httpRequestPostAsync(const QString& url, const QVariantMap& request);

    // The signature members ("client_id", "req_time", "client_signkey", or
    // the names given) added to `body`; -97 without the settings.
    int signRequest(QVariantMap& body, const QString& idKey = QStringLiteral("client_id"),
                    const QString& signKey = QStringLiteral("client_signkey"));
    // One request with the common handling: a transport failure logs
    // `transportText` and returns its code; a "result" other than 0 logs
    // `replyText` and the reply (tokens and `secrets` masked) and returns
    // it (-98 for an unusable reply); else 0, with `reply` filled.
    int postForResult(const QString& url, const QVariantMap& body, const char* transportText, const char* replyText,
                      QVariantMap& reply, int timeout, const QStringList& secrets = {});
    // The country list's request, page `page` of `pageSize`, with "lang"
    // when it is not empty.
    int postCountryList(int page, int pageSize, const QString& lang, int timeout, QVariantMap& reply);

    int getCountryListOnePage(int pageSize, int& total, QByteArray& text, int timeout);
    int getCountryListImpl(WyvLanguage language, int page, int pageSize, int& total, QList<QorvCountry>& entries,
                           int timeout);
    int httpGetDevicesOnePage(int page, int pageSize, qint64& total, QList<QorvDeviceParam>& devices, int timeout);
    int deviceStatistics(qint64& count, int timeout);
    // Replies of an asynchronous page and of the full device list.
    Q_INVOKABLE void dpDeviceListCallback(const QByteArray& reply);
    Q_INVOKABLE void deviceListCallback(const QByteArray& reply);

    QString getHttpUrl();
    QString getIotGwUrl();
    QString getGlbsUrl();
    QString getLoginUrl();
    QString getLogoutUrl();
    QString getRefreshTokenUrl();
    QString getDevListUrl();
    QString getDevStaticsticUrl();

    HttpHelper* const http_;
    QorvWebSocket* const socket_;

    std::mutex mutex_;  // the members below up to the registry
    QString baseUrl_;
    QString iotGwUrl_;
    QString glbsUrl_;
    QString loginUrl_;
    QString logoutUrl_;
    QString refreshTokenUrl_;
    QString deviceListUrl_;
    QString dpDeviceListUrl_;
    QString deviceStatisticsUrl_;
    QString dpSetUrl_;
    QString dpGetUrl_;
    QorvLoginReq loginReq_;
    QorvLoginRsp loginRsp_;
    QString sessionId_;
    int32_t sessionExpiry_ = 0;
    QList<QSharedPointer<DeviceAbstract>> registry_;

    std::atomic<bool> loggedIn_{false};
    std::atomic<bool> wsOpen_{false};
    std::atomic<bool> sessionBound_{false};
};
