#include "onvif/onvifbase.h"

#include "onvif/onvifdevice.h"
#include "onvif/onvifquery.h"
#include "onvif/onvifrequest.h"
#include "onvif/onvifsoap.h"

namespace {

constexpr int kTimeoutMs = 1500;
constexpr int kProfilesTimeoutMs = 4500;

}  // namespace

OnvifBase::OnvifBase(OnvifDevice* device) : QObject(device), device_(device) {}

bool OnvifBase::getCapabilities() {
    // Sent as read: cameras answer it before any account is known.
    QNetworkReply* reply =
        device_->request()->post(device_->onvifAddr, OnvifSoap::readTemplate(QStringLiteral("GetCapabilities")),
                                 kTimeoutMs);
    QByteArray data;
    if (!device_->checkData(reply, data, QStringLiteral("获取能力文件"))) return false;
    OnvifQuery query;
    if (query.setData(data)) {
        const OnvifServiceAddrs addrs = query.parseCapabilities();
        device_->mediaAddr = addrs.media;
        device_->ptzAddr = addrs.ptz;
    }
    return true;
}

bool OnvifBase::getDeviceInfo(OnvifDeviceInfo& deviceInfo) {
    const QString envelope =
        OnvifSoap::soapEnvelope(device_->securityHeader(), QStringLiteral("GetDeviceInformation"), true);
    QNetworkReply* reply = device_->request()->post(device_->onvifAddr, envelope.toUtf8(), kTimeoutMs);
    QByteArray data;
    if (!device_->checkData(reply, data, QStringLiteral("获取设备信息"))) return false;
    OnvifQuery query;
    if (query.setData(data)) query.parseDeviceInfo(deviceInfo);
    return true;
}

bool OnvifBase::getServices() {
    const QByteArray body = OnvifSoap::fillTemplate(QStringLiteral("GetServices"), device_->securityHeader());
    QNetworkReply* reply = device_->request()->post(device_->onvifAddr, body, kTimeoutMs);
    QByteArray data;
    if (!device_->checkData(reply, data, QStringLiteral("获取服务文件"))) return false;
    OnvifQuery query;
    if (query.setData(data)) {
        const OnvifServiceAddrs addrs = query.parseServices();
        device_->mediaAddr = addrs.media;
        device_->ptzAddr = addrs.ptz;
        device_->imagingAddr = addrs.imaging;
        device_->eventAddr = addrs.events;
    }
    return true;
}

QList<OnvifProfileInfo> OnvifBase::getProfiles() {
    if (device_->mediaAddr.isEmpty()) return {};
    const QByteArray body = OnvifSoap::fillTemplate(QStringLiteral("GetProfiles"), device_->securityHeader());
    QNetworkReply* reply = device_->request()->post(device_->mediaAddr, body, kProfilesTimeoutMs);
    QByteArray data;
    if (!device_->checkData(reply, data, QStringLiteral("获取媒体文件"))) return {};
    OnvifQuery query;
    if (!query.setData(data)) return {};
    const QList<OnvifProfileInfo> profiles = query.parseProfiles();
    if (!profiles.isEmpty()) device_->profileToken = profiles.first().token;
    return profiles;
}

QString OnvifBase::getStreamUri(const QString& profileToken) {
    if (device_->mediaAddr.isEmpty()) return QString();
    const QByteArray body =
        OnvifSoap::fillTemplate(QStringLiteral("GetStreamUri"), device_->securityHeader(), {profileToken});
    QNetworkReply* reply = device_->request()->post(device_->mediaAddr, body, kTimeoutMs);
    QByteArray data;
    if (device_->checkData(reply, data, QStringLiteral("获取视频地址"))) {
        OnvifQuery query;
        if (query.setData(data)) device_->streamUri = query.parseUri();
    }
    return device_->streamUri;
}
