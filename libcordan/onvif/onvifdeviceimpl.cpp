#include "onvif/onvifdeviceimpl.h"

#include <QTcpSocket>

#include <algorithm>
#include <chrono>

#include "core_base/rtspuserinfo.h"

namespace {

constexpr int kDefaultConnectSeconds = 5;

// Whether `ip`:`port` takes a TCP connection within `timeoutMs`; blocks the
// caller without an event loop.
bool tcpReachable(const QString& ip, int port, int timeoutMs) {
    if (port <= 0 || port > 65535) return false;
    QTcpSocket socket;
    socket.connectToHost(ip, static_cast<quint16>(port));
    const bool ok = socket.waitForConnected(timeoutMs);
    socket.abort();
    return ok;
}

}  // namespace

OnvifDeviceImpl::OnvifDeviceImpl(int channelCount, int streamCount) : DeviceAbstract(channelCount, streamCount, false) {}

OnvifDeviceImpl::~OnvifDeviceImpl() { stopWatch(); }

void OnvifDeviceImpl::setWatchParam(int intervalMs, int misses) {
    std::lock_guard<std::mutex> lock(watchMutex_);
    watchIntervalMs_ = std::max(1, intervalMs);
    watchMisses_ = std::max(1, misses);
}

void OnvifDeviceImpl::startWatch() {
    std::lock_guard<std::mutex> lock(watchMutex_);
    if (watch_.joinable()) return;  // a connect beside this one started it
    watchStop_ = false;
    const int interval = watchIntervalMs_;
    const int misses = watchMisses_;
    watch_ = std::thread([this, interval, misses] { watch(interval, misses); });
}

void OnvifDeviceImpl::stopWatch() {
    std::thread ending;
    {
        std::lock_guard<std::mutex> lock(watchMutex_);
        watchStop_ = true;
        ending.swap(watch_);
    }
    watchWake_.notify_all();
    if (ending.joinable()) ending.join();
}

void OnvifDeviceImpl::watch(int intervalMs, int misses) {
    int missed = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(watchMutex_);
            if (watchWake_.wait_for(lock, std::chrono::milliseconds(intervalMs), [this] { return watchStop_; }))
                return;
        }
        missed = tcpReachable(getIPAddr(), getUserData().rtspPort, intervalMs) ? 0 : missed + 1;
        if (missed < misses) continue;
        std::lock_guard<std::mutex> lock(watchMutex_);
        // A disconnect or connect meanwhile owns the status.
        if (!watchStop_ && getConnectStatus() == ConnectSucceed) setConnectStatus(AbnormalDisconnect);
        return;
    }
}

QStringList OnvifDeviceImpl::getRtspUrls() {
    const QString user = getUserName();
    const QString password = getPassword();
    const QString ip = getIPAddr();
    const int port = getUserData().rtspPort;
    // Joined, not filled in with arg(): the encoded account holds "%2F" and the like.
    const QString base = QStringLiteral("rtsp://") + RtspUserInfo::encode(user, password) + QLatin1Char('@') + ip +
                         QLatin1Char(':') + QString::number(port) + QStringLiteral("/media/chn/");
    QStringList urls;
    for (int n = 1; n <= 2; ++n)
        urls << base + QStringLiteral("%1?transportmode=unicast&profile=Profile_%1").arg(n);
    return urls;
}

WyvRetError OnvifDeviceImpl::connect(int timeoutSeconds, int) {
    stopWatch();
    setHandle(nullptr);
    setConnectStatus(StreamOpening);
    const int seconds = timeoutSeconds > 0 ? timeoutSeconds : kDefaultConnectSeconds;
    if (!tcpReachable(getIPAddr(), getUserData().rtspPort, seconds * 1000)) {
        setConnectStatus(ConnectTimeout);
        return Failed;
    }
    setConnectStatus(ConnectSucceed);
    startWatch();
    return Success;
}

void OnvifDeviceImpl::disconnect() {
    stopWatch();
    setConnectStatus(StreamClosed);
}

bool OnvifDeviceImpl::isConnectable() {
    // The stored status, not getConnectStatus's upgrade view of it.
    const WyvChannelStatus status = getConnectStatus();
    return status != ConnectSucceed && status != StreamOpening && status != DeviceUpgrading;
}

WyvRetError OnvifDeviceImpl::enableMediaTransmit(int, int, bool) { return Success; }
WyvRetError OnvifDeviceImpl::requestVideoIFrame(int, int) { return Success; }
WyvRetError OnvifDeviceImpl::startTalk(int) { return Success; }
WyvRetError OnvifDeviceImpl::stopTalk(int) { return Success; }
WyvRetError OnvifDeviceImpl::sendTalkData(int, char*, int) { return Success; }
WyvRetError OnvifDeviceImpl::rebootDevice(int) { return Success; }
WyvRetError OnvifDeviceImpl::resetDevice(int, int) { return Success; }
WyvRetError OnvifDeviceImpl::clearCustomData() { return Success; }
WyvRetError OnvifDeviceImpl::getDeviceTime(QDateTime&) { return Success; }
WyvRetError OnvifDeviceImpl::syncDeviceTime() { return Success; }
WyvRetError OnvifDeviceImpl::setVideoEncoder(const WyvVideoPara&) { return Success; }
WyvRetError OnvifDeviceImpl::setVideoQualityHigh(const WyvVideoQualityHigh&) { return Success; }
WyvRetError OnvifDeviceImpl::setAudioEncoder(const WyvAudioPara&) { return Success; }
WyvRetError OnvifDeviceImpl::setVideoOSD(const WyvOSDPara&) { return Success; }
WyvRetError OnvifDeviceImpl::lanSetNetwork(const char*, const WyvNetPara&) { return Success; }
WyvRetError OnvifDeviceImpl::lanSetFactoryTestMode(int) { return Success; }
WyvRetError OnvifDeviceImpl::setQWT(const WyvQwtPara&) { return Success; }
WyvRetError OnvifDeviceImpl::setLamp(const WyvLampPara&) { return Success; }
WyvRetError OnvifDeviceImpl::setVideoColor(const WyvImagePara&) { return Success; }
WyvRetError OnvifDeviceImpl::setDefaultUser(const WyvAccountPara&) { return Success; }
WyvRetError OnvifDeviceImpl::setSystem(const WyvSystemPara&) { return Success; }
WyvRetError OnvifDeviceImpl::setSystemMaintenance(const WyvSystemMaintenance&) { return Success; }
WyvRetError OnvifDeviceImpl::setGB28181(const WyvGB28181Para&) { return Success; }
WyvRetError OnvifDeviceImpl::ptzControl(int, WyvPtzCommand, int, int) { return Success; }
WyvRetError OnvifDeviceImpl::getStorageDiskInfo(WyvStorageDisk&) { return Success; }
WyvRetError OnvifDeviceImpl::formatStorageDisk(const WyvFormatProgressCallback&) { return Success; }
WyvRetError OnvifDeviceImpl::factoryTestMic() { return Success; }
WyvRetError OnvifDeviceImpl::factoryTestSpeaker() { return Success; }
WyvRetError OnvifDeviceImpl::factoryTestIRCut(int) { return Success; }
WyvRetError OnvifDeviceImpl::factoryTestLamp(WyvLampType) { return Success; }
WyvRetError OnvifDeviceImpl::factoryTestAlarmIn() { return Success; }
WyvRetError OnvifDeviceImpl::factoryTestAlarmOut() { return Success; }
WyvRetError OnvifDeviceImpl::getFactoryTestWifiSignal(WyvWifiData&) { return Success; }
WyvRetError OnvifDeviceImpl::factoryTestMultiSensor() { return Success; }
WyvRetError OnvifDeviceImpl::getFactoryTest4gSignal(Wyv4GSignal&) { return Success; }
WyvRetError OnvifDeviceImpl::importConfigFile(const WyvImportProgressCallback&) { return NotSupported; }
WyvRetError OnvifDeviceImpl::importCustomFile(const WyvImportProgressCallback&) { return NotSupported; }
WyvRetError OnvifDeviceImpl::upgradeFirmware(const QByteArray&, const WyvUpgradeProgressCallback&, int, int, int,
                                             int) {
    return NotSupported;
}
WyvRetError OnvifDeviceImpl::vodQueryMonth(unsigned, const VodQueryMonth&, int&, int) { return Success; }
WyvRetError OnvifDeviceImpl::vodQueryDay(unsigned, const VodQueryDay&, QList<VodFragment>&, int) { return Success; }
WyvRetError OnvifDeviceImpl::vodStart(unsigned, const VodStartPara&, unsigned&) { return Success; }
WyvRetError OnvifDeviceImpl::vodStop(unsigned, unsigned) { return Success; }
WyvRetError OnvifDeviceImpl::vodPause(unsigned, unsigned) { return Success; }
WyvRetError OnvifDeviceImpl::vodResume(unsigned, unsigned) { return Success; }
WyvRetError OnvifDeviceImpl::vodSeek(unsigned, unsigned, const QDateTime&) { return Success; }
WyvRetError OnvifDeviceImpl::vodSetSpeed(unsigned, unsigned, int) { return Success; }
void OnvifDeviceImpl::onConnectResult(void*, WyvChannelStatus) {}
