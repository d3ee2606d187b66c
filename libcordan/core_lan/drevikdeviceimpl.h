#pragma once
// DrevikDeviceImpl: the device interface carried out over libdrevik for
// cameras of the Drevik protocol. It talks to the camera only through the
// library's C functions, with the one session that drevik_connect returned;
// request texts come from WyvMessageParse, and so do the parsers of what the
// camera sends. The LAN front end (WyvLanNetSdkImpl) finds the device by its
// DeviceAbstract address, the user data of its session, and calls it on the
// library's threads (connection end, stream descriptions, frames, alarms).
//
// Locks: the base's device mutex guards handle, status and live slots; this
// class's own mutex guards the alarm callbacks and timers and the stream
// switch. Neither is held while a libdrevik function runs: a command copies
// the session out, lets go, then calls the library. Every line carries the
// tag "(dkdvipl)".
//
// Sources: drevikdeviceimpl.cpp (object, connection, command pattern),
// drevikdeviceimpl_live.cpp (streams, key frames, talk),
// drevikdeviceimpl_alarm.cpp (alarms, PTZ), drevikdeviceimpl_config.cpp
// (settings, clock, heartbeat), drevikdeviceimpl_maintenance.cpp (maintenance,
// storage card, factory tests), drevikdeviceimpl_transfer.cpp (firmware
// upgrade, file imports), drevikdeviceimpl_vodquery.cpp (month and day
// queries), drevikdeviceimpl_vod.cpp (playback and the frame routing of
// playbacks and downloads), drevikdeviceimpl_download.cpp (record download).
//
// Playback and download ids come from one counter; the current ids are kept
// per channel, so that channels play and download at the same time. The VOD
// mutex guards the request logs, the download slots and records and the
// current ids; the base's playback mutex guards its playback slots.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <drevik/drevik.h>

#include "core_base/avpacketqueue.h"
#include "core_base/devicecallbacks.h"
#include "core_base/wyvdevicekindops.h"
#include "core_common/wyvmessagepara.h"
#include "core_lan/drevikdevicetransferclock.h"
#include "core_lan/landeviceabstract.h"

namespace ostrel::autoevent {
struct Event;
}

// The library's request shapes, as the command helpers take them.
using DrevikPlainRequest = int (*)(mirv_session_s* session, uint8_t channel);
using DrevikWriteRequest = int (*)(mirv_session_s* session, uint8_t channel, const uint8_t* payload, uint32_t length);
using DrevikReadRequest = int (*)(mirv_session_s* session, uint8_t channel, uint8_t* buffer, uint32_t* length);

class CORDAN_EXPORT DrevikDeviceImpl : public LanDeviceAbstract, public WyvRecordingDownloadOps {
public:
    // Request texts and replies of every command fit this buffer.
    static constexpr int kMessageSize = 4096;
    static constexpr int kAlarmTypes = 4;  // motion, alarm input, human, voice
    static constexpr int kAlarmIntervalMs = 600000;

    // A device of the default runtime, or of the runtime whose parts these are.
    DrevikDeviceImpl(int channelCount, int streamCount);
    DrevikDeviceImpl(int channelCount, int streamCount, const LanContext& lan);
    ~DrevikDeviceImpl() override;

    // ---- connection ----
    // 0; 1 refused (status mapped from the library's code) or no Drevik
    // transport (status 15); 13 front end not initialised; 14 connected or
    // connecting; 15 protocol version newer than the library's (status 15).
    WyvRetError connect(int timeoutSeconds, int reserved) override;             // 10
    void disconnect() override;                                                 // 11
    bool isConnectable() override;                                              // 13
    // The library reports the end of a session here, on its thread.
    void onConnectResult(void* handle, WyvChannelStatus status) override;      // 62
    // 0 and the record filled; 15 when the reply lacks "DeviceModel2".
    WyvRetError getSystemInfo(int channel, WyvDevSrchUserData& info) override;

    // ---- live streams, key frames, talk ----
    // 0; 2 slot out of range; 3 no session; 13; 14 already so; 11 or 17
    // (the camera has no room, code 115) when a start is refused.
    WyvRetError enableMediaTransmit(int channel, int stream, bool enable) override;  // 16
    WyvRetError requestVideoIFrame(int channel, int stream) override;               // 17
    // 16 when the camera's talk channel is busy (code 127).
    WyvRetError startTalk(int channel) override;                                    // 18
    WyvRetError stopTalk(int channel) override;                                     // 19
    WyvRetError sendTalkData(int channel, char* data, int length) override;         // 20
    // A live stream's description; the parser's code, or the store's.
    int handleLiveSdp(unsigned channel, unsigned stream, const unsigned char* sdp, unsigned length);

    // ---- alarms and PTZ ----
    // 2 for a channel outside the device's; an empty callback clears.
    WyvRetError registerAlarmCallback(unsigned channel, const WyvAlarmCallback& callback) override;
    WyvAlarmCallback getAlarmCallback(unsigned channel);
    // An alarm notice of the camera (library thread).
    void handleAlarm(unsigned channel, const char* payload, unsigned length);
    // Commands 0 to 19; 2 for any other.
    WyvRetError ptzControl(int channel, WyvPtzCommand command, int speed, int preset) override;  // 39
    // How long an alarm stays on after the camera's last report of it.
    void setAlarmIntervalMs(int intervalMs);

    // ---- configuration, clock, heartbeat (drevikdeviceimpl_config.cpp) ----
    // The set family: 0; 3; 9 text not built (nothing sent); 11; 13.
    WyvRetError setVideoEncoder(const WyvVideoPara& para) override;               // 26
    WyvRetError setVideoQualityHigh(const WyvVideoQualityHigh& para) override;    // 27
    WyvRetError setAudioEncoder(const WyvAudioPara& para) override;               // 28
    WyvRetError setVideoOSD(const WyvOSDPara& para) override;                     // 29
    WyvRetError setQWT(const WyvQwtPara& para) override;                          // 32
    WyvRetError setLamp(const WyvLampPara& para) override;                        // 33
    WyvRetError setVideoColor(const WyvImagePara& para) override;                 // 34
    WyvRetError setDefaultUser(const WyvAccountPara& para) override;              // 35
    WyvRetError setSystem(const WyvSystemPara& para) override;                    // 36
    WyvRetError setSystemMaintenance(const WyvSystemMaintenance& para) override;  // 37
    WyvRetError setGB28181(const WyvGB28181Para& para) override;                  // 38
    // 15 when the reply holds no readable clock (`time` untouched).
    WyvRetError getDeviceTime(QDateTime& time) override;                          // 24
    WyvRetError syncDeviceTime() override;                                        // 25
    // The running session's heartbeat; 11 also for 0 in either value.
    WyvRetError setHeartbeatParam(unsigned interval, unsigned count) override;    // 15

    // ---- maintenance, storage, factory tests (drevikdeviceimpl_maintenance.cpp) ----
    WyvRetError rebootDevice(int channel) override;                               // 21
    // Kind 0 and any other kind are two commands; the kind is not sent.
    WyvRetError resetDevice(int channel, int mode) override;                      // 22
    WyvRetError clearCustomData() override;                                       // 23
    // 10 for a reply that is no JSON object (record untouched); any JSON
    // object gives 0 with the parser's status.
    WyvRetError getStorageDiskInfo(WyvStorageDisk& disk) override;                // 40
    // The callback replaces the stored one and gets the camera's notices on
    // the library's thread, refused or not.
    WyvRetError formatStorageDisk(const WyvFormatProgressCallback& progress) override;  // 41
    WyvRetError factoryTestMic() override;                                        // 42
    WyvRetError factoryTestSpeaker() override;                                    // 43
    WyvRetError factoryTestIRCut(int on) override;                                // 44
    WyvRetError factoryTestLamp(WyvLampType type) override;                       // 45
    // Always 0; nothing sent.
    WyvRetError factoryTestAlarmIn() override;                                    // 46
    WyvRetError factoryTestAlarmOut() override;                                   // 47
    // 10 for a reply that does not parse (record untouched).
    WyvRetError getFactoryTestWifiSignal(WyvWifiData& data) override;             // 48
    WyvRetError factoryTestMultiSensor() override;                                // 49
    WyvRetError getFactoryTest4gSignal(Wyv4GSignal& signal) override;             // 50

    // ---- file transfers (drevikdeviceimpl_transfer.cpp) ----
    // Each blocks the caller for the whole transfer and reports on its
    // thread; another work status, set from any thread, ends it at its next
    // step. 0; 1 a failure (reported); 3 no session; 13. The imports send
    // the file of their kind that last passed its check (1 without one).
    WyvRetError importConfigFile(const WyvImportProgressCallback& progress) override;  // 51
    WyvRetError importCustomFile(const WyvImportProgressCallback& progress) override;  // 52
    // Only an image as checkFirmwareFile leaves it is sent (2 otherwise);
    // 11 when older firmware refuses the upgrade's heartbeat.
    WyvRetError upgradeFirmware(const QByteArray& image, const WyvUpgradeProgressCallback& progress, int reset,
                                int reboot, int noCheckOdm, int channel) override;  // 53
    // The transfers' pauses and tick; tests shorten them.
    void setTransferClock(const DrevikTransferClock& clock);
    DrevikTransferClock transferClock();

    // ---- playback query, playback and download (library threads) ----
    // A result message of a month or day query.
    void handleVodQuery(unsigned channel, unsigned queryId, const unsigned char* reply, unsigned length);
    // Description and frames of a playback or download, routed by channel and id.
    void handleVodSdp(unsigned channel, unsigned vodId, const unsigned char* sdp, unsigned length);
    void handleVodVideoData(unsigned channel, unsigned vodId, WyvVideoFrame* frame);
    void handleVodAudioData(unsigned channel, unsigned vodId, WyvAudioFrame* frame);

    // ---- record download ----
    // 0; 2 channel outside the device's; 3; 9; 13; 11 or 17 (code 115) refused.
    WyvRetError vodDownloadStart(unsigned channel, const VodDownloadPara& para, unsigned& downloadId) override;
    // 0 (slot off, queue emptied); 11 refused (the slot stays on); 3; 13.
    WyvRetError vodDownloadStop(unsigned channel, unsigned downloadId) override;
    // 0 with the channel's download description; 2 out of range.
    WyvRetError vodGetDownloadSdp(unsigned channel, VodSdp& sdp) override;
    // 0 (the packet may be null after a wake-up); 1 no queue; 4 not
    // connected; 8 time-out.
    WyvRetError vodReadDLFrame(unsigned channel, AVPacket*& packet, int timeoutMs) override;
    // A null packet into the channel's download queue when it is empty; 0.
    WyvRetError vodWakeReadDLFrameWait(int channel) override;

    // ---- guarded accessors (VOD mutex, look-up only) ----
    AVPacketQueue* getDownloadQueue(unsigned channel);
    bool isDownloadEnabled(unsigned channel);
    void setDownloadEnabled(unsigned channel, bool enabled);
    void resetDownloadQueue(unsigned channel);
    // 1 a pending month query, 0 a pending day query, -1 neither.
    int getVodRequestKind(unsigned channel, unsigned queryId);
    // The channel's current playback and download ids; 0 before the first.
    unsigned currentPlaybackId(unsigned channel);
    unsigned currentDownloadId(unsigned channel);

    // ---- playback query and playback (drevikdeviceimpl_vodquery.cpp, drevikdeviceimpl_vod.cpp) ----
    WyvRetError vodQueryMonth(unsigned channel, const VodQueryMonth& query, int& result, int waitMs) override;
    WyvRetError vodQueryDay(unsigned channel, const VodQueryDay& query, QList<VodFragment>& fragments,
                            int waitMs) override;
    WyvRetError vodStart(unsigned channel, const VodStartPara& para, unsigned& playbackId) override;
    WyvRetError vodStop(unsigned channel, unsigned playbackId) override;
    WyvRetError vodPause(unsigned channel, unsigned playbackId) override;
    WyvRetError vodResume(unsigned channel, unsigned playbackId) override;
    WyvRetError vodSeek(unsigned channel, unsigned playbackId, const QDateTime& to) override;
    WyvRetError vodSetSpeed(unsigned channel, unsigned playbackId, int speed) override;

protected:
    // A request text or a reply: zeroed, kMessageSize bytes. A reply that
    // fills it has no terminator; `length` says how much is text.
    struct Message {
        char text[kMessageSize] = {};
        uint32_t length = 0;
    };

    // ---- the command pattern every command follows ----
    // Steps 1 and 2: 13 ("sdk not inited") or 3 (no session, or status not
    // 1); on 0 `session` is the session to call the library with.
    WyvRetError openCommand(mirv_session_s*& session);
    // Step 3: `build` writes into the zeroed buffer and returns the text's
    // length with its terminator; below 1 logs `buildText` and the length and
    // gives false (the command answers 9).
    bool buildPayload(const char* buildText, const std::function<int(char*, int)>& build, Message& payload);
    // Step 4: 100 gives 0; any other code logs `failText` (%1 debug title,
    // %2 code) and gives 11.
    WyvRetError finishCommand(int code, const QString& failText);
    // Steps 1, 2 and 4 around one library call.
    WyvRetError sessionCommand(const QString& failText, const std::function<int(mirv_session_s*)>& request);
    // The whole pattern in the library's three request shapes.
    WyvRetError plainCommand(DrevikPlainRequest request, uint8_t channel, const QString& failText);
    WyvRetError writeCommand(DrevikWriteRequest request, uint8_t channel, const char* buildText,
                             const std::function<int(char*, int)>& build, const QString& failText);
    WyvRetError readCommand(DrevikReadRequest request, uint8_t channel, const QString& failText, Message& reply);
    // A member of the set family, by its record's row (drevikdeviceimpl_config.cpp).
    template <class Record>
    WyvRetError setCommand(const Record& record);

    // ---- alarm timers ----
    // Per-channel members take the channel count the device was made with;
    // the search record's channelNum may say otherwise.
    void initAlarmTimers(int channelCount);
    // At a connection's end: every running alarm ends, once each.
    void stopAlarmTimers();

    // ---- request logs of the playback queries ----
    // 0 when the record is made; 2 channel out of range; 1 when no event
    // can be made or the id is pending already (that query keeps its record).
    WyvRetError createVodQryMonthReqLog(unsigned channel, const VodQueryMonth& query);
    WyvRetError createVodQryDayReqLog(unsigned channel, const VodQueryDay& query);
    // Waits for the result; month: true when it came, `days` set either way;
    // day: true when every announced span came, `fragments` = those that did.
    bool waitVodQryMonthResult(unsigned channel, unsigned queryId, int timeoutMs, int& days);
    bool waitVodQryDayResult(unsigned channel, unsigned queryId, int timeoutMs, QList<VodFragment>& fragments);
    void releaseVodQryMonthReqLog(unsigned channel, unsigned queryId);
    void releaseVodQryDayReqLog(unsigned channel, unsigned queryId);

    // What a month or a day query does of its own; the steps they share are
    // in runVodQuery.
    struct VodQueryKind {
        const char* buildText;
        std::function<int(char*, int)> build;
        std::function<WyvRetError()> create;
        std::function<bool()> wait;      // the result into the caller's output
        std::function<void()> release;
        std::function<void()> none;      // code 137: the empty answer
        const char* failText;
    };
    WyvRetError runVodQuery(unsigned channel, uint32_t queryId, const VodQueryKind& kind);

private:
    struct AlarmChannel {
        WyvAlarmCallback callback;
        std::array<int, kAlarmTypes> timers{};  // ids on AlarmTimerThread
        std::array<bool, kAlarmTypes> running{};
        std::array<uint64_t, kAlarmTypes> armedBy{};  // token of the start that runs it
    };

    // The import of either kind (drevikdeviceimpl_transfer.cpp).
    struct ImportKind;
    WyvRetError importFile(const ImportKind& kind, const WyvImportProgressCallback& progress);

    void onAlarmTimerExpired(int channel, int type, uint64_t token);
    void releaseAlarmTimers();
    // Live slot of (channel, stream) with the record's streams per channel;
    // -1 outside the slots.
    int liveSlotOf(int channel, int stream);

    std::mutex mutex_;
    std::vector<AlarmChannel> alarms_;
    uint64_t alarmTokens_ = 0;
    int alarmIntervalMs_ = kAlarmIntervalMs;
    DrevikTransferClock transferClock_ = DrevikTransferClock::system();  // under mutex_

    // ---- playback query, playback and download ----
    struct VodQryMonthReqLog {
        ostrel::autoevent::Event* event = nullptr;  // owned
        VodQueryMonth query;
        int days = 0;
        bool done = false;
    };
    struct VodQryDayReqLog {
        ostrel::autoevent::Event* event = nullptr;  // owned
        VodQueryDay query;
        int total = 0;  // spans the camera announces
        QList<VodFragment> fragments;
        bool done = false;
    };
    struct VodRequestLogs {
        std::unordered_map<uint32_t, VodQryMonthReqLog> month;
        std::unordered_map<uint32_t, VodQryDayReqLog> day;
    };
    struct DownloadSlot {
        std::unique_ptr<AVPacketQueue> queue;
        bool enabled = false;
    };
    // Where a frame of (channel, id) goes: the playback or download of that
    // id on the channel, with its queue when its slot is on.
    enum class VodRoute { Unknown, Playback, PlaybackOff, Download, DownloadOff };
    struct VodTarget {
        VodRoute route = VodRoute::Unknown;
        AVPacketQueue* queue = nullptr;
    };
    using VodTextRequest = std::function<int(mirv_session_s* session, const uint8_t* text, uint32_t length)>;

    void initVodMembers(int channelCount);
    void releaseVodMembers();
    // A new id for a playback or a download: 1, 2, 3, ...
    uint32_t nextVodId();
    // For a channel inside the device's.
    VodTarget routeVod(unsigned channel, unsigned vodId);
    // What the two frame handlers share.
    template <class Frame>
    void queueVodFrame(unsigned channel, unsigned vodId, Frame* frame, bool audio);
    // The command pattern for a playback request with a text.
    WyvRetError vodTextCommand(const char* buildText, const std::function<int(char*, int)>& build,
                               const QString& failText, const VodTextRequest& request);

    std::atomic<uint32_t> vodIdCounter_{0};
    std::mutex vodMutex_;
    std::vector<uint32_t> playbackIds_;  // per channel
    std::vector<uint32_t> downloadIds_;  // per channel
    std::vector<VodRequestLogs> vodRequestLogs_;
    std::vector<VodSdp> downloadSdps_;
    std::vector<DownloadSlot> downloadSlots_;
};
