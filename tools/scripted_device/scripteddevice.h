#pragma once
// ScriptedDevice: the test device of the device and media-library tests, a
// DeviceAbstract with every protocol operation answered without a camera.
// The operations a live stream uses (media start and stop, key-frame
// requests, the stream transport, the counts) follow a per-call script and
// record each call; so do the set-up operations (PTZ, clock, reboot, resets,
// network settings, firmware upgrade) with their arguments; alarm callbacks
// are kept and raised by the test. Every other operation answers 5 ("not
// supported").
// Frames of tools/fake_media enter through the base's frame entry points,
// raw packets (broken headers, lengths past the packet) straight into a
// slot's queue. Hand it to a real WyvNetDevice.
//
// What the base answers by itself stays as it is: readLiveFrame gives 4
// while the device is not connected, 8 on an empty queue and 1 for an index
// outside the slots, also when the search record's streams per channel
// differ from the slots' (connect() sets them equal).
#include <QByteArray>
#include <QDateTime>
#include <QList>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <string>
#include <vector>

#include "core_base/avpacketqueue.h"
#include "core_base/deviceabstract.h"
#include "core_base/wyvdevicekindops.h"
#include "core_common/wyvmessagepara.h"
#include "fake_media/media_source.h"

class ScriptedDevice : public DeviceAbstract, public WyvRecordingDownloadOps {
public:
    // The scripted calls: enableMediaTransmit switching on and switching
    // off are scripted apart. Talk: startTalk answers 0, 16 (busy) or any
    // other result as scripted; every sendTalkData block is kept.
    enum class Slot {
        MediaStart,
        MediaStop,
        RequestVideoIFrame,
        StartTalk,
        StopTalk,
        SendTalkData,
        VodStart,
        VodStop,
        VodPause,
        VodResume,
        VodSeek,
        VodSetSpeed,
        DownloadStart,
        DownloadStop,
        DownloadSdp,
        // Set-up operations: recorded with their arguments.
        PtzControl,
        SyncTime,
        Reboot,
        Reset,
        LanSetNetwork,
        ResetConnectParam,
        ResetStreamParam,
        UpgradeFirmware,
    };

    struct Call {
        Call(Slot s, int ch = 0, int st = 0, bool o = false) : slot(s), channel(ch), stream(st), on(o) {}
        Slot slot;
        int channel = 0;
        int stream = 0;
        bool on = false;        // enableMediaTransmit's switch
        unsigned handle = 0;    // playback handle or download id passed in (for a start: handed out)
        VodStartPara start;     // vodStart's
        QDateTime time;         // vodSeek's
        int speed = 0;          // vodSetSpeed's
        VodDownloadPara range;  // vodDownloadStart's
        int mode = 0;           // resetDevice's mode, ptzControl's command
        int param1 = 0, param2 = 0;  // ptzControl's
        WyvNetPara net;         // lanSetNetwork's
        std::string requester;  // lanSetNetwork's requester identifier
    };

    // A firmware upgrade: the steps reported in order, then the answer. With
    // `hold` the upgrade then waits until releaseUpgrade() or until the work
    // status leaves DevUpgrading (answering 5), as a transfer does.
    struct UpgradeScript {
        std::vector<std::pair<WyvUpgradeFirmwareStep, unsigned>> steps;
        WyvRetError result = Success;
        bool hold = false;
    };
    struct UpgradeCall {
        QByteArray image;
        int reset = 0, reboot = 0, noCheckOdm = 0, channel = 0;
    };

    ScriptedDevice(int channelCount, int streamCount, bool withPlayback = false);

    // The implementation hooks, open to the tests.
    using DeviceAbstract::findSlotByHandle;
    using DeviceAbstract::getSlotStreamStatus;
    using DeviceAbstract::setFormatProgressCallback;
    using DeviceAbstract::setHandle;
    using DeviceAbstract::setStreamHandle;
    using DeviceAbstract::setVodSdp;
    using DeviceAbstract::streamsPerChannelOfSlots;

    // Connected, at `ip`, with the record's streams per channel equal to the
    // slots' and every live slot switched on.
    void connectAs(const QString& ip = QStringLiteral("127.0.0.1"));

    // ---- script ----
    // Answers for the next calls of a slot, taken in order; once used up the
    // slot gives its default (5 until set).
    void script(Slot slot, const std::vector<WyvRetError>& answers);
    void setDefault(Slot slot, WyvRetError answer);
    // Runs on the caller's thread after each call is recorded and answered.
    void setOnCall(std::function<void(const Call&, WyvRetError)> hook);
    void setTransport(WyvTransportProtocol transport);
    // Counts answered by the virtual slots instead of the search record; -1: the record's.
    void setCounts(int channels, int streamsPerChannel, int streams);

    // Without a script an upgrade answers 5 at once.
    void scriptUpgrade(const UpgradeScript& script);
    std::vector<UpgradeCall> upgradeCalls() const;
    // Whether an upgrade is holding (waits at most `limitMs`).
    bool waitForUpgradeHeld(int limitMs = 30000) const;
    void releaseUpgrade();
    // What isConnectParaUsable and isConnectable answer; until set, the
    // base's address test and false.
    void setConnectable(bool usable, bool connectable);

    // ---- calls ----
    std::vector<Call> calls() const;
    int count(Slot slot) const;
    // Waits until the slot has been called `atLeast` times (at most `limitMs`).
    bool waitForCalls(Slot slot, int atLeast, int limitMs = 30000) const;
    void clearCalls();
    // The blocks of every sendTalkData call, answered or not, in order.
    std::vector<QByteArray> talkData() const;

    // ---- frames ----
    // The records a protocol stack hands over for a fake_media frame; the
    // video kind is 0 for a key frame, else 1; -1 finds it in the frame's own
    // units.
    static WyvVideoFrame videoFrame(fake_media::VideoCodec codec, const fake_media::Bytes& frame, int width, int height,
                                    int64_t timestamp, int frameType = -1);
    static WyvAudioFrame audioFrame(int codec, const fake_media::Bytes& frame, int sampleRate, int widthCode,
                                    int channels, int64_t timestamp);
    // A video frame through onLiveVideoData.
    void pushVideo(int channel, int stream, fake_media::VideoCodec codec, const fake_media::Bytes& frame, int width,
                   int height, int64_t timestamp, int frameType = -1);
    // A sound frame through onLiveAudioData; header codec 3, 4 or 5; width
    // code 0 eight bits, 1 sixteen.
    void pushAudio(int channel, int stream, int codec, const fake_media::Bytes& frame, int sampleRate, int widthCode,
                   int channels, int64_t timestamp);
    // A new reference to `packet` straight into slot `index`'s queue; false when full.
    bool pushRaw(int index, const AVPacket* packet);
    // Packets waiting in slot `index`'s queue.
    int queued(int index);

    // ---- playback and download frames (channel = playback channel) ----
    // Which queue a frame goes into.
    enum class Queue { Playback, Download };
    // 0, or -1 when the queue is full or missing (the frame is dropped).
    int pushVodVideo(Queue queue, unsigned channel, fake_media::VideoCodec codec, const fake_media::Bytes& frame,
                     int width, int height, int64_t timestamp, int frameType = -1);
    int pushVodAudio(Queue queue, unsigned channel, int codec, const fake_media::Bytes& frame, int sampleRate,
                     int widthCode, int channels, int64_t timestamp);
    // The end of a recording: a header with length 0.
    int pushVodEnd(Queue queue, unsigned channel);
    // A new reference to `packet`; false when full.
    bool pushVodRaw(Queue queue, unsigned channel, const AVPacket* packet);
    int vodQueued(Queue queue, unsigned channel);
    // The description vodGetDownloadSdp copies out, now, or once the reader
    // has taken packet number `atRead` (1-based, counted over the channel's
    // download since the last start).
    void setDownloadSdp(unsigned channel, const VodSdp& sdp);
    void setDownloadSdpAt(unsigned channel, int atRead, const VodSdp& sdp);
    // Packets the download reader has taken from the channel since the last start.
    int downloadReads(unsigned channel);
    // Wake-ups asked for by vodWakeReadDLFrameWait.
    int downloadWakes() const;

    // ---- alarms ----
    // Calls the channel's alarm callback on the caller's thread, as the
    // device library's thread would; false when none is registered.
    bool raiseAlarm(unsigned channel, const WyvIPCAlarm& alarm);
    bool hasAlarmCallback(unsigned channel) const;

    // ---- virtual slots ----
    WyvTransportProtocol getStreamProtocol() override;
    int getStreamCount() override;
    int getChannelCount() override;
    int getStreamCountPerChannel() override;
    WyvRetError enableMediaTransmit(int channel, int stream, bool on) override;
    WyvRetError requestVideoIFrame(int channel, int stream) override;

    // Every other operation: 5.
    WyvRetError connect(int, int) override { return NotSupported; }
    void disconnect() override {}
    bool isConnectParaUsable() override;
    bool isConnectable() override;
    WyvRetError startTalk(int channel) override;
    WyvRetError stopTalk(int channel) override;
    WyvRetError sendTalkData(int channel, char* data, int length) override;
    WyvRetError rebootDevice(int channel) override;
    WyvRetError resetDevice(int channel, int mode) override;
    WyvRetError clearCustomData() override { return NotSupported; }
    WyvRetError getDeviceTime(QDateTime&) override { return NotSupported; }
    WyvRetError syncDeviceTime() override;
    WyvRetError setVideoEncoder(const WyvVideoPara&) override { return NotSupported; }
    WyvRetError setVideoQualityHigh(const WyvVideoQualityHigh&) override { return NotSupported; }
    WyvRetError setAudioEncoder(const WyvAudioPara&) override { return NotSupported; }
    WyvRetError setVideoOSD(const WyvOSDPara&) override { return NotSupported; }
    WyvRetError lanSetNetwork(const char* nvrMac, const WyvNetPara& para) override;
    WyvRetError lanSetFactoryTestMode(int) override { return NotSupported; }
    WyvRetError setQWT(const WyvQwtPara&) override { return NotSupported; }
    WyvRetError setLamp(const WyvLampPara&) override { return NotSupported; }
    WyvRetError setVideoColor(const WyvImagePara&) override { return NotSupported; }
    WyvRetError setDefaultUser(const WyvAccountPara&) override { return NotSupported; }
    WyvRetError setSystem(const WyvSystemPara&) override { return NotSupported; }
    WyvRetError setSystemMaintenance(const WyvSystemMaintenance&) override { return NotSupported; }
    WyvRetError setGB28181(const WyvGB28181Para&) override { return NotSupported; }
    WyvRetError ptzControl(int channel, WyvPtzCommand command, int param1, int param2) override;
    WyvRetError getStorageDiskInfo(WyvStorageDisk&) override { return NotSupported; }
    WyvRetError formatStorageDisk(const WyvFormatProgressCallback&) override { return NotSupported; }
    WyvRetError factoryTestMic() override { return NotSupported; }
    WyvRetError factoryTestSpeaker() override { return NotSupported; }
    WyvRetError factoryTestIRCut(int) override { return NotSupported; }
    WyvRetError factoryTestLamp(WyvLampType) override { return NotSupported; }
    WyvRetError factoryTestAlarmIn() override { return NotSupported; }
    WyvRetError factoryTestAlarmOut() override { return NotSupported; }
    WyvRetError getFactoryTestWifiSignal(WyvWifiData&) override { return NotSupported; }
    WyvRetError factoryTestMultiSensor() override { return NotSupported; }
    WyvRetError getFactoryTest4gSignal(Wyv4GSignal&) override { return NotSupported; }
    WyvRetError importConfigFile(const WyvImportProgressCallback&) override { return NotSupported; }
    WyvRetError importCustomFile(const WyvImportProgressCallback&) override { return NotSupported; }
    WyvRetError upgradeFirmware(const QByteArray& image, const WyvUpgradeProgressCallback& progress, int reset,
                                int reboot, int noCheckOdm, int channel) override;
    WyvRetError vodQueryMonth(unsigned, const VodQueryMonth&, int&, int) override { return NotSupported; }
    WyvRetError vodQueryDay(unsigned, const VodQueryDay&, QList<VodFragment>&, int) override {
        return NotSupported;
    }
    WyvRetError vodStart(unsigned channel, const VodStartPara& para, unsigned& playbackId) override;
    WyvRetError vodStop(unsigned channel, unsigned playbackId) override;
    WyvRetError vodPause(unsigned channel, unsigned playbackId) override;
    WyvRetError vodResume(unsigned channel, unsigned playbackId) override;
    WyvRetError vodSeek(unsigned channel, unsigned playbackId, const QDateTime& to) override;
    WyvRetError vodSetSpeed(unsigned channel, unsigned playbackId, int speed) override;
    void onConnectResult(void*, WyvChannelStatus) override {}

    // ---- WyvRecordingDownloadOps ----
    WyvRetError getSystemInfo(int, WyvDevSrchUserData&) override { return NotSupported; }
    // Kept per channel (an empty function removes it); answers 0.
    WyvRetError registerAlarmCallback(unsigned channel, const WyvAlarmCallback& callback) override;
    WyvRetError vodDownloadStart(unsigned channel, const VodDownloadPara& para, unsigned& downloadId) override;
    WyvRetError vodDownloadStop(unsigned channel, unsigned downloadId) override;
    WyvRetError vodGetDownloadSdp(unsigned channel, VodSdp& sdp) override;
    // As the Drevik device: 4 while not connected, 8 on time-out, 1 for a
    // channel without a download queue.
    WyvRetError vodReadDLFrame(unsigned channel, AVPacket*& packet, int timeoutMs) override;
    WyvRetError vodWakeReadDLFrameWait(int channel) override;

protected:
    // Records the call and gives the scripted answer.
    WyvRetError answer(const Call& call);

private:
    struct DownloadSlot {
        std::unique_ptr<AVPacketQueue> queue;
        VodSdp sdp;
        std::map<int, VodSdp> sdpAt;  // by read number
        int reads = 0;
    };

    // A start that hands out the next id of `nextId` on success.
    WyvRetError answerStart(Call call, unsigned& nextId, unsigned& id);
    AVPacketQueue* queueOf(Queue queue, unsigned channel);

    std::vector<std::unique_ptr<DownloadSlot>> downloads_;  // fixed after construction
    unsigned nextPlaybackId_ = 1;
    unsigned nextDownloadId_ = 1;
    int downloadWakes_ = 0;

    mutable std::mutex mutex_;
    mutable std::condition_variable called_;
    std::vector<Call> calls_;
    std::vector<QByteArray> talkData_;
    std::map<Slot, std::vector<WyvRetError>> scripts_;
    std::map<Slot, WyvRetError> defaults_;
    std::function<void(const Call&, WyvRetError)> onCall_;
    std::map<unsigned, WyvAlarmCallback> alarmCallbacks_;
    WyvTransportProtocol transport_ = TransDrevik;
    bool transportSet_ = false;
    int channels_ = -1, streamsPerChannel_ = -1, streams_ = -1;
    bool paraUsable_ = false, connectable_ = false, connectableSet_ = false;
    bool upgradeScripted_ = false;
    UpgradeScript upgradeScript_;
    std::vector<UpgradeCall> upgradeCalls_;
    bool upgradeHeld_ = false, upgradeReleased_ = false;
};
