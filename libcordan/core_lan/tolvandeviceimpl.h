#pragma once
// TolvanDeviceImpl: the device interface carried out over libtolvan for
// cameras of the Tolvan protocol. A camera is reached over several TCP
// connections of the library: one control connection (connect, channel 2)
// that carries every command, key-frame request and the talk audio, and one
// stream connection per live slot (openStream, channel = the slot index) that
// carries that stream's frames. Every connection reports its state through
// the library's connection callback, which the LAN front end hands to
// onConnectResult on the library's thread; frames go from the front end
// straight to the base's queues, the slot found by the stream handle.
// Request texts come from WyvMessageParse.
//
// Handles: a connection let go (disconnect, closeStream) is forgotten at
// once, since the library hands its record to later connections, possibly of
// another device; a report that comes before TOLVAN_Connect returned its
// handle is kept and applied when the handle is stored.
//
// Locks: the base's device mutex guards handle, statuses and live slots;
// this class's mutex guards the early reports, the per-slot media switches
// and the transfer clock. Neither is held while a libtolvan function runs.
// Media calls of one slot take turns (a busy mark, not a held lock). Every
// line carries the tag "(tldvipl)".
//
// Sources: tolvandeviceimpl.cpp (object, control connection, command
// pattern), tolvandeviceimpl_stream.cpp (stream connections, media switch,
// key frames, talk), tolvandeviceimpl_commands.cpp (settings, maintenance,
// storage card, PTZ, factory tests, the slots without effect),
// tolvandeviceimpl_transfer.cpp (firmware upgrade, file imports).
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include <tolvan_sdk.h>

#include "core_base/devicecallbacks.h"
#include "core_base/wyvdevicekindops.h"
#include "core_lan/landeviceabstract.h"
#include "core_lan/lantransferclock.h"
#include "core_lan/tolvanearlyreports.h"

class CORDAN_EXPORT TolvanDeviceImpl : public LanDeviceAbstract, public WyvStreamConnectionOps {
public:
    // Request texts and replies of every command fit this buffer.
    static constexpr int kMessageSize = 4096;
    // Silence after which a stream that sends media counts as failed.
    static constexpr int kMediaDataTimeoutMs = 3000;
    // The library's channel of the control connection.
    static constexpr int kControlChannel = 2;

    // A device of the default runtime, or of the runtime whose parts these are.
    TolvanDeviceImpl(int channelCount, int streamCount);
    TolvanDeviceImpl(int channelCount, int streamCount, const LanContext& lan);
    ~TolvanDeviceImpl() override;

    // ---- control connection ----
    // 0 when the connection started (status 16 until the library reports);
    // 1 refused (status 17) or no Tolvan transport (status 15); 13; 14 when
    // not in an openable state {0, 7, 14, 15, 17}.
    WyvRetError connect(int timeoutSeconds, int reserved) override;  // 10
    // Status 14; the handle is forgotten. Stream connections stay open.
    void disconnect() override;                                       // 11
    bool isConnectable() override;                                    // 13
    // A state change of any of the device's connections (library thread).
    void onConnectResult(void* handle, WyvChannelStatus status) override;  // 62
    // New credentials for the next login of the control connection; 1 without
    // a handle or when the library refuses.
    WyvRetError resetConnectParam() override;

    // ---- stream connections (tolvandeviceimpl_stream.cpp) ----
    // 0 when the connection started; 2 slot out of range (asked first); 13;
    // 14 not openable; 1 refused (stream status 17).
    WyvRetError openStream(int channel, int stream, int timeoutMs) override;
    void closeStream(int channel, int stream) override;
    // 15 outside the slots.
    WyvChannelStatus getStreamStatus(int channel, int stream) override;
    WyvChannelStatus getStreamStatusSafe(int slot);
    bool isStreamOpenable(int channel, int stream) override;
    // 0; 3 no handle or stream status not 1; 11 refused; 13; 14 already so.
    WyvRetError enableMediaTransmit(int channel, int stream, bool enable) override;  // 16
    // The same by slot index, without the front end check.
    WyvRetError enableMediaTransmitSafe(int slot, bool enable);
    WyvRetError setMediaDataTimeout(int channel, int stream, int timeoutMs) override;
    WyvRetError resetStreamParam(int channel, int stream) override;
    WyvRetError requestVideoIFrame(int channel, int stream) override;  // 17
    WyvRetError startTalk(int channel) override;                        // 18
    WyvRetError stopTalk(int channel) override;                         // 19
    WyvRetError sendTalkData(int channel, char* data, int length) override;  // 20

    // ---- commands (tolvandeviceimpl_commands.cpp) ----
    WyvRetError rebootDevice(int channel) override;                               // 21
    // Only the second argument counts: 0 the simple reset, else the full one.
    WyvRetError resetDevice(int channel, int hard) override;                      // 22
    WyvRetError clearCustomData() override;                                       // 23
    // 15: the camera offers no clock reading; `time` stays as it was.
    WyvRetError getDeviceTime(QDateTime& time) override;                          // 24
    WyvRetError syncDeviceTime() override;                                        // 25
    // The set family: 0; 3; 9 text not built (nothing sent); 11; 13.
    WyvRetError setVideoEncoder(const WyvVideoPara& para) override;               // 26
    WyvRetError setVideoQualityHigh(const WyvVideoQualityHigh& para) override;    // 27, no effect
    WyvRetError setAudioEncoder(const WyvAudioPara& para) override;               // 28
    WyvRetError setVideoOSD(const WyvOSDPara& para) override;                     // 29
    WyvRetError setQWT(const WyvQwtPara& para) override;                          // 32
    WyvRetError setLamp(const WyvLampPara& para) override;                        // 33
    WyvRetError setVideoColor(const WyvImagePara& para) override;                 // 34
    WyvRetError setDefaultUser(const WyvAccountPara& para) override;              // 35
    WyvRetError setSystem(const WyvSystemPara& para) override;                    // 36
    WyvRetError setSystemMaintenance(const WyvSystemMaintenance& para) override;  // 37, no effect
    WyvRetError setGB28181(const WyvGB28181Para& para) override;                  // 38, no effect
    // Commands 0 to 19 (2 for any other, nothing sent); 16 to 18 carry the
    // preset text. The channel is not used.
    WyvRetError ptzControl(int channel, WyvPtzCommand command, int param1, int preset) override;  // 39
    // 10 for a reply that is no JSON object (record untouched).
    WyvRetError getStorageDiskInfo(WyvStorageDisk& disk) override;                // 40
    // The callback replaces the stored one, refused or not.
    WyvRetError formatStorageDisk(const WyvFormatProgressCallback& progress) override;  // 41
    WyvRetError factoryTestMic() override;                                        // 42
    WyvRetError factoryTestSpeaker() override;                                    // 43
    WyvRetError factoryTestIRCut(int on) override;                                // 44
    WyvRetError factoryTestLamp(WyvLampType type) override;                       // 45
    WyvRetError factoryTestAlarmIn() override;                                    // 46
    WyvRetError factoryTestAlarmOut() override;                                   // 47
    // 10 for a reply that does not parse (record untouched).
    WyvRetError getFactoryTestWifiSignal(WyvWifiData& data) override;             // 48
    WyvRetError factoryTestMultiSensor() override;                                // 49
    WyvRetError getFactoryTest4gSignal(Wyv4GSignal& signal) override;             // 50
    // Playback: a Tolvan camera offers none; 0, nothing sent.
    WyvRetError vodQueryMonth(unsigned channel, const VodQueryMonth& query, int& result, int waitMs) override;
    WyvRetError vodQueryDay(unsigned channel, const VodQueryDay& query, QList<VodFragment>& fragments,
                            int waitMs) override;
    WyvRetError vodStart(unsigned channel, const VodStartPara& para, unsigned& playbackId) override;
    WyvRetError vodStop(unsigned channel, unsigned playbackId) override;
    WyvRetError vodPause(unsigned channel, unsigned playbackId) override;
    WyvRetError vodResume(unsigned channel, unsigned playbackId) override;
    WyvRetError vodSeek(unsigned channel, unsigned playbackId, const QDateTime& to) override;
    WyvRetError vodSetSpeed(unsigned channel, unsigned playbackId, int speed) override;

    // ---- file transfers (tolvandeviceimpl_transfer.cpp) ----
    // Each blocks the caller for the whole transfer and reports on its
    // thread; another work status, set from any thread, ends it at its next
    // step. 0; 1 a failure (reported); 3 no control handle; 13. Only an image
    // as checkFirmwareFile leaves it is sent (2 otherwise); the imports send
    // the file of their kind that last passed its check (1 without one).
    WyvRetError importConfigFile(const WyvImportProgressCallback& progress) override;  // 51
    WyvRetError importCustomFile(const WyvImportProgressCallback& progress) override;  // 52
    WyvRetError upgradeFirmware(const QByteArray& image, const WyvUpgradeProgressCallback& progress, int reset,
                                int reboot, int noCheckOdm, int channel) override;  // 53
    // The transfers' pauses and tick; tests shorten them.
    void setTransferClock(const LanTransferClock& clock);
    LanTransferClock transferClock();

private:
    // A reply of the command pattern: zeroed, kMessageSize bytes; `length`
    // says how much the library copied.
    struct Reply {
        char text[kMessageSize] = {};
        int length = 0;
    };
    // Media switching of one live slot.
    struct SlotSwitch {
        bool busy = false;         // a media call of the slot runs
        uint64_t generation = 0;   // moves at every report of 1 and every reader's switch
        bool offPending = false;   // a report of 1 owes the switch-off
    };
    // What a report leaves to do once the lock is let go.
    struct Followup {
        bool syncTime = false;
        int switchOffSlot = -1;
        uint64_t switchOffToken = 0;
    };
    // ---- the command pattern ----
    // Steps 1 and 2: 13 or 3; on 0 `handle` is the control connection.
    WyvRetError openCommand(TOLVAN_HANDLE& handle);
    // Step 4: 100 gives 0; any other code logs `failText` and the code, 11.
    WyvRetError finishCommand(int code, const char* failText);
    // Steps 1, 2 and 4 around one library call.
    WyvRetError plainCommand(const char* failText, const std::function<int(TOLVAN_HANDLE)>& request);
    // The whole pattern with a payload: `build` writes the text (9 when it
    // fails, nothing sent), `request` sends it.
    WyvRetError payloadCommand(const char* buildText, const std::function<int(char*, int)>& build,
                               const char* failText,
                               const std::function<int(TOLVAN_HANDLE, const char*, int)>& request);
    // The pattern with the reply buffer; `reply` holds what came.
    WyvRetError replyCommand(const char* failText, const std::function<int(TOLVAN_HANDLE, char*, int*)>& request,
                             Reply& reply);
    // A member of the set family, or a command without payload, by the row
    // of its table (tolvandeviceimpl_commands.cpp).
    template <class Record>
    WyvRetError setCommand(const Record& record);
    WyvRetError plainRowCommand(int slot, int argument = 0);

    // ---- connections ----
    // TOLVAN_Connect with the login fields; the handle in `handle` on 100.
    int openConnection(int channel, int timeoutMs, TOLVAN_HANDLE& handle);
    // Under mutex_: the report's status on the connection that owns `handle`.
    Followup applyReport(void* handle, WyvChannelStatus status);
    Followup applyStreamReport(int slot, WyvChannelStatus status);
    // Starts what a report left to do, each on a thread of its own.
    void runFollowup(const Followup& followup);
    // The switch-off a report of 1 owes, unless a reader switched since.
    void switchOffAfterReport(int slot, uint64_t token);
    // Slot of (channel, stream), -1 outside the slots.
    int slotOf(int channel, int stream);

    // ---- media switch of one slot ----
    // Waits until no other media call of the slot runs, then runs `take`
    // under the lock; when it says yes the slot is busy until endSlotCall.
    // False for a slot outside the switches or a turn not taken.
    bool beginSlotCall(int slot, const std::function<bool(SlotSwitch&)>& take);
    void endSlotCall(int slot);
    // enableMediaTransmitSafe's steps, the slot marked busy; `owed` when a
    // report of 1 still owed its switch-off, which makes an enable go out
    // although the flag is already set.
    WyvRetError switchMedia(int slot, bool enable, bool owed);

    // The import of either kind (tolvandeviceimpl_transfer.cpp).
    struct ImportKind;
    WyvRetError importFile(const ImportKind& kind, const WyvImportProgressCallback& progress);

    std::mutex mutex_;
    std::condition_variable slotCallDone_;
    std::vector<SlotSwitch> switches_;
    TolvanEarlyReports earlyReports_;
    LanTransferClock transferClock_ = LanTransferClock::system();
};
