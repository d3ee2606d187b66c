// The cloud account: signed requests, login, logout and token refresh, the
// stored login records, and the route URLs of a region.
#include <QDateTime>
#include <QRegularExpression>

#include <climits>

#include <ostrel/settings.h>

#include "core_base/cordanlog.h"
#include "core_cloud/qorv/qorvnetsdk.h"
#include "core_cloud/qorv/qorvpasswordhash.h"
#include "core_cloud/qorv/qorvreply.h"
#include "core_cloud/web/clouddevice.h"

namespace {

const char* const kTag = "(qorvsdk)";
constexpr int kTimeoutMs = 5000;
// Our code for a signed request that cannot be signed.
constexpr int kNotSigned = -97;

QString setting(const char* name) { return QString::fromStdString(ostrel::settings::text(name)); }

// now + "expires_in" as a 32-bit instant: a negative or missing lifetime is
// none, one past the range is cut at its end.
int32_t expiryFrom(const QVariant& expiresIn) {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 lifetime = qMax<qint64>(0, QorvReply::toInt64(expiresIn, 0));
    return static_cast<int32_t>(qBound<qint64>(INT32_MIN, now + lifetime, INT32_MAX));
}

// A host name or an IPv4 address, nothing else (no scheme, port or path).
bool isBareHost(const QString& host) {
    static const QRegularExpression pattern(QStringLiteral(
        "^(?=.{1,253}$)[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$"));
    return pattern.match(host).hasMatch();
}

}  // namespace

int QorvNetSDK::signRequest(QVariantMap& body, const QString& idKey, const QString& signKey) {
    const QString clientId = setting("cloud_client_id");
    const QString secret = setting("cloud_sign_key");
    if (clientId.isEmpty() || secret.isEmpty()) {
        CORDAN_ERROR(kTag) << QStringLiteral("signed request refused: the setting %1 is empty")
                                  .arg(clientId.isEmpty() ? QStringLiteral("cloud_client_id")
                                                          : QStringLiteral("cloud_sign_key"));
        return kNotSigned;
    }
    const qint64 reqTime = QDateTime::currentSecsSinceEpoch();
    body.insert(idKey, clientId);
    body.insert(QStringLiteral("req_time"), reqTime);
    body.insert(signKey, QString::fromLatin1(md5Hex(secret.toUtf8() + QByteArray::number(reqTime))));
    return 0;
}

int QorvNetSDK::login(const QString& mobile, const QString& email, const QString& password, int country,
                      const QString& lang) {
    CORDAN_INFO(kTag) << "login ...";
    const QString md5Pwd = qorvPasswordHash(password);
    {
        // Kept at once: a refused login still replaces it.
        std::lock_guard<std::mutex> lock(mutex_);
        loginReq_.md5Pwd = md5Pwd;
    }
    QVariantMap body;
    if (const int rc = signRequest(body); rc != 0) return rc;
    // Each account name only when given; the login screen passes one of them.
    if (!mobile.isEmpty()) body.insert(QStringLiteral("mobile"), mobile);
    if (!email.isEmpty()) body.insert(QStringLiteral("email"), email);
    body.insert(QStringLiteral("password"), md5Pwd);
    body.insert(QStringLiteral("country_code"), QString::number(country));
    body.insert(QStringLiteral("login_type"), 4);
    body.insert(QStringLiteral("login_deviceid"), QStringLiteral("login_deviceid"));
    body.insert(QStringLiteral("login_deviceinfo"), QStringLiteral("login_deviceinfo"));
    body.insert(QStringLiteral("login_lang"), lang);
    body.insert(QStringLiteral("login_os"), 8);

    QVariantMap reply;
    if (const int rc = postForResult(getLoginUrl(), body, "login fail", "login reply: ", reply, kTimeoutMs); rc != 0)
        return rc;
    const QVariantMap rsp = reply.value(QStringLiteral("body")).toMap();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        loginRsp_.userId = rsp.value(QStringLiteral("user_id")).toString();
        loginRsp_.accessToken = rsp.value(QStringLiteral("access_token")).toString();
        loginRsp_.refreshToken = rsp.value(QStringLiteral("refresh_token")).toString();
        loginRsp_.expiresAt = expiryFrom(rsp.value(QStringLiteral("expires_in")));
        loginReq_.countryCode = QString::number(country);
        loginReq_.loggedIn = true;
    }
    loggedIn_ = true;
    CORDAN_INFO(kTag) << "login ok";
    return 0;
}

int QorvNetSDK::logout() {
    // Read and cleared in one step; it stays cleared whatever follows.
    if (!loggedIn_.exchange(false)) return -1;
    CORDAN_INFO(kTag) << "logout ...";
    QVariantMap body;
    body.insert(QStringLiteral("access_token"), getAccessToken());
    QVariantMap reply;
    if (const int rc = postForResult(getLogoutUrl(), body, "request post fail", "logout reply : ", reply, kTimeoutMs);
        rc != 0)
        return rc;
    CORDAN_INFO(kTag) << "logout ok";
    return 0;
}

int QorvNetSDK::refreshToken() {
    CORDAN_INFO(kTag) << "refresh token ...";
    QVariantMap body;
    if (const int rc = signRequest(body); rc != 0) return rc;
    const QorvLoginRsp current = getLoginRsp();
    body.insert(QStringLiteral("refresh_token"), current.refreshToken);
    body.insert(QStringLiteral("user_id"), current.userId);
    QVariantMap reply;
    if (const int rc =
            postForResult(getRefreshTokenUrl(), body, "refresh token fail", "refresh reply: ", reply, kTimeoutMs);
        rc != 0)
        return rc;
    const QVariantMap rsp = reply.value(QStringLiteral("body")).toMap();
    int32_t expiresAt = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        loginRsp_.accessToken = rsp.value(QStringLiteral("access_token")).toString();
        loginRsp_.refreshToken = rsp.value(QStringLiteral("refresh_token")).toString();
        loginRsp_.expiresAt = expiresAt = expiryFrom(rsp.value(QStringLiteral("expires_in")));
    }
    CORDAN_INFO(kTag) << QStringLiteral("refresh token ok %1").arg(expiresAt);
    return 0;
}

int QorvNetSDK::getLoginExpiresIn() {
    std::lock_guard<std::mutex> lock(mutex_);
    return loginRsp_.expiresAt - 60;
}

QString QorvNetSDK::getAccessToken() {
    std::lock_guard<std::mutex> lock(mutex_);
    return loginRsp_.accessToken;
}

QorvLoginReq QorvNetSDK::getLoginReq() {
    std::lock_guard<std::mutex> lock(mutex_);
    return loginReq_;
}

void QorvNetSDK::setLoginReq(const QorvLoginReq& req) {
    std::lock_guard<std::mutex> lock(mutex_);
    loginReq_ = req;
}

QorvLoginRsp QorvNetSDK::getLoginRsp() {
    std::lock_guard<std::mutex> lock(mutex_);
    return loginRsp_;
}

void QorvNetSDK::setLoginRsp(const QorvLoginRsp& rsp) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        loginRsp_ = rsp;
    }
    loggedIn_ = true;
}

// ---- addresses ----

void QorvNetSDK::setHttpUrl(const QString& host) {
    const bool usable = isBareHost(host);
    if (!usable)
        CORDAN_WARNING(kTag) << QStringLiteral("api gateway \"%1\" is not a bare host name; cloud routes cleared")
                                    .arg(host.left(256));
    const QString base = usable ? QStringLiteral("https://%1:%2").arg(host).arg(ostrel::settings::integer("cloud_port"))
                                : QString();
    auto route = [&](const char* path) { return usable ? base + QLatin1String(path) : QString(); };
    std::lock_guard<std::mutex> lock(mutex_);
    baseUrl_ = base;
    loginUrl_ = route("/v3/user/login");
    logoutUrl_ = route("/v3/user/logout");
    refreshTokenUrl_ = route("/v3/user/refreshtoken");
    deviceListUrl_ = route("/v3/userdevice/devicelist");
    dpDeviceListUrl_ = route("/v3/userdevice/dpdevicelist");
    deviceStatisticsUrl_ = route("/v3/userdevice/devicestatistics");
    dpSetUrl_ = route("/v3/iotdp/dpset");
    dpGetUrl_ = route("/v3/iotdp/dpget");
}

void QorvNetSDK::setIotGwUrl(const QString& url) {
    std::lock_guard<std::mutex> lock(mutex_);
    iotGwUrl_ = url;
}

void QorvNetSDK::setGlbsUrl(const QString& url) {
    std::lock_guard<std::mutex> lock(mutex_);
    glbsUrl_ = url;
}

#define QORV_COPY_UNDER_MUTEX(getter, member)      \
    QString QorvNetSDK::getter() {                \
        std::lock_guard<std::mutex> lock(mutex_); \
        return member;                            \
    }
QORV_COPY_UNDER_MUTEX(getHttpUrl, baseUrl_)
QORV_COPY_UNDER_MUTEX(getIotGwUrl, iotGwUrl_)
QORV_COPY_UNDER_MUTEX(getGlbsUrl, glbsUrl_)
QORV_COPY_UNDER_MUTEX(getLoginUrl, loginUrl_)
QORV_COPY_UNDER_MUTEX(getLogoutUrl, logoutUrl_)
QORV_COPY_UNDER_MUTEX(getRefreshTokenUrl, refreshTokenUrl_)
QORV_COPY_UNDER_MUTEX(getDevListUrl, dpDeviceListUrl_)
QORV_COPY_UNDER_MUTEX(getDevStaticsticUrl, deviceStatisticsUrl_)
QORV_COPY_UNDER_MUTEX(getDPSetUrl, dpSetUrl_)
QORV_COPY_UNDER_MUTEX(getDPGetUrl, dpGetUrl_)
#undef QORV_COPY_UNDER_MUTEX
