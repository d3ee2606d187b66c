// QorvNetSDK's life, its two request wrappers and the device registry.
#include "core_cloud/qorv/qorvnetsdk.h"

#include <QJsonDocument>
#include <QMetaType>

#include <algorithm>

#include <ostrel/settings.h>

#include "core_base/cordanlog.h"
#include "core_cloud/qorv/qorvdeviceimpl.h"
#include "core_cloud/qorv/qorvreply.h"
#include "core_cloud/qorv/qorvwebsocket.h"
#include "core_cloud/web/httphelper.h"

namespace {
const char* const kTag = "(qorvsdk)";
}  // namespace

QorvNetSDK::QorvNetSDK(HttpHelper* http, QorvWebSocket* socket)
    : http_(http), socket_(socket), baseUrl_(QString::fromStdString(ostrel::settings::text("cloud_default_url"))) {
    qRegisterMetaType<QorvDeviceParam>("QorvDeviceParam");
    initSignalSlots();
}

QorvNetSDK::~QorvNetSDK() {
    std::lock_guard<std::mutex> lock(mutex_);
    registry_.clear();
}

void QorvNetSDK::initSignalSlots() {
    const auto unique = Qt::UniqueConnection;
    connect(http_, &HttpHelper::sig_asyncReply, this, &QorvNetSDK::onAsyncReply, unique);
    connect(socket_, &QorvWebSocket::binaryMessageReceived, this,
            &QorvNetSDK::onWebSocketBinMsgReceived, unique);
    connect(socket_, &QorvWebSocket::disconnected, this, &QorvNetSDK::sig_wsDisconnected, unique);
    connect(socket_, &QorvWebSocket::disconnected, this, &QorvNetSDK::onWsDisconnected, unique);
}

void QorvNetSDK::start() {
    http_->start();
    socket_->start();
}

void QorvNetSDK::stop() {
    http_->stop();
    socket_->stop();
}

void QorvNetSDK::setAgentToken(const QByteArray& token) {
    http_->setAgentToken(token);
    socket_->setAgentToken(token);
}

// ---- requests ----

int QorvNetSDK::httpRequestPost(const QString& url, const QVariantMap& request, int timeout, QVariantMap& reply) {
    const QByteArray body = QJsonDocument::fromVariant(request).toJson(QJsonDocument::Compact);
    QByteArray bytes;
    // Blocks this caller only (see HttpHelper).
    const int rc = http_->requestPost(url, body, &bytes, timeout);
    if (rc != 0) {
        CORDAN_ERROR(kTag) << QStringLiteral("reply err: %1").arg(rc);
        return rc;
    }
    reply = QorvReply::parseObject(bytes);
    return 0;
}

int QorvNetSDK::httpRequestPostAsync(const QString& url, const QVariantMap& request) {
    const QByteArray body = QJsonDocument::fromVariant(request).toJson(QJsonDocument::Compact);
    return http_->requestPostAsync(url, body);
}

int QorvNetSDK::postForResult(const QString& url, const QVariantMap& body, const char* transportText,
                              const char* replyText, QVariantMap& reply, int timeout, const QStringList& secrets) {
    if (const int rc = httpRequestPost(url, body, timeout, reply); rc != 0) {
        CORDAN_ERROR(kTag) << transportText;
        return rc;
    }
    const int result = QorvReply::resultOf(reply);
    if (result != 0) {
        const QorvLoginRsp rsp = getLoginRsp();
        CORDAN_ERROR(kTag) << QLatin1String(replyText) +
                                  QorvReply::logText(reply, QStringList{rsp.accessToken, rsp.refreshToken} + secrets);
    }
    return result;
}

// ---- registry ----

void QorvNetSDK::markDevicePointer(const QSharedPointer<DeviceAbstract>& device) {
    std::lock_guard<std::mutex> lock(mutex_);
    registry_.append(device);
}

void QorvNetSDK::unmarkDevicePointer(const QSharedPointer<DeviceAbstract>& device) {
    std::lock_guard<std::mutex> lock(mutex_);
    registry_.erase(std::remove_if(registry_.begin(), registry_.end(),
                                   [&](const QSharedPointer<DeviceAbstract>& entry) { return entry == device; }),
                    registry_.end());
}

QSharedPointer<QorvDeviceImpl> QorvNetSDK::getQorvDevice(const QString& did) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& entry : registry_) {
        auto device = qSharedPointerDynamicCast<QorvDeviceImpl>(entry);
        if (device && device->getCloudID() == did) return device;
    }
    return {};
}
