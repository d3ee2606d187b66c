#include "core_cloud/qorv/qorvdeviceimpl.h"

#include <utility>

#include "core_base/cordanlog.h"
#include "core_cloud/qorv/qorvnetsdk.h"

namespace {
const char* const kTag = "(qorvdvcip)";
}

QorvDeviceImpl::QorvDeviceImpl(int channelCount, int streamCount)
    : CloudDevice(channelCount, streamCount, true), channelCount_(channelCount), streamCount_(streamCount) {}

QorvDeviceImpl::~QorvDeviceImpl() = default;

// ---- the device record ----

void QorvDeviceImpl::setParam(const QorvDeviceParam& param) {
    // Copied before and swapped under the lock; the old record goes after it.
    QorvDeviceParam incoming = param;
    std::lock_guard<std::mutex> lock(paramMutex_);
    std::swap(param_, incoming);
}

QorvDeviceParam QorvDeviceImpl::getParam() {
    std::lock_guard<std::mutex> lock(paramMutex_);
    return param_;
}

QString QorvDeviceImpl::getCloudID() {
    std::lock_guard<std::mutex> lock(paramMutex_);
    return param_.did;
}

QString QorvDeviceImpl::getDebugTitle() { return getCloudID(); }

QString QorvDeviceImpl::serialNumber() { return getCloudID(); }

// ---- intake ----

void QorvDeviceImpl::handleLiveData(const QVariantMap&) {
    CORDAN_DEBUG(kTag) << QStringLiteral("%1 --> live frame dropped: no frame intake").arg(getDebugTitle());
}

void QorvDeviceImpl::handleVodData(const QVariantMap&) {
    CORDAN_DEBUG(kTag) << QStringLiteral("%1 --> playback frame dropped: no frame intake").arg(getDebugTitle());
}

int QorvDeviceImpl::handleLiveSdp(const QByteArray&) {
    CORDAN_DEBUG(kTag) << QStringLiteral("%1 --> live stream description dropped").arg(getDebugTitle());
    return NotSupported;
}

void QorvDeviceImpl::handleVodSdp(const QByteArray&) {
    CORDAN_DEBUG(kTag) << QStringLiteral("%1 --> playback stream description dropped").arg(getDebugTitle());
}

void QorvDeviceImpl::handleVodEnd() {
    CORDAN_DEBUG(kTag) << QStringLiteral("%1 --> playback end dropped").arg(getDebugTitle());
}

// ---- counts ----

WyvTransportProtocol QorvDeviceImpl::getStreamProtocol() { return TransQorv; }
int QorvDeviceImpl::getStreamCount() { return channelCount_ * streamCount_; }
int QorvDeviceImpl::getLensCount() { return channelCount_; }
int QorvDeviceImpl::getChannelCount() { return channelCount_; }
int QorvDeviceImpl::getStreamCountPerChannel() { return channelCount_ > 0 ? streamCount_ / channelCount_ : 0; }

// ---- connection state ----

bool QorvDeviceImpl::isConnectParaUsable() {
    const QorvDeviceParam param = getParam();
    return !param.did.isEmpty() && QorvNetSDK::Instance()->isReady() && param.onoffLine == 2;
}

bool QorvDeviceImpl::isConnectable() {
    const WyvChannelStatus status = getConnectStatus();
    return status != ConnectSucceed && status != StreamOpening;
}

bool QorvDeviceImpl::isNeedReconnect() { return false; }

void QorvDeviceImpl::onConnectResult(void*, WyvChannelStatus) {}

// ---- operations that go to the agent (not built yet) ----

WyvRetError QorvDeviceImpl::connect(int, int) { return NotSupported; }
void QorvDeviceImpl::disconnect() {}
WyvRetError QorvDeviceImpl::enableMediaTransmit(int, int, bool) { return NotSupported; }
WyvRetError QorvDeviceImpl::requestVideoIFrame(int, int) { return NotSupported; }
WyvRetError QorvDeviceImpl::startTalk(int) { return NotSupported; }
WyvRetError QorvDeviceImpl::stopTalk(int) { return NotSupported; }
WyvRetError QorvDeviceImpl::sendTalkData(int, char*, int) { return NotSupported; }
WyvRetError QorvDeviceImpl::syncDeviceTime() { return NotSupported; }
WyvRetError QorvDeviceImpl::ptzControl(int, WyvPtzCommand, int, int) { return NotSupported; }
WyvRetError QorvDeviceImpl::vodQueryMonth(unsigned, const VodQueryMonth&, int&, int) { return NotSupported; }
WyvRetError QorvDeviceImpl::vodQueryDay(unsigned, const VodQueryDay&, QList<VodFragment>&, int) {
    return NotSupported;
}
WyvRetError QorvDeviceImpl::vodStart(unsigned, const VodStartPara&, unsigned&) { return NotSupported; }
WyvRetError QorvDeviceImpl::vodStop(unsigned, unsigned) { return NotSupported; }
WyvRetError QorvDeviceImpl::vodPause(unsigned, unsigned) { return NotSupported; }
WyvRetError QorvDeviceImpl::vodResume(unsigned, unsigned) { return NotSupported; }
WyvRetError QorvDeviceImpl::vodSeek(unsigned, unsigned, const QDateTime&) { return NotSupported; }
WyvRetError QorvDeviceImpl::vodSetSpeed(unsigned, unsigned, int) { return NotSupported; }

// ---- what a cloud device accepts and does nothing with: success, not 5 ----

WyvRetError QorvDeviceImpl::rebootDevice(int) { return Success; }
WyvRetError QorvDeviceImpl::resetDevice(int, int) { return Success; }
WyvRetError QorvDeviceImpl::clearCustomData() { return Success; }
WyvRetError QorvDeviceImpl::getDeviceTime(QDateTime&) { return Success; }
WyvRetError QorvDeviceImpl::setVideoEncoder(const WyvVideoPara&) { return Success; }
WyvRetError QorvDeviceImpl::setVideoQualityHigh(const WyvVideoQualityHigh&) { return Success; }
WyvRetError QorvDeviceImpl::setAudioEncoder(const WyvAudioPara&) { return Success; }
WyvRetError QorvDeviceImpl::setVideoOSD(const WyvOSDPara&) { return Success; }
WyvRetError QorvDeviceImpl::lanSetNetwork(const char*, const WyvNetPara&) { return Success; }
WyvRetError QorvDeviceImpl::lanSetFactoryTestMode(int) { return Success; }
WyvRetError QorvDeviceImpl::setQWT(const WyvQwtPara&) { return Success; }
WyvRetError QorvDeviceImpl::setLamp(const WyvLampPara&) { return Success; }
WyvRetError QorvDeviceImpl::setVideoColor(const WyvImagePara&) { return Success; }
WyvRetError QorvDeviceImpl::setDefaultUser(const WyvAccountPara&) { return Success; }
WyvRetError QorvDeviceImpl::setSystem(const WyvSystemPara&) { return Success; }
WyvRetError QorvDeviceImpl::setSystemMaintenance(const WyvSystemMaintenance&) { return Success; }
WyvRetError QorvDeviceImpl::setGB28181(const WyvGB28181Para&) { return Success; }
WyvRetError QorvDeviceImpl::getStorageDiskInfo(WyvStorageDisk&) { return Success; }
WyvRetError QorvDeviceImpl::formatStorageDisk(const WyvFormatProgressCallback&) { return Success; }
WyvRetError QorvDeviceImpl::factoryTestMic() { return Success; }
WyvRetError QorvDeviceImpl::factoryTestSpeaker() { return Success; }
WyvRetError QorvDeviceImpl::factoryTestIRCut(int) { return Success; }
WyvRetError QorvDeviceImpl::factoryTestLamp(WyvLampType) { return Success; }
WyvRetError QorvDeviceImpl::factoryTestAlarmIn() { return Success; }
WyvRetError QorvDeviceImpl::factoryTestAlarmOut() { return Success; }
WyvRetError QorvDeviceImpl::getFactoryTestWifiSignal(WyvWifiData&) { return Success; }
WyvRetError QorvDeviceImpl::factoryTestMultiSensor() { return Success; }
WyvRetError QorvDeviceImpl::getFactoryTest4gSignal(Wyv4GSignal&) { return Success; }
WyvRetError QorvDeviceImpl::importConfigFile(const WyvImportProgressCallback&) { return Success; }
WyvRetError QorvDeviceImpl::importCustomFile(const WyvImportProgressCallback&) { return Success; }
WyvRetError QorvDeviceImpl::upgradeFirmware(const QByteArray&, const WyvUpgradeProgressCallback&, int, int, int, int) {
    return Success;
}
