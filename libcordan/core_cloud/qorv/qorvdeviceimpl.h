#pragma once
// QorvDeviceImpl: the cloud camera. It keeps no network session of its own:
// its operations become requests to the local agent inside the session that
// QorvNetSDK holds, and its frames arrive over the session WebSocket. The
// device record (QorvDeviceParam) is its identity: getCloudID,
// getDebugTitle and serialNumber are the record's did.
//
// Every agent command is synchronous: the caller blocks while HttpHelper's
// thread posts it (never call one from that thread). The sources are split
// by job: the device and its connection (qorvdeviceimpl.cpp), the camera
// commands (_commands), frame intake (_intake), playback (_vod), and PTZ,
// data points, time and talk (_ptz). Log lines carry the tag "(qorvdvcip)".
#include <QByteArray>
#include <QMap>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <mutex>

#include "core_base/wyvdevicekindops.h"
#include "core_cloud/qorv/qorvdeviceparam.h"
#include "core_cloud/web/clouddevice.h"

class QorvNetSDK;

class CORDAN_EXPORT QorvDeviceImpl : public CloudDevice, public WyvCloudDeviceOps {
public:
    static constexpr const char* kLogTag = "(qorvdvcip)";

    // Route after "/v3/useragent/" (or a full URL) and the two log texts of
    // the outcome rule: "%1" the device id, "%2" the code.
    struct Command {
        const char* route;
        const char* requestText;
        const char* replyText;
    };

    // The session and requests of `sdk`, which outlives the device; null:
    // QorvNetSDK::Instance(), reached when first needed.
    QorvDeviceImpl(int channelCount, int streamCount, QorvNetSDK* sdk = nullptr);
    ~QorvDeviceImpl() override;

    // ---- the device record ----
    using DeviceAbstract::setParam;
    void setParam(const QorvDeviceParam& param) override;
    QorvDeviceParam getParam() override;

    // ---- intake, called by QorvNetSDK's dispatch ----
    void handleLiveData(const QVariantMap& record);
    void handleVodData(const QVariantMap& record);
    // A playback frame into the queue of playback channel `channel`.
    void handleVodVideoData(unsigned channel, WyvVideoFrame* frame);
    void handleVodAudioData(unsigned channel, WyvAudioFrame* frame);
    // 0, or the parser's (or the base's) error code; nothing stored then.
    int handleLiveSdp(const QByteArray& sdp);
    void handleVodSdp(const QByteArray& sdp);
    // The end of a recording: one 0-length packet on the playback channel
    // the command names ("Channel" of `param`), else on every playing one.
    void handleVodEnd(const QByteArray& param = {});
    // One playback channel's description; 0, or -1 outside the channels.
    int getVodSdp(int channel, VodSdp& sdp);

    // ---- the POST routine every command shares ----
    // 0 when an HTTP reply arrived (its JSON object in `reply`), else
    // HttpHelper's code (-100 time-out, -99 other failures).
    int httpRequestPost(const QString& url, const QVariantMap& request, int timeoutMs, QVariantMap& reply);

    // ---- agent commands: 0, -1 (request failed), else the agent's result
    // (-98 for a reply without a numeric "result") ----
    int openDevice(int timeoutMs);
    int closeDevice();
    int connVideoPlay(int channel);
    int connVideoPause(int channel);
    int connAudioPlay(int channel);
    int connAudioPause(int channel);
    int connTalkbackPlay(int channel);
    int connTalkbackPause(int channel);
    int connVideoQosSet(int channel, int value);
    int connPTZCtrl(int channel, int funcCode);
    int connPSPAdd(int channel, const QString& name);
    int connPSPCall(int channel, int id);
    int connPSPDel(int channel, int id);
    // Adds name -> id of every listed preset to `presets`.
    int connPSPList(int channel, QMap<QString, int>& presets);
    // Sets bit (d - 1) of `mask` for each listed day d in 1..31.
    int connHistoryDays(int channel, int year, int month, int& mask, int timeoutMs);
    // `day` is yyyymmdd, `startTime` a yyyyMMddhhmmsszzz number; appends.
    int connHistoryDayList(int channel, int day, qint64 startTime, int page, int pageSize, int& total,
                           QList<VodFragment>& fragments, int timeoutMs);
    int connHistoryPlay(int channel, qint64 startTime);
    int connHistoryPause(int channel, int fileId);
    int connExecIOTCmd(int channel, int commandId, const QByteArray& bytes);

    // ---- data points and talk ----
    // Posts the data points to the cloud API (not the agent).
    int dpSetImpl(int unused, const QVariantList& dps);
    int writeAudioData(int channel, const char* data, int length);
    WyvRetError setVideoQos(int channel, int value) override;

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
    QorvNetSDK* sdk() const;
    // One agent command: POST, then the outcome rule; `reply` keeps the
    // agent's reply for the members that read its body.
    int runCommand(const Command& command, QVariantMap request, QVariantMap& reply, int timeoutMs = 5000);
    int runCommand(const Command& command, QVariantMap request);
    // A stream start: the agent passes a camera's refusal on with result 0
    // and the camera's "code" in the body, which makes it a refused start.
    int runStartCommand(const Command& command, QVariantMap request);
    // {"session_id", "did"} (and "channel" when given).
    QVariantMap baseRequest();
    QVariantMap channelRequest(int channel);
    // The shared steps of handleVodVideoData and handleVodAudioData.
    template <class Frame>
    void queueVodFrame(unsigned channel, Frame* frame, const char* kind);
    // One log line per stream while its codec is unusable.
    bool noteUnusableCodec(std::atomic<bool>& flag, const QString& kind, int channel, int codec);
    // One A/V record: read, described by `describe` (false: no such
    // channel), built into a frame and handed to `onVideo` or `onAudio`.
    template <class Describe, class OnVideo, class OnAudio>
    void takeFrame(const QVariantMap& record, bool live, Describe describe, OnVideo onVideo, OnAudio onAudio);

    QorvNetSDK* const sdk_;
    const int channelCount_;
    const int streamCount_;
    // The record has a lock of its own: the base keeps its device mutex to
    // itself. Taken after QorvNetSDK's mutex, never before.
    std::mutex paramMutex_;
    QorvDeviceParam param_;
    // Set once an unusable codec was logged; cleared by a usable frame.
    std::atomic<bool> liveVideoCodecLogged_{false};
    std::atomic<bool> liveAudioCodecLogged_{false};
    std::atomic<bool> vodVideoCodecLogged_{false};
    std::atomic<bool> vodAudioCodecLogged_{false};
};
