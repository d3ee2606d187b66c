#pragma once
// DeviceAbstract: the device interface every camera implementation derives
// from, and what the facade shares. Besides the 63 virtual operations (their
// order is fixed and shared by every implementation) it carries what all
// devices have in common: connection data, the search record, statuses, one
// packet queue per live stream and per playback channel with their codec
// records, the frame writers the protocol callbacks feed and the readers the
// audio/video library calls, and the static device file checks.
//
// Locking: one device mutex (connection data, record, statuses, live slots)
// and one playback mutex (playback slots), both non-recursive. No operation
// holds one while calling another locking operation, and queue calls run
// without either (except in the destructor). Every log line carries the tag
// "(dvastt)".
#include <QByteArray>
#include <QDateTime>
#include <QEnableSharedFromThis>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVersionNumber>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "core_base/cordan_global.h"
#include "core_base/devicecallbacks.h"
#include "core_base/devicerecords.h"
#include "core_base/devicevaluetypes.h"
#include "core_base/statuschangewait.h"
#include "core_base/wyvframeheader.h"

class AVPacketQueue;
struct AVPacket;

// Parameter records of the configuration and playback operations; they are
// defined with the JSON texts they turn into.
struct WyvNetPara;
struct WyvVideoPara;
struct WyvVideoQualityHigh;
struct WyvAudioPara;
struct WyvOSDPara;
struct WyvLampPara;
struct WyvImagePara;
struct WyvQwtPara;
struct WyvSystemPara;
struct WyvSystemMaintenance;
struct WyvGB28181Para;
struct WyvAccountPara;
struct VodStartPara;
struct VodQueryMonth;
struct VodQueryDay;

// What a configuration or custom file check keeps for the import: the
// rewritten 64-byte header and the whole file (data from offset 64,
// unscrambled). Both empty until a check of the kind succeeds.
struct WyvKeptDeviceFile {
    QByteArray header;
    QByteArray file;
};

class CORDAN_EXPORT DeviceAbstract : public QEnableSharedFromThis<DeviceAbstract> {
public:
    static constexpr int kQueueCapacity = 150;

    DeviceAbstract(int channelCount, int streamCount, bool withPlayback);

    // ---- virtual operations, in their fixed slot order ----
    virtual ~DeviceAbstract();                                                              // 0
    virtual QString getCloudID();                                                           // 1
    virtual QString getDebugTitle();                                                        // 2
    virtual QString serialNumber();                                                         // 3
    virtual WyvTransportProtocol getStreamProtocol();                                       // 4
    virtual int getStreamCount();                                                           // 5
    virtual int getLensCount();                                                             // 6
    virtual int getChannelCount();                                                          // 7
    virtual int getStreamCountPerChannel();                                                 // 8
    virtual QStringList getRtspUrls();                                                      // 9
    // The client's device worker passes 3 and 20 for LAN devices.
    virtual WyvRetError connect(int timeoutSeconds, int reserved) = 0;                      // 10
    virtual void disconnect() = 0;                                                          // 11
    virtual bool isConnectParaUsable();                                                     // 12
    virtual bool isConnectable() = 0;                                                       // 13
    virtual bool isNeedReconnect();                                                         // 14
    virtual WyvRetError setHeartbeatParam(unsigned interval, unsigned count);               // 15
    virtual WyvRetError enableMediaTransmit(int channel, int stream, bool on) = 0;          // 16
    virtual WyvRetError requestVideoIFrame(int channel, int stream) = 0;                    // 17
    virtual WyvRetError startTalk(int channel) = 0;                                         // 18
    virtual WyvRetError stopTalk(int channel) = 0;                                          // 19
    virtual WyvRetError sendTalkData(int channel, char* data, int length) = 0;              // 20
    virtual WyvRetError rebootDevice(int channel) = 0;                                      // 21
    virtual WyvRetError resetDevice(int channel, int mode) = 0;                             // 22
    virtual WyvRetError clearCustomData() = 0;                                              // 23
    virtual WyvRetError getDeviceTime(QDateTime& time) = 0;                                 // 24
    virtual WyvRetError syncDeviceTime() = 0;                                               // 25
    virtual WyvRetError setVideoEncoder(const WyvVideoPara& para) = 0;                      // 26
    virtual WyvRetError setVideoQualityHigh(const WyvVideoQualityHigh& para) = 0;           // 27
    virtual WyvRetError setAudioEncoder(const WyvAudioPara& para) = 0;                      // 28
    virtual WyvRetError setVideoOSD(const WyvOSDPara& para) = 0;                            // 29
    virtual WyvRetError lanSetNetwork(const char* mac, const WyvNetPara& para) = 0;         // 30
    virtual WyvRetError lanSetFactoryTestMode(int mode) = 0;                                // 31
    virtual WyvRetError setQWT(const WyvQwtPara& para) = 0;                                 // 32
    virtual WyvRetError setLamp(const WyvLampPara& para) = 0;                               // 33
    virtual WyvRetError setVideoColor(const WyvImagePara& para) = 0;                        // 34
    virtual WyvRetError setDefaultUser(const WyvAccountPara& para) = 0;                     // 35
    virtual WyvRetError setSystem(const WyvSystemPara& para) = 0;                           // 36
    virtual WyvRetError setSystemMaintenance(const WyvSystemMaintenance& para) = 0;         // 37
    virtual WyvRetError setGB28181(const WyvGB28181Para& para) = 0;                         // 38
    virtual WyvRetError ptzControl(int channel, WyvPtzCommand command, int param1, int param2) = 0;  // 39
    virtual WyvRetError getStorageDiskInfo(WyvStorageDisk& disk) = 0;                       // 40
    virtual WyvRetError formatStorageDisk(const WyvFormatProgressCallback& progress) = 0;   // 41
    virtual WyvRetError factoryTestMic() = 0;                                               // 42
    virtual WyvRetError factoryTestSpeaker() = 0;                                           // 43
    virtual WyvRetError factoryTestIRCut(int on) = 0;                                       // 44
    virtual WyvRetError factoryTestLamp(WyvLampType type) = 0;                              // 45
    virtual WyvRetError factoryTestAlarmIn() = 0;                                           // 46
    virtual WyvRetError factoryTestAlarmOut() = 0;                                          // 47
    virtual WyvRetError getFactoryTestWifiSignal(WyvWifiData& data) = 0;                    // 48
    virtual WyvRetError factoryTestMultiSensor() = 0;                                       // 49
    virtual WyvRetError getFactoryTest4gSignal(Wyv4GSignal& signal) = 0;                    // 50
    virtual WyvRetError importConfigFile(const WyvImportProgressCallback& progress) = 0;    // 51
    virtual WyvRetError importCustomFile(const WyvImportProgressCallback& progress) = 0;    // 52
    virtual WyvRetError upgradeFirmware(const QByteArray& image, const WyvUpgradeProgressCallback& progress,
                                        int reset, int reboot, int noCheckOdm, int channel) = 0;  // 53
    virtual WyvRetError vodQueryMonth(unsigned channel, const VodQueryMonth& query, int& result,
                                      int waitMs) = 0;                                      // 54
    virtual WyvRetError vodQueryDay(unsigned channel, const VodQueryDay& query, QList<VodFragment>& fragments,
                                    int waitMs) = 0;                                        // 55
    virtual WyvRetError vodStart(unsigned channel, const VodStartPara& para, unsigned& playbackId) = 0;  // 56
    virtual WyvRetError vodStop(unsigned channel, unsigned playbackId) = 0;                 // 57
    virtual WyvRetError vodPause(unsigned channel, unsigned playbackId) = 0;                // 58
    virtual WyvRetError vodResume(unsigned channel, unsigned playbackId) = 0;               // 59
    virtual WyvRetError vodSeek(unsigned channel, unsigned playbackId, const QDateTime& to) = 0;  // 60
    virtual WyvRetError vodSetSpeed(unsigned channel, unsigned playbackId, int speed) = 0;  // 61
    virtual void onConnectResult(void* handle, WyvChannelStatus status) = 0;                // 62

    // ---- connection data ----
    QString getIPAddr();
    int getPort();
    QString getUserName();
    QString getPassword();
    QString getAlias();
    QString getGroupName();
    bool isLan();
    void setParam(const QString& ip, int port);
    // False, with a log line and the name kept as it was, for a name that
    // cannot pass RTSP Digest (one holding ":").
    bool setUserName(const QString& name);
    void setPassword(const QString& password);
    void setAlias(const QString& alias);
    void setGroupName(const QString& group);
    void setLan(bool lan);

    // ---- search record ----
    WyvDevSrchUserData getUserData();
    void setUserData(const WyvDevSrchUserData& record);
    int getNetProtocolSet();
    bool isProtocolSetChanged(int value);
    void setStatusFlag(bool upgrading);

    // ---- statuses ----
    // 11 while the device reports that it upgrades itself (record's
    // statusFlag5) and this client is not the one upgrading it.
    WyvChannelStatus getConnectStatus();
    void setConnectStatus(WyvChannelStatus status);
    WyvDevStatus getDevStatus();
    void setDevStatus(WyvDevStatus status);
    void* getHandle();

    QString getHttpUrl();

    // "V%d.%d.%d" of the record's softwareVersion; parts that do not parse are 0.
    QVersionNumber getSoftwareVersion();
    bool isSwVersionAtLeast1_12_55();
    bool isSwVersionAtLeast1_09_45();

    // ---- live slots (index = channel x streams per channel + stream) ----
    int getLiveQueueCount();
    AVPacketQueue* getLiveAVQueue(int index);
    bool getStreamEnabled(int index);
    void setStreamEnabled(int index, bool enabled);
    void* getStreamHandle(int index);
    void setStreamStatus(int index, WyvChannelStatus status);
    void resetLiveAVQueue(int index);
    WyvRetError getLiveCodecInfo(int channel, int stream, WyvVideoEncPara& video, WyvAudioEncPara& audio);
    WyvRetError setLiveCodecInfo(int channel, int stream, const WyvVideoEncPara& video,
                                 const WyvAudioEncPara& audio);

    // ---- waits on the statuses (woken by setConnectStatus, setStreamStatus
    // and storeConnection; no device mutex held while waiting) ----
    // True as soon as getConnectStatus() reads `status`, false after timeoutMs.
    bool waitConnectStatus(WyvChannelStatus status, int timeoutMs);
    // The same for live slot `index`'s stream status.
    bool waitStreamStatus(int index, WyvChannelStatus status, int timeoutMs);
    // The general form: the caller's own read of a status, a give-up
    // condition (a stop) and the status read last.
    bool waitStatus(const StatusChangeWait::Read& read, WyvChannelStatus status, int timeoutMs,
                    const StatusChangeWait::GiveUp& giveUp, WyvChannelStatus* last);
    // Makes every status wait look at its give-up condition now.
    void wakeStatusWaits();

    // ---- playback slots (playback mutex) ----
    AVPacketQueue* getVodAVQueue(unsigned channel);
    bool getVodStreamEnabled(unsigned channel);
    void setVodStreamEnabled(unsigned channel, bool enabled);
    void resetVodAVQueue(unsigned channel);
    WyvRetError vodGetCodecInfo(unsigned channel, WyvVideoEncPara& video, WyvAudioEncPara& audio,
                                unsigned& fileId);

    // ---- frame entry points (protocol receive threads) ----
    // A negative channel or stream finds the slot by its stream handle.
    void onLiveVideoData(void* streamHandle, int channel, int stream, WyvVideoFrame* frame);
    void onLiveAudioData(void* streamHandle, int channel, int stream, WyvAudioFrame* frame);
    void onCodecChanged(void* streamHandle, const WyvVideoEncPara& video, const WyvAudioEncPara& audio,
                        int index);
    void onFormatProgress(void* handle, int progress);

    // ---- frame writers: 0, or -1 with the frame dropped; never block ----
    int handleReceivedVideoData(AVPacketQueue* queue, WyvVideoFrame* frame);
    int handleReceivedAudioData(AVPacketQueue* queue, WyvAudioFrame* frame);

    // ---- readers: 0 (packet may be null: nothing to decode), 1, 4 or 8 ----
    WyvRetError readLiveFrame(int channel, int stream, AVPacket*& packet, int timeoutMs);
    WyvRetError vodReadFrame(unsigned channel, AVPacket*& packet, int timeoutMs);
    WyvRetError readAVDataImpl(AVPacketQueue* queue, AVPacket*& packet, int timeoutMs);

    // Release a blocked reader: a null packet, pushed only into an empty queue.
    WyvRetError wakeReadLiveFrameWait(int channel, int stream);
    WyvRetError vodWakeReadFrameWait(int channel);

    // ---- device files ----
    // 0 or 1; the log line names the failed step. The configuration and
    // custom checks keep what passed (see keptConfigFile); the firmware check
    // rewrites the image only on success.
    static WyvRetError checkConfigFile(const QString& path);
    static WyvRetError checkCustomFile(const QString& path);
    static WyvRetError checkFirmwareFile(QByteArray& image);
    // The same checks over a file already in memory.
    static WyvRetError checkConfigFileData(const QByteArray& file);
    static WyvRetError checkCustomFileData(const QByteArray& file);
    static WyvKeptDeviceFile keptConfigFile();
    static WyvKeptDeviceFile keptCustomFile();

    bool isConfigFileModelMatched();
    bool isCustomFileModelMatched();
    static bool isConfigCustomFileModelMatched();
    bool isFirmwareFileModelMatched(const QByteArray& image);

protected:
    // For the implementations.
    void setHandle(void* handle);
    // Handle and status in one step under the device mutex; with
    // disableStreams every live slot is switched off in the same step.
    void storeConnection(void* handle, WyvChannelStatus status, bool disableStreams = false);
    // The status as stored, without getConnectStatus's upgrade adjustment.
    WyvChannelStatus storedConnectStatus();
    void setStreamHandle(int index, void* handle);
    // The slot's stream status; StreamInvalid for an index outside the slots.
    WyvChannelStatus getSlotStreamStatus(int index);
    // Slot index of a stream handle, -1 when no slot has it.
    int findSlotByHandle(void* streamHandle);
    // The constructor's streams per channel (codec-record index arithmetic).
    int streamsPerChannelOfSlots();
    void setFormatProgressCallback(const WyvFormatProgressCallback& progress);
    WyvRetError setVodSdp(unsigned channel, const VodSdp& sdp);
    // A copy of one playback channel's description; InvalidParam outside them.
    WyvRetError getVodSdp(unsigned channel, VodSdp& sdp);

private:
    struct LiveStreamSlot {
        void* streamHandle = nullptr;
        WyvChannelStatus streamStatus = Connecting;
        // Made with the slot and never replaced: the frame path reads it
        // without the device mutex, as it reads `enabled`.
        std::unique_ptr<AVPacketQueue> queue;
        std::atomic<bool> enabled{false};
        WyvVideoEncPara video;
        WyvAudioEncPara audio;
    };
    struct VodQueueSlot {
        std::unique_ptr<AVPacketQueue> queue;
        bool enabled = false;
    };

    // Live slot index of (channel, stream) with the record's streams per
    // channel; -1 when it cannot be one.
    int liveIndexOf(int channel, int stream);
    // Live slot index of (channel, stream) with the constructor's streams per
    // channel (codec records).
    long long codecSlotIndex(int channel, int stream);
    // The slot a frame callback names: by (channel, stream), or by stream
    // handle when either is negative; false when no slot has the handle.
    bool frameSlotIndex(void* streamHandle, int channel, int stream, int& index);
    // Runs fn on live slot `index` under the device mutex; false, with the
    // number of slots in `size`, when the index is outside them.
    template <class Fn>
    bool withLiveSlot(long long index, int& size, Fn&& fn);
    template <class Fn>
    bool withLiveSlot(long long index, Fn&& fn);
    // The error line of an index-checked accessor; `format` takes the debug
    // title, the index and the number of slots.
    void logSlotIndex(const char* format, long long index, int size);
    AVPacket* makeFramePacket(const WyvFrameHeader& header, const uint8_t* bytes);
    // The shared tail of the frame writers; `fullText` is the writer's
    // queue-full line (debug title, frame length).
    int queueFrame(AVPacketQueue* queue, const WyvFrameHeader& header, const uint8_t* bytes, const char* fullText);

    // getConnectStatus's answer, worked out again under the device mutex
    // by every change of what it depends on, so that the readers of every
    // frame take no lock.
    void publishConnectStatus();

    void* handle_ = nullptr;
    WyvChannelStatus connectStatus_ = Connecting;
    std::atomic<WyvChannelStatus> effectiveStatus_{Connecting};
    std::vector<LiveStreamSlot> liveSlots_;
    WyvDevSrchUserData userData_;
    std::atomic<int> recordStreamsPerChannel_{userData_.streamNumPerChannel};  // the record's, set with it
    int channelCount_ = 0;
    int streamCount_ = 0;
    int streamsPerChannel_ = 2;
    QString ip_;
    int port_ = 0;
    bool lan_ = true;
    QString userName_;
    QString password_;
    QString alias_;
    QString groupName_;
    std::mutex deviceMutex_;
    WyvDevStatus workStatus_ = DevIdle;
    WyvFormatProgressCallback formatProgress_;
    std::mutex playbackMutex_;
    std::vector<VodQueueSlot> vodSlots_;
    std::vector<VodSdp> vodSdps_;
    StatusChangeWait statusWait_;
};
