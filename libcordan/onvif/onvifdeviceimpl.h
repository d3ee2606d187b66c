#pragma once
// OnvifDeviceImpl: an ONVIF camera behind the device interface. It holds no
// session: live video is read by the video library from the camera's RTSP
// server at the two addresses of getRtspUrls. connect only checks that the
// RTSP port takes a TCP connection; the other operations succeed doing
// nothing, except those that would transfer a file, which are not supported.
//
// Without a session nothing would notice a camera that goes away, so while
// connected a watch thread of the device tries the RTSP port once per
// interval; after the given number of misses in a row the status becomes
// AbnormalDisconnect (9) and the watch ends, and the client's connection
// upkeep connects again.
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core_base/deviceabstract.h"

class CORDAN_EXPORT OnvifDeviceImpl : public DeviceAbstract {
public:
    // No playback queues: an ONVIF camera plays nothing back here.
    OnvifDeviceImpl(int channelCount, int streamCount);
    // Ends the watch.
    ~OnvifDeviceImpl() override;

    // The watch's interval and misses; the next connect uses them. The
    // defaults are those of the LAN cameras' heartbeat (1 s, 3).
    void setWatchParam(int intervalMs, int misses);

    // rtsp://user:password@ip:port/media/chn/n?transportmode=unicast&profile=Profile_n
    // for n = 1 and 2, the account encoded as every device kind encodes it.
    QStringList getRtspUrls() override;
    // `timeoutSeconds` bounds the TCP connect to the RTSP port (0 or less: 5 s);
    // the second argument is not used. 0 with status 1, or 1 with status 6.
    WyvRetError connect(int timeoutSeconds, int unused) override;
    void disconnect() override;
    bool isConnectable() override;

    WyvRetError enableMediaTransmit(int channel, int stream, bool on) override;
    WyvRetError requestVideoIFrame(int channel, int stream) override;
    WyvRetError startTalk(int channel) override;
    WyvRetError stopTalk(int channel) override;
    WyvRetError sendTalkData(int channel, char* data, int length) override;
    WyvRetError rebootDevice(int channel) override;
    WyvRetError resetDevice(int channel, int mode) override;
    WyvRetError clearCustomData() override;
    WyvRetError getDeviceTime(QDateTime& time) override;
    WyvRetError syncDeviceTime() override;
    WyvRetError setVideoEncoder(const WyvVideoPara& para) override;
    WyvRetError setVideoQualityHigh(const WyvVideoQualityHigh& para) override;
    WyvRetError setAudioEncoder(const WyvAudioPara& para) override;
    WyvRetError setVideoOSD(const WyvOSDPara& para) override;
    WyvRetError lanSetNetwork(const char* mac, const WyvNetPara& para) override;
    WyvRetError lanSetFactoryTestMode(int mode) override;
    WyvRetError setQWT(const WyvQwtPara& para) override;
    WyvRetError setLamp(const WyvLampPara& para) override;
    WyvRetError setVideoColor(const WyvImagePara& para) override;
    WyvRetError setDefaultUser(const WyvAccountPara& para) override;
    WyvRetError setSystem(const WyvSystemPara& para) override;
    WyvRetError setSystemMaintenance(const WyvSystemMaintenance& para) override;
    WyvRetError setGB28181(const WyvGB28181Para& para) override;
    WyvRetError ptzControl(int channel, WyvPtzCommand command, int param1, int param2) override;
    WyvRetError getStorageDiskInfo(WyvStorageDisk& disk) override;
    WyvRetError formatStorageDisk(const WyvFormatProgressCallback& progress) override;
    WyvRetError factoryTestMic() override;
    WyvRetError factoryTestSpeaker() override;
    WyvRetError factoryTestIRCut(int on) override;
    WyvRetError factoryTestLamp(WyvLampType type) override;
    WyvRetError factoryTestAlarmIn() override;
    WyvRetError factoryTestAlarmOut() override;
    WyvRetError getFactoryTestWifiSignal(WyvWifiData& data) override;
    WyvRetError factoryTestMultiSensor() override;
    WyvRetError getFactoryTest4gSignal(Wyv4GSignal& signal) override;
    // Not supported (5): reporting success for a transfer never made would
    // tell the user the camera took the file.
    WyvRetError importConfigFile(const WyvImportProgressCallback& progress) override;
    WyvRetError importCustomFile(const WyvImportProgressCallback& progress) override;
    WyvRetError upgradeFirmware(const QByteArray& image, const WyvUpgradeProgressCallback& progress, int reset,
                                int reboot, int noCheckOdm, int channel) override;
    WyvRetError vodQueryMonth(unsigned channel, const VodQueryMonth& query, int& result, int waitMs) override;
    WyvRetError vodQueryDay(unsigned channel, const VodQueryDay& query, QList<VodFragment>& fragments,
                            int waitMs) override;
    WyvRetError vodStart(unsigned channel, const VodStartPara& para, unsigned& playbackId) override;
    WyvRetError vodStop(unsigned channel, unsigned playbackId) override;
    WyvRetError vodPause(unsigned channel, unsigned playbackId) override;
    WyvRetError vodResume(unsigned channel, unsigned playbackId) override;
    WyvRetError vodSeek(unsigned channel, unsigned playbackId, const QDateTime& to) override;
    WyvRetError vodSetSpeed(unsigned channel, unsigned playbackId, int speed) override;
    void onConnectResult(void* handle, WyvChannelStatus status) override;

private:
    void startWatch();
    void stopWatch();
    void watch(int intervalMs, int misses);

    std::mutex watchMutex_;
    std::condition_variable watchWake_;
    bool watchStop_ = false;
    int watchIntervalMs_ = 1000;
    int watchMisses_ = 3;
    std::thread watch_;
};
