#include "onvif/onvifvideo.h"

#include "onvif/onvifdevice.h"
#include "onvif/onvifquery.h"
#include "onvif/onvifrequest.h"
#include "onvif/onvifsoap.h"

namespace {

constexpr int kTimeoutMs = 1500;

}  // namespace

OnvifVideo::OnvifVideo(OnvifDevice* device) : QObject(device), device_(device) {}

template <class Apply>
bool OnvifVideo::request(const QString& address, const QString& name, const QStringList& args, const QString& flag,
                         Apply apply) {
    if (address.isEmpty()) return false;
    const QByteArray body = OnvifSoap::fillTemplate(name, device_->securityHeader(), args);
    QByteArray data;
    if (!device_->checkData(device_->request()->post(address, body, kTimeoutMs), data, flag)) return false;
    OnvifQuery query;
    if (!query.setData(data)) return false;
    apply(query);
    return true;
}

QList<OnvifVideoSource> OnvifVideo::getVideoSources() {
    QList<OnvifVideoSource> sources;
    request(device_->mediaAddr, QStringLiteral("GetVideoSources"), {}, QStringLiteral("获取视频配置"),
            [&](const OnvifQuery& q) { sources = q.parseVideoSources(); });
    return sources;
}

void OnvifVideo::getImageOption(const QString& videoSource, OnvifImageSetting& imageSetting) {
    request(device_->imagingAddr, QStringLiteral("GetOptions"), {videoSource}, QStringLiteral("获取参数范围"),
            [&](const OnvifQuery& q) { q.parseImageOptions(imageSetting); });
}

void OnvifVideo::getImageSetting(const QString& videoSource, OnvifImageSetting& imageSetting) {
    request(device_->imagingAddr, QStringLiteral("GetImagingSettings"), {videoSource},
            QStringLiteral("获取图片参数"), [&](const OnvifQuery& q) { q.parseImageSettings(imageSetting); });
}

bool OnvifVideo::setImageSetting(const QString&, const OnvifImageSetting&) { return false; }
