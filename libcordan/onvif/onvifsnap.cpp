#include "onvif/onvifsnap.h"

#include <QUrl>

#include "onvif/onvifdevice.h"
#include "onvif/onvifquery.h"
#include "onvif/onvifrequest.h"
#include "onvif/onvifsoap.h"

namespace {

constexpr int kTimeoutMs = 1500;

// The decoder for the bytes, by their signature; only JPEG and PNG are taken.
const char* imageFormat(const QByteArray& bytes) {
    if (bytes.startsWith("\xFF\xD8\xFF")) return "JPEG";
    if (bytes.startsWith("\x89PNG\r\n\x1A\n")) return "PNG";
    return nullptr;
}

// An address a camera wrote with an account in it loses the account: none is
// kept, shown or sent in an address.
QString withoutCredentials(const QString& address) {
    const QUrl url(address, QUrl::TolerantMode);
    if (!url.isValid() || url.userInfo().isEmpty()) return address;
    return url.adjusted(QUrl::RemoveUserInfo).toString();
}

}  // namespace

OnvifSnap::OnvifSnap(OnvifDevice* device) : QObject(device), device_(device) {}

QString OnvifSnap::getSnapshotUri(const QString& profileToken) {
    if (device_->mediaAddr.isEmpty()) return QString();
    const QByteArray body =
        OnvifSoap::fillTemplate(QStringLiteral("GetSnapshotUri"), device_->securityHeader(), {profileToken});
    QByteArray data;
    if (device_->checkData(device_->request()->post(device_->mediaAddr, body, kTimeoutMs), data,
                           QStringLiteral("请求截图"))) {
        OnvifQuery query;
        if (query.setData(data)) {
            device_->snapshotUri = withoutCredentials(query.parseUri());
            if (!device_->snapshotUri.isEmpty())
                emit receiveInfo(QStringLiteral("抓图地址 -> %1").arg(device_->snapshotUri));
        }
    }
    return device_->snapshotUri;
}

QImage OnvifSnap::snapImage(const QString& profileToken) {
    getSnapshotUri(profileToken);
    if (device_->snapshotUri.isEmpty()) return QImage();
    QNetworkReply* reply = device_->request()->getAuthorized(device_->snapshotUri, device_->userName,
                                                             device_->userPwd, kMaxImageBytes, kTimeoutMs);
    QByteArray bytes;
    if (!device_->checkData(reply, bytes, QStringLiteral("收到截图"))) return QImage();
    const char* format = imageFormat(bytes);
    if (!format || bytes.size() > kMaxImageBytes) return QImage();
    return QImage::fromData(bytes, format);
}
