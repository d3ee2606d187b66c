#pragma once
// QorvDeviceImpl: the cloud camera. It keeps no network session of its own:
// its operations become requests to the local agent inside the session that
// QorvNetSDK holds, and its frames arrive over the session WebSocket. The
// device record (QorvDeviceParam) is its identity: getCloudID,
// getDebugTitle and serialNumber are the record's did.
//
// This is the shell the session side needs: construction, the record, the
// counts, the slots a cloud device answers without the agent, and the
// intake entry points of the dispatch, which drop what they get with a
// debug line until frame intake is built. The operations that go to the
// agent answer 5 (not supported) for now. Log lines carry the tag
// "(qorvdvcip)".
#include <QByteArray>
#include <QVariantMap>

#include <atomic>
#include <mutex>

#include "core_cloud/qorv/qorvdeviceparam.h"
#include "core_cloud/web/clouddevice.h"

class CORDAN_EXPORT QorvDeviceImpl : public CloudDevice {
public:
    QorvDeviceImpl(int channelCount, int streamCount);
    ~QorvDeviceImpl() override;

    // ---- the device record ----
    using DeviceAbstract::setParam;
    void setParam(const QorvDeviceParam& param);
    QorvDeviceParam getParam();

    // ---- intake, called by QorvNetSDK's dispatch ----
    void handleLiveData(const QVariantMap& record);
    void handleVodData(const QVariantMap& record);
    int handleLiveSdp(const QByteArray& sdp);
    void handleVodSdp(const QByteArray& sdp);
    void handleVodEnd();

    // ---- device interface ----
    QString getCloudID() override;
    QString getDebugTitle() override;
    QString serialNumber() override;
    WyvTransportProtocol getStreamProtocol() override;
    int getStreamCount() override;
    int getLensCount() override;
    int getChannelCount() override;
    int getStreamCountPerChannel() override;
    WyvRetError connect(int timeoutSeconds, int unused) override;
    void disconnect() override;
    bool isConnectParaUsable() override;
    bool isConnectable() override;
    bool isNeedReconnect() override;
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

protected:
    // Counters of the agent commands; each read-and-advance is one atomic step.
    std::atomic<int32_t> qosCounter_{1};
    std::atomic<int32_t> talkSeq_{0};
    std::atomic<int32_t> iotSeq_{0};

private:
    const int channelCount_;
    const int streamCount_;
    // The record has a lock of its own: the base keeps its device mutex to
    // itself. Taken after QorvNetSDK's mutex, never before.
    std::mutex paramMutex_;
    QorvDeviceParam param_;
};
