#include "core_cloud/qorv/qorvdeviceimpl.h"

#include <utility>

#include "core_base/cordanlog.h"
#include "core_cloud/qorv/qorvjsontext.h"
#include "core_cloud/qorv/qorvnetsdk.h"
#include "core_cloud/qorv/qorvreply.h"
#include "core_cloud/web/httphelper.h"

namespace {
const char* const kTag = QorvDeviceImpl::kLogTag;
}

QorvDeviceImpl::QorvDeviceImpl(int channelCount, int streamCount, QorvNetSDK* sdk)
    : CloudDevice(channelCount, streamCount, true), sdk_(sdk), channelCount_(channelCount), streamCount_(streamCount) {}

QorvNetSDK* QorvDeviceImpl::sdk() const { return sdk_ ? sdk_ : QorvNetSDK::Instance(); }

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

// ---- counts ----

WyvTransportProtocol QorvDeviceImpl::getStreamProtocol() { return TransQorv; }
int QorvDeviceImpl::getStreamCount() { return channelCount_ * streamCount_; }
int QorvDeviceImpl::getLensCount() { return channelCount_; }
int QorvDeviceImpl::getChannelCount() { return channelCount_; }
int QorvDeviceImpl::getStreamCountPerChannel() { return channelCount_ > 0 ? streamCount_ / channelCount_ : 0; }

// ---- connection state ----

bool QorvDeviceImpl::isConnectParaUsable() {
    const QorvDeviceParam param = getParam();
    return !param.did.isEmpty() && sdk()->isReady() && param.onoffLine == 2;
}

bool QorvDeviceImpl::isConnectable() {
    const WyvChannelStatus status = getConnectStatus();
    return status != ConnectSucceed && status != StreamOpening;
}

bool QorvDeviceImpl::isNeedReconnect() { return false; }

void QorvDeviceImpl::onConnectResult(void*, WyvChannelStatus) {}

// ---- the POST routine ----

int QorvDeviceImpl::httpRequestPost(const QString& url, const QVariantMap& request, int timeoutMs,
                                    QVariantMap& reply) {
    QByteArray bytes;
    // Blocks this caller only; the helper's thread does the network work.
    const int rc = sdk()->httpHelper()->requestPost(url, QorvJsonText::compact(request), &bytes, timeoutMs);
    if (rc != 0) {
        CORDAN_ERROR(kTag) << QStringLiteral("%1 --> %2 request reply err %3").arg(getDebugTitle(), url).arg(rc);
        return rc;
    }
    reply = QorvReply::parseObject(bytes);
    return 0;
}

// ---- connection ----

int QorvDeviceImpl::openDevice(int timeoutMs) {
    static const Command open{"opendevice", "%1 --> open device request ret %2", "%1 --> open device reply %2"};
    QVariantMap reply;
    return runCommand(open, baseRequest(), reply, timeoutMs);
}

int QorvDeviceImpl::closeDevice() {
    static const Command close{"closedevice", "%1 --> close device request ret %2", "%1 --> close device reply %2"};
    return runCommand(close, baseRequest());
}

WyvRetError QorvDeviceImpl::connect(int timeoutSeconds, int) {
    const QString did = getDebugTitle();
    CORDAN_INFO(kTag) << QStringLiteral("connect %1 ...").arg(did);
    if (!sdk()->isReady()) {
        CORDAN_ERROR(kTag) << "qorv net sdk not ready";
        return Failed;
    }
    if (getStreamProtocol() != TransQorv) {
        CORDAN_ERROR(kTag) << QStringLiteral("%1 --> invalid stream proto %2").arg(did).arg(int(getStreamProtocol()));
        return Failed;
    }
    if (!isConnectable()) {
        CORDAN_WARNING(kTag) << QStringLiteral("%1 --> state (%2) does not require connect")
                                    .arg(did)
                                    .arg(int(getConnectStatus()));
        return AlreadyDone;
    }
    setConnectStatus(StreamOpening);
    const int rc = openDevice(static_cast<int>(qBound<qint64>(0, qint64(timeoutSeconds) * 1000, INT32_MAX)));
    if (rc == 0) {
        setConnectStatus(ConnectSucceed);
        CORDAN_INFO(kTag) << QStringLiteral("connect %1 ok").arg(did);
        return Success;
    }
    CORDAN_ERROR(kTag) << QStringLiteral("%1 --> openDevice err %2").arg(did).arg(rc);
    setConnectStatus(UnknownStatus);
    return Failed;
}

void QorvDeviceImpl::disconnect() {
    if (!sdk()->isReady()) {
        CORDAN_ERROR(kTag) << "qorv net sdk not ready";
        return;
    }
    CORDAN_INFO(kTag) << QStringLiteral("disconnect %1 ...").arg(getDebugTitle());
    closeDevice();  // the device is closed for us whatever the agent answers
    setConnectStatus(StreamClosed);
}

// The stream argument is not used: the channel is both the live slot and
// what the agent is told.
WyvRetError QorvDeviceImpl::enableMediaTransmit(int channel, int, bool on) {
    if (!sdk()->isReady()) {
        CORDAN_WARNING(kTag) << "qorv sdk not ready";
        return NotInited;
    }
    if (getStreamEnabled(channel) == on) return AlreadyDone;
    setStreamEnabled(channel, on);
    const QString did = getDebugTitle();
    WyvRetError result = Success;
    if (on) {
        CORDAN_DEBUG(kTag) << QStringLiteral("live start [%1:%2]").arg(did).arg(channel);
        if (const int rc = connVideoPlay(channel); rc != 0) {
            setStreamEnabled(channel, false);
            CORDAN_ERROR(kTag) << QStringLiteral("live video start [%1:%2] err %3").arg(did).arg(channel).arg(rc);
            result = DeviceError;
        } else if (const int arc = connAudioPlay(channel); arc != 0) {
            connVideoPause(channel);
            setStreamEnabled(channel, false);
            CORDAN_ERROR(kTag) << QStringLiteral("live audio start [%1:%2] err %3").arg(did).arg(channel).arg(arc);
            result = DeviceError;
        }
    } else {
        CORDAN_DEBUG(kTag) << QStringLiteral("live stop [%1:%2]").arg(did).arg(channel);
        if (const int rc = connVideoPause(channel); rc != 0)
            CORDAN_ERROR(kTag) << QStringLiteral("live video stop [%1:%2] err %3").arg(did).arg(channel).arg(rc);
        if (const int rc = connAudioPause(channel); rc != 0)
            CORDAN_ERROR(kTag) << QStringLiteral("live audio stop [%1:%2] err %3").arg(did).arg(channel).arg(rc);
    }
    if (!getStreamEnabled(channel)) resetLiveAVQueue(channel);
    return result;
}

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

// Imports and upgrades would report success for work never done: not
// supported instead.
WyvRetError QorvDeviceImpl::importConfigFile(const WyvImportProgressCallback&) { return NotSupported; }
WyvRetError QorvDeviceImpl::importCustomFile(const WyvImportProgressCallback&) { return NotSupported; }
WyvRetError QorvDeviceImpl::upgradeFirmware(const QByteArray&, const WyvUpgradeProgressCallback&, int, int, int, int) {
    return NotSupported;
}
