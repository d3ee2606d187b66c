#include "onvif/onvifdevice.h"

#include <QNetworkReply>

#include "onvif/onvifbase.h"
#include "onvif/onvifdefaults.h"
#include "onvif/onvifevent.h"
#include "onvif/onvifother.h"
#include "onvif/onvifptz.h"
#include "onvif/onvifrequest.h"
#include "onvif/onvifsnap.h"
#include "onvif/onvifsoap.h"
#include "onvif/onvifsoapfault.h"
#include "onvif/onvifvideo.h"

namespace {

// The snapshot's flag: its bytes are an image, not a reply to show.
const QString kSnapshotFlag = QStringLiteral("收到截图");

QString errorText(const QString& flag, const QString& code, const QString& text) {
    return QStringLiteral("%1 -> 错误标识: %2  错误信息: %3").arg(flag, code, text);
}

}  // namespace

OnvifDevice::OnvifDevice(QNetworkAccessManager* network, QObject* parent)
    : QObject(parent),
      userName(OnvifDefaults::userName()),
      userPwd(OnvifDefaults::password()),
      timeZone(OnvifDefaults::timeZone()) {
    request_ = new OnvifRequest(network, this);
    connect(request_, &OnvifRequest::sendData, this, &OnvifDevice::sendData);
    connect(request_, &OnvifRequest::receiveData, this, &OnvifDevice::receiveData);
    base_ = new OnvifBase(this);
    ptz_ = new OnvifPtz(this);
    video_ = new OnvifVideo(this);
    event_ = new OnvifEvent(this);
    // Every notification of a pull reply, in place of the first one alone.
    connect(request_, &OnvifRequest::receiveEvents, event_, &OnvifEvent::receiveEvents);
    connect(event_, &OnvifEvent::receiveInfo, this, &OnvifDevice::receiveInfo);
    connect(event_, qOverload<const QString&, const OnvifEventInfo&>(&OnvifEvent::receiveEvent), this,
            &OnvifDevice::receiveEvent);
    snap_ = new OnvifSnap(this);
    connect(snap_, &OnvifSnap::receiveInfo, this, &OnvifDevice::receiveInfo);
    other_ = new OnvifOther(this);
}

QString OnvifDevice::getUserToken() const { return OnvifSoap::usernameToken(userName, userPwd); }

QString OnvifDevice::securityHeader() const { return OnvifSoap::securityHeader(getUserToken()); }

void OnvifDevice::setUserInfo(const QString& name, const QString& pwd) {
    userName = name;
    userPwd = pwd;
}

void OnvifDevice::setOnvifAddr(const QString& addr) { onvifAddr = addr; }

void OnvifDevice::setDeviceData(const OnvifDeviceData& deviceData) {
    userName = deviceData.userName;
    userPwd = deviceData.userPwd;
    onvifAddr = deviceData.onvifAddr;
}

void OnvifDevice::setDeviceInfo(const OnvifDeviceInfo& info) { deviceInfo = info; }

bool OnvifDevice::checkData(QNetworkReply* reply, QByteArray& data, const QString& flag) {
    if (!reply) return false;
    const bool finished = reply->isFinished();
    // An aborted reply is closed and has nothing to read.
    data = reply->isOpen() ? reply->readAll() : QByteArray();
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        emit receiveError(errorText(flag, QString::number(reply->error()), reply->errorString()));
        return false;
    }
    // A reply cut off by the time-out is no answer, whatever part of it came.
    if (!finished || data.isEmpty()) return false;
    OnvifSoapFault fault;
    if (flag != kSnapshotFlag && OnvifSoap::readFault(data, &fault)) {
        emit receiveError(errorText(flag, fault.code, fault.reason));
        return false;
    }
    if (flag != kSnapshotFlag) emit receiveData(data);
    return true;
}

OnvifDeviceInfo OnvifDevice::getDeviceInfo() {
    base_->getDeviceInfo(deviceInfo);
    return deviceInfo;
}

bool OnvifDevice::getServices() { return base_->getServices(); }
bool OnvifDevice::getCapabilities() { return base_->getCapabilities(); }
QList<OnvifProfileInfo> OnvifDevice::getProfiles() { return base_->getProfiles(); }
QString OnvifDevice::getStreamUri(const QString& token) { return base_->getStreamUri(token); }

bool OnvifDevice::ptzControl(uchar type, const QString& token, double x, double y, double z) {
    return ptz_->ptzControl(type, token, x, y, z);
}

bool OnvifDevice::ptzPreset(uchar type, const QString& token, const QString& presetToken, const QString& presetName) {
    return ptz_->ptzPreset(type, token, presetToken, presetName);
}

QList<OnvifPresetInfo> OnvifDevice::getPresets(const QString& token) { return ptz_->getPresets(token); }

QList<OnvifVideoSource> OnvifDevice::getVideoSources() { return video_->getVideoSources(); }

void OnvifDevice::getImageOption(const QString& videoSource, OnvifImageSetting& imageSetting) {
    video_->getImageOption(videoSource, imageSetting);
}

void OnvifDevice::getImageSetting(const QString& videoSource, OnvifImageSetting& imageSetting) {
    video_->getImageSetting(videoSource, imageSetting);
}

bool OnvifDevice::setImageSetting(const QString& videoSource, const OnvifImageSetting& imageSetting) {
    return other_->setImageSetting(videoSource, imageSetting);
}

QString OnvifDevice::getEvent(const QString& timeout) { return event_->getEvent(timeout); }
void OnvifDevice::pullMessage(const QString& timeout) { event_->pullMessage(timeout); }
QString OnvifDevice::getSnapshotUri(const QString& token) { return snap_->getSnapshotUri(token); }
QImage OnvifDevice::snapImage(const QString& token) { return snap_->snapImage(token); }

QString OnvifDevice::systemReboot() { return other_->systemReboot(); }
QString OnvifDevice::getNtp() { return other_->getNtp(); }
bool OnvifDevice::setNtp(const QString& ntp, bool isIp) { return other_->setNtp(ntp, isIp); }
OnvifNetConfig OnvifDevice::getNetConfig() { return other_->getNetConfig(); }
bool OnvifDevice::setNetConfig(const OnvifNetConfig& netConfig) { return other_->setNetConfig(netConfig); }
QString OnvifDevice::getDateTime() { return other_->getDateTime(); }
bool OnvifDevice::setDateTime(const QDateTime& datetime, bool ntp) { return other_->setDateTime(datetime, ntp); }
