#pragma once
// ScriptedDevice: the test device of the device and media-library tests, a
// DeviceAbstract with every protocol operation answered without a camera.
// The operations a live stream uses (media start and stop, key-frame
// requests, the stream transport, the counts) follow a per-call script and
// record each call; every other operation answers 5 ("not supported").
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
#include <string>
#include <vector>

#include "core_base/deviceabstract.h"
#include "fake_media/media_source.h"

class ScriptedDevice : public DeviceAbstract {
public:
    // The scripted calls: enableMediaTransmit switching on and switching
    // off are scripted apart. Talk: startTalk answers 0, 16 (busy) or any
    // other result as scripted; every sendTalkData block is kept.
    enum class Slot { MediaStart, MediaStop, RequestVideoIFrame, StartTalk, StopTalk, SendTalkData };

    struct Call {
        Slot slot;
        int channel = 0;
        int stream = 0;
        bool on = false;  // enableMediaTransmit's switch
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
    bool isConnectable() override { return false; }
    WyvRetError startTalk(int channel) override;
    WyvRetError stopTalk(int channel) override;
    WyvRetError sendTalkData(int channel, char* data, int length) override;
    WyvRetError rebootDevice(int) override { return NotSupported; }
    WyvRetError resetDevice(int, int) override { return NotSupported; }
    WyvRetError clearCustomData() override { return NotSupported; }
    WyvRetError getDeviceTime(QDateTime&) override { return NotSupported; }
    WyvRetError syncDeviceTime() override { return NotSupported; }
    WyvRetError setVideoEncoder(const WyvVideoPara&) override { return NotSupported; }
    WyvRetError setVideoQualityHigh(const WyvVideoQualityHigh&) override { return NotSupported; }
    WyvRetError setAudioEncoder(const WyvAudioPara&) override { return NotSupported; }
    WyvRetError setVideoOSD(const WyvOSDPara&) override { return NotSupported; }
    WyvRetError lanSetNetwork(const char*, const WyvNetPara&) override { return NotSupported; }
    WyvRetError lanSetFactoryTestMode(int) override { return NotSupported; }
    WyvRetError setQWT(const WyvQwtPara&) override { return NotSupported; }
    WyvRetError setLamp(const WyvLampPara&) override { return NotSupported; }
    WyvRetError setVideoColor(const WyvImagePara&) override { return NotSupported; }
    WyvRetError setDefaultUser(const WyvAccountPara&) override { return NotSupported; }
    WyvRetError setSystem(const WyvSystemPara&) override { return NotSupported; }
    WyvRetError setSystemMaintenance(const WyvSystemMaintenance&) override { return NotSupported; }
    WyvRetError setGB28181(const WyvGB28181Para&) override { return NotSupported; }
    WyvRetError ptzControl(int, WyvPtzCommand, int, int) override { return NotSupported; }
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
    WyvRetError upgradeFirmware(const QByteArray&, const WyvUpgradeProgressCallback&, int, int, int,
                                int) override {
        return NotSupported;
    }
    WyvRetError vodQueryMonth(unsigned, const VodQueryMonth&, int&, int) override { return NotSupported; }
    WyvRetError vodQueryDay(unsigned, const VodQueryDay&, QList<VodFragment>&, int) override {
        return NotSupported;
    }
    WyvRetError vodStart(unsigned, const VodStartPara&, unsigned&) override { return NotSupported; }
    WyvRetError vodStop(unsigned, unsigned) override { return NotSupported; }
    WyvRetError vodPause(unsigned, unsigned) override { return NotSupported; }
    WyvRetError vodResume(unsigned, unsigned) override { return NotSupported; }
    WyvRetError vodSeek(unsigned, unsigned, const QDateTime&) override { return NotSupported; }
    WyvRetError vodSetSpeed(unsigned, unsigned, int) override { return NotSupported; }
    void onConnectResult(void*, WyvChannelStatus) override {}

private:
    WyvRetError answer(const Call& call);

    mutable std::mutex mutex_;
    mutable std::condition_variable called_;
    std::vector<Call> calls_;
    std::vector<QByteArray> talkData_;
    std::map<Slot, std::vector<WyvRetError>> scripts_;
    std::map<Slot, WyvRetError> defaults_;
    std::function<void(const Call&, WyvRetError)> onCall_;
    WyvTransportProtocol transport_ = TransDrevik;
    bool transportSet_ = false;
    int channels_ = -1, streamsPerChannel_ = -1, streams_ = -1;
};
