#include "core_facade/wyvnetdevice.h"

#include "core_base/deviceabstract.h"
#include "core_base/wyvdevicekindops.h"
#include "core_cloud/qorv/qorvdeviceimpl.h"
#include "core_cloud/qorv/qorvnetsdk.h"
#include "core_lan/drevikdeviceimpl.h"
#include "core_lan/tolvandeviceimpl.h"
#include "core_lan/deviceregistry.h"
#include "onvif/onvifdeviceimpl.h"

namespace {

quintptr keyOf(const QSharedPointer<DeviceAbstract>& device) { return reinterpret_cast<quintptr>(device.data()); }

QSharedPointer<DeviceAbstract> makeDevice(WyvLanP2PCmdProto protocol, int channelCount, int streamCount,
                                          CordanRuntime& runtime) {
    switch (protocol) {
        case ProtoQorv:
            return QSharedPointer<DeviceAbstract>(new QorvDeviceImpl(channelCount, streamCount));
        case ProtoDrevik:
            return QSharedPointer<DeviceAbstract>(
                new DrevikDeviceImpl(channelCount, streamCount, runtime.lanContext()));
        case ProtoTolvan:
            return QSharedPointer<DeviceAbstract>(
                new TolvanDeviceImpl(channelCount, streamCount, runtime.lanContext()));
        default:
            return QSharedPointer<DeviceAbstract>(new OnvifDeviceImpl(channelCount, streamCount));
    }
}

template <class Ops>
Ops* opsOf(const QSharedPointer<DeviceAbstract>& device) {
    return dynamic_cast<Ops*>(device.data());
}

// `call` on the device's interface of one kind; `otherwise` without a call
// for every other kind.
template <class Ops, class Result, class Call>
Result forKind(const QSharedPointer<DeviceAbstract>& device, Result otherwise, Call call) {
    Ops* ops = opsOf<Ops>(device);
    return ops ? call(*ops) : otherwise;
}

// What other kinds answer for the cloud record: every number 0, every text empty.
QorvDeviceParam zeroedParam() {
    QorvDeviceParam param;
    param.netQuality = 0;
    param.onoffLine = 0;
    param.shareState = 0;
    param.lastOnlineMs = 0;
    param.ties = 0;
    param.foundTick = 0;
    return param;
}

}  // namespace

// One registration per construction, shared by its copies; the last copy's
// end takes the device out of both registries. The cloud registry is asked
// only for cloud devices: its object belongs to the thread that first made
// it, which a LAN device's last copy must not decide.
class WyvNetDevice::Registration {
public:
    Registration(DeviceRegistry& registry, const QSharedPointer<DeviceAbstract>& device, bool cloud)
        : registry_(registry), device_(device), cloud_(cloud) {
        registry_.registerDevice(keyOf(device_), device_);
        if (cloud_) QorvNetSDK::Instance()->markDevicePointer(device_);
    }
    ~Registration() {
        registry_.unregisterDevice(keyOf(device_));
        if (cloud_) QorvNetSDK::Instance()->unmarkDevicePointer(device_);
    }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

private:
    DeviceRegistry& registry_;
    QSharedPointer<DeviceAbstract> device_;
    bool cloud_;
};

WyvNetDevice::WyvNetDevice(WyvLanP2PCmdProto protocol, int channelCount, int streamCount, CordanRuntime& runtime)
    : device_(makeDevice(protocol, channelCount, streamCount, runtime)), protocol_(protocol) {
    registration_.reset(new Registration(runtime.registry(), device_, protocol == ProtoQorv));
}

WyvNetDevice::WyvNetDevice(const QSharedPointer<DeviceAbstract>& device)
    : device_(device),
      protocol_(device ? static_cast<WyvLanP2PCmdProto>(device->getUserData().cmdProtocol) : ProtoDrevik) {}

WyvNetDevice::WyvNetDevice(const WyvNetDevice& other) = default;

WyvNetDevice& WyvNetDevice::operator=(const WyvNetDevice& other) = default;

// The registration goes before the facade's share of the device.
WyvNetDevice::~WyvNetDevice() { registration_.reset(); }

WyvRetError WyvNetDevice::checkConfigFile(const QString& path) { return DeviceAbstract::checkConfigFile(path); }

WyvRetError WyvNetDevice::checkCustomFile(const QString& path) { return DeviceAbstract::checkCustomFile(path); }

WyvRetError WyvNetDevice::checkFirmwareFile(QByteArray& image) { return DeviceAbstract::checkFirmwareFile(image); }

bool WyvNetDevice::isConfigCustomFileModelMatched() { return DeviceAbstract::isConfigCustomFileModelMatched(); }

void WyvNetDevice::setParam(const QString& ip, int port) {
    if (device_) device_->setParam(ip, port);
}

QString WyvNetDevice::getDebugTitle() { return device_ ? device_->getDebugTitle() : QString(); }

QString WyvNetDevice::serialNumber() { return device_ ? device_->serialNumber() : QString(); }

WyvTransportProtocol WyvNetDevice::getStreamProtocol() { return device_ ? device_->getStreamProtocol() : TransDrevik; }

int WyvNetDevice::getStreamCount() { return device_ ? device_->getStreamCount() : 0; }

int WyvNetDevice::getLensCount() { return device_ ? device_->getLensCount() : 0; }

int WyvNetDevice::getChannelCount() { return device_ ? device_->getChannelCount() : 0; }

int WyvNetDevice::getStreamCountPerChannel() { return device_ ? device_->getStreamCountPerChannel() : 0; }

QStringList WyvNetDevice::getRtspUrls() { return device_ ? device_->getRtspUrls() : QStringList(); }

WyvRetError WyvNetDevice::connect(int timeoutSeconds, int reserved) {
    return device_ ? device_->connect(timeoutSeconds, reserved) : Failed;
}

void WyvNetDevice::disconnect() {
    if (device_) device_->disconnect();
}

bool WyvNetDevice::isConnectParaUsable() { return device_ ? device_->isConnectParaUsable() : false; }

bool WyvNetDevice::isConnectable() { return device_ ? device_->isConnectable() : false; }

bool WyvNetDevice::isNeedReconnect() { return device_ ? device_->isNeedReconnect() : false; }

WyvRetError WyvNetDevice::enableMediaTransmit(int channel, int stream, bool on) {
    return device_ ? device_->enableMediaTransmit(channel, stream, on) : Failed;
}

WyvRetError WyvNetDevice::requestVideoIFrame(int channel, int stream) {
    return device_ ? device_->requestVideoIFrame(channel, stream) : Failed;
}

WyvRetError WyvNetDevice::startTalk(int channel) { return device_ ? device_->startTalk(channel) : Failed; }

WyvRetError WyvNetDevice::stopTalk(int channel) { return device_ ? device_->stopTalk(channel) : Failed; }

WyvRetError WyvNetDevice::sendTalkData(char* data, int length, int channel) {
    return device_ ? device_->sendTalkData(channel, data, length) : Failed;
}

WyvRetError WyvNetDevice::rebootDevice(int channel) { return device_ ? device_->rebootDevice(channel) : Failed; }

WyvRetError WyvNetDevice::resetDevice(int mode, int channel) {
    return device_ ? device_->resetDevice(channel, mode) : Failed;
}

WyvRetError WyvNetDevice::clearCustomData() { return device_ ? device_->clearCustomData() : Failed; }

WyvRetError WyvNetDevice::getDeviceTime(QDateTime& time) { return device_ ? device_->getDeviceTime(time) : Failed; }

WyvRetError WyvNetDevice::syncDeviceTime() { return device_ ? device_->syncDeviceTime() : Failed; }

WyvRetError WyvNetDevice::setVideoEncoder(const WyvVideoPara& para) {
    return device_ ? device_->setVideoEncoder(para) : Failed;
}

WyvRetError WyvNetDevice::setVideoQualityHigh(const WyvVideoQualityHigh& para) {
    return device_ ? device_->setVideoQualityHigh(para) : Failed;
}

WyvRetError WyvNetDevice::setAudioEncoder(const WyvAudioPara& para) {
    return device_ ? device_->setAudioEncoder(para) : Failed;
}

WyvRetError WyvNetDevice::setVideoOSD(const WyvOSDPara& para) { return device_ ? device_->setVideoOSD(para) : Failed; }

WyvRetError WyvNetDevice::lanSetNetwork(const char* nvrMac, const WyvNetPara& para) {
    return device_ ? device_->lanSetNetwork(nvrMac, para) : Failed;
}

WyvRetError WyvNetDevice::lanSetFactoryTestMode(int mode) {
    return device_ ? device_->lanSetFactoryTestMode(mode) : Failed;
}

WyvRetError WyvNetDevice::setQWT(const WyvQwtPara& para) { return device_ ? device_->setQWT(para) : Failed; }

WyvRetError WyvNetDevice::setLamp(const WyvLampPara& para) { return device_ ? device_->setLamp(para) : Failed; }

WyvRetError WyvNetDevice::setVideoColor(const WyvImagePara& para) {
    return device_ ? device_->setVideoColor(para) : Failed;
}

WyvRetError WyvNetDevice::setDefaultUser(const WyvAccountPara& para) {
    return device_ ? device_->setDefaultUser(para) : Failed;
}

WyvRetError WyvNetDevice::setSystem(const WyvSystemPara& para) { return device_ ? device_->setSystem(para) : Failed; }

WyvRetError WyvNetDevice::setSystemMaintenance(const WyvSystemMaintenance& para) {
    return device_ ? device_->setSystemMaintenance(para) : Failed;
}

WyvRetError WyvNetDevice::setGB28181(const WyvGB28181Para& para) {
    return device_ ? device_->setGB28181(para) : Failed;
}

WyvRetError WyvNetDevice::ptzControl(WyvPtzCommand command, int param1, int param2, int channel) {
    return device_ ? device_->ptzControl(channel, command, param1, param2) : Failed;
}

WyvRetError WyvNetDevice::getStorageDiskInfo(WyvStorageDisk& disk) {
    return device_ ? device_->getStorageDiskInfo(disk) : Failed;
}

WyvRetError WyvNetDevice::formatStorageDisk(const WyvFormatProgressCallback& progress) {
    return device_ ? device_->formatStorageDisk(progress) : Failed;
}

WyvRetError WyvNetDevice::factoryTestMic() { return device_ ? device_->factoryTestMic() : Failed; }

WyvRetError WyvNetDevice::factoryTestSpeaker() { return device_ ? device_->factoryTestSpeaker() : Failed; }

WyvRetError WyvNetDevice::factoryTestIRCut(int on) { return device_ ? device_->factoryTestIRCut(on) : Failed; }

WyvRetError WyvNetDevice::factoryTestLamp(WyvLampType type) {
    return device_ ? device_->factoryTestLamp(type) : Failed;
}

WyvRetError WyvNetDevice::factoryTestAlarmIn() { return device_ ? device_->factoryTestAlarmIn() : Failed; }

WyvRetError WyvNetDevice::factoryTestAlarmOut() { return device_ ? device_->factoryTestAlarmOut() : Failed; }

WyvRetError WyvNetDevice::getFactoryTestWifiSignal(WyvWifiData& data) {
    return device_ ? device_->getFactoryTestWifiSignal(data) : Failed;
}

WyvRetError WyvNetDevice::factoryTestMultiSensor() { return device_ ? device_->factoryTestMultiSensor() : Failed; }

WyvRetError WyvNetDevice::getFactoryTest4gSignal(Wyv4GSignal& signal) {
    return device_ ? device_->getFactoryTest4gSignal(signal) : Failed;
}

WyvRetError WyvNetDevice::importConfigFile(const WyvImportProgressCallback& progress) {
    return device_ ? device_->importConfigFile(progress) : Failed;
}

WyvRetError WyvNetDevice::importCustomFile(const WyvImportProgressCallback& progress) {
    return device_ ? device_->importCustomFile(progress) : Failed;
}

WyvRetError WyvNetDevice::upgradeFirmware(const QByteArray& image, const WyvUpgradeProgressCallback& progress,
                                          int reset, int reboot, int noCheckOdm, int channel) {
    return device_ ? device_->upgradeFirmware(image, progress, reset, reboot, noCheckOdm, channel) : Failed;
}

WyvRetError WyvNetDevice::vodQueryMonth(unsigned channel, const VodQueryMonth& query, int& result, int waitMs) {
    return device_ ? device_->vodQueryMonth(channel, query, result, waitMs) : Failed;
}

WyvRetError WyvNetDevice::vodQueryDay(unsigned channel, const VodQueryDay& query, QList<VodFragment>& fragments,
                                      int waitMs) {
    return device_ ? device_->vodQueryDay(channel, query, fragments, waitMs) : Failed;
}

WyvRetError WyvNetDevice::vodStart(unsigned channel, const VodStartPara& para, unsigned& playbackId) {
    return device_ ? device_->vodStart(channel, para, playbackId) : Failed;
}

WyvRetError WyvNetDevice::vodStop(unsigned channel, unsigned playbackId) {
    return device_ ? device_->vodStop(channel, playbackId) : Failed;
}

WyvRetError WyvNetDevice::vodPause(unsigned channel, unsigned playbackId) {
    return device_ ? device_->vodPause(channel, playbackId) : Failed;
}

WyvRetError WyvNetDevice::vodResume(unsigned channel, unsigned playbackId) {
    return device_ ? device_->vodResume(channel, playbackId) : Failed;
}

WyvRetError WyvNetDevice::vodSeek(unsigned channel, unsigned playbackId, const QDateTime& to) {
    return device_ ? device_->vodSeek(channel, playbackId, to) : Failed;
}

WyvRetError WyvNetDevice::vodSetSpeed(unsigned channel, unsigned playbackId, int speed) {
    return device_ ? device_->vodSetSpeed(channel, playbackId, speed) : Failed;
}

QString WyvNetDevice::getIPAddr() { return device_ ? device_->getIPAddr() : QString(); }

QString WyvNetDevice::getUserName() { return device_ ? device_->getUserName() : QString(); }

QString WyvNetDevice::getPassword() { return device_ ? device_->getPassword() : QString(); }

QString WyvNetDevice::getAlias() { return device_ ? device_->getAlias() : QString(); }

QString WyvNetDevice::getGroupName() { return device_ ? device_->getGroupName() : QString(); }

bool WyvNetDevice::isLan() { return device_ ? device_->isLan() : false; }

bool WyvNetDevice::setUserName(const QString& name) { return device_ && device_->setUserName(name); }

void WyvNetDevice::setPassword(const QString& password) {
    if (device_) device_->setPassword(password);
}

void WyvNetDevice::setAlias(const QString& alias) {
    if (device_) device_->setAlias(alias);
}

void WyvNetDevice::setGroupName(const QString& group) {
    if (device_) device_->setGroupName(group);
}

void WyvNetDevice::setLan(bool lan) {
    if (device_) device_->setLan(lan);
}

WyvDevSrchUserData WyvNetDevice::getUserData() { return device_ ? device_->getUserData() : WyvDevSrchUserData(); }

void WyvNetDevice::setUserData(const WyvDevSrchUserData& record) {
    if (device_) device_->setUserData(record);
}

WyvChannelStatus WyvNetDevice::getConnectStatus() { return device_ ? device_->getConnectStatus() : Connecting; }

WyvDevStatus WyvNetDevice::getDevStatus() { return device_ ? device_->getDevStatus() : DevIdle; }

void WyvNetDevice::setDevStatus(WyvDevStatus status) {
    if (device_) device_->setDevStatus(status);
}

QString WyvNetDevice::getHttpUrl() { return device_ ? device_->getHttpUrl() : QString(); }

WyvRetError WyvNetDevice::getLiveCodecInfo(int channel, int stream, WyvVideoEncPara& video, WyvAudioEncPara& audio) {
    return device_ ? device_->getLiveCodecInfo(channel, stream, video, audio) : InvalidParam;
}

WyvRetError WyvNetDevice::setLiveCodecInfo(int channel, int stream, WyvVideoEncPara& video, WyvAudioEncPara& audio) {
    return device_ ? device_->setLiveCodecInfo(channel, stream, video, audio) : InvalidParam;
}

WyvRetError WyvNetDevice::vodGetCodecInfo(unsigned channel, WyvVideoEncPara& video, WyvAudioEncPara& audio,
                                          unsigned& fileId) {
    return device_ ? device_->vodGetCodecInfo(channel, video, audio, fileId) : InvalidParam;
}

WyvRetError WyvNetDevice::readLiveFrame(int channel, int stream, AVPacket*& packet, int timeoutMs) {
    return device_ ? device_->readLiveFrame(channel, stream, packet, timeoutMs) : Failed;
}

WyvRetError WyvNetDevice::vodReadFrame(unsigned channel, AVPacket*& packet, int timeoutMs) {
    return device_ ? device_->vodReadFrame(channel, packet, timeoutMs) : Failed;
}

WyvRetError WyvNetDevice::wakeReadLiveFrameWait(int channel, int stream) {
    return device_ ? device_->wakeReadLiveFrameWait(channel, stream) : Success;
}

WyvRetError WyvNetDevice::vodWakeReadFrameWait(int channel) {
    return device_ ? device_->vodWakeReadFrameWait(channel) : Success;
}

bool WyvNetDevice::isConfigFileModelMatched() { return device_ ? device_->isConfigFileModelMatched() : false; }

bool WyvNetDevice::isCustomFileModelMatched() { return device_ ? device_->isCustomFileModelMatched() : false; }

bool WyvNetDevice::isFirmwareFileModelMatched(const QByteArray& image) {
    return device_ ? device_->isFirmwareFileModelMatched(image) : false;
}

bool WyvNetDevice::isProtocolSetChanged(int value) { return device_ ? device_->isProtocolSetChanged(value) : false; }

// ---- one kind only ----

WyvRetError WyvNetDevice::openStream(int channel, int stream, int connectTimeoutMs) {
    return forKind<WyvStreamConnectionOps>(
        device_, NotSupported, [&](auto& ops) { return ops.openStream(channel, stream, connectTimeoutMs); });
}

void WyvNetDevice::closeStream(int channel, int stream) {
    if (auto* ops = opsOf<WyvStreamConnectionOps>(device_)) ops->closeStream(channel, stream);
}

WyvChannelStatus WyvNetDevice::getStreamStatus(int channel, int stream) {
    return forKind<WyvStreamConnectionOps>(device_, ConnectSucceed,
                                           [&](auto& ops) { return ops.getStreamStatus(channel, stream); });
}

bool WyvNetDevice::isStreamOpenable(int channel, int stream) {
    return forKind<WyvStreamConnectionOps>(device_, false,
                                           [&](auto& ops) { return ops.isStreamOpenable(channel, stream); });
}

WyvRetError WyvNetDevice::resetConnectParam() {
    return forKind<WyvStreamConnectionOps>(device_, NotSupported, [&](auto& ops) { return ops.resetConnectParam(); });
}

WyvRetError WyvNetDevice::resetStreamParam(int channel, int stream) {
    return forKind<WyvStreamConnectionOps>(device_, NotSupported,
                                           [&](auto& ops) { return ops.resetStreamParam(channel, stream); });
}

WyvRetError WyvNetDevice::setMediaDataTimeout(int channel, int stream, int timeout) {
    return forKind<WyvStreamConnectionOps>(
        device_, NotSupported, [&](auto& ops) { return ops.setMediaDataTimeout(channel, stream, timeout); });
}

WyvRetError WyvNetDevice::getSystemInfo(int channel, WyvDevSrchUserData& info) {
    return forKind<WyvRecordingDownloadOps>(device_, NotSupported,
                                            [&](auto& ops) { return ops.getSystemInfo(channel, info); });
}

WyvRetError WyvNetDevice::registerAlarmCallback(unsigned channel, const WyvAlarmCallback& callback) {
    return forKind<WyvRecordingDownloadOps>(device_, NotSupported,
                                            [&](auto& ops) { return ops.registerAlarmCallback(channel, callback); });
}

WyvRetError WyvNetDevice::vodDownloadStart(unsigned channel, const VodDownloadPara& para, unsigned& downloadId) {
    return forKind<WyvRecordingDownloadOps>(device_, NotSupported,
                                            [&](auto& ops) { return ops.vodDownloadStart(channel, para, downloadId); });
}

WyvRetError WyvNetDevice::vodDownloadStop(unsigned channel, unsigned downloadId) {
    return forKind<WyvRecordingDownloadOps>(device_, NotSupported,
                                            [&](auto& ops) { return ops.vodDownloadStop(channel, downloadId); });
}

WyvRetError WyvNetDevice::vodGetDownloadSdp(unsigned channel, VodSdp& sdp) {
    return forKind<WyvRecordingDownloadOps>(device_, NotSupported,
                                            [&](auto& ops) { return ops.vodGetDownloadSdp(channel, sdp); });
}

WyvRetError WyvNetDevice::vodReadDLFrame(unsigned channel, AVPacket*& packet, int timeoutMs) {
    return forKind<WyvRecordingDownloadOps>(device_, NotSupported,
                                            [&](auto& ops) { return ops.vodReadDLFrame(channel, packet, timeoutMs); });
}

WyvRetError WyvNetDevice::vodWakeReadDLFrameWait(int channel) {
    return forKind<WyvRecordingDownloadOps>(device_, NotSupported,
                                            [&](auto& ops) { return ops.vodWakeReadDLFrameWait(channel); });
}

QorvDeviceParam WyvNetDevice::getParam() {
    if (auto* ops = opsOf<WyvCloudDeviceOps>(device_)) return ops->getParam();
    return zeroedParam();
}

void WyvNetDevice::setParam(const QorvDeviceParam& param) {
    if (auto* ops = opsOf<WyvCloudDeviceOps>(device_)) ops->setParam(param);
}

WyvRetError WyvNetDevice::setVideoQos(int channel, int quality) {
    return forKind<WyvCloudDeviceOps>(device_, Failed, [&](auto& ops) { return ops.setVideoQos(channel, quality); });
}
