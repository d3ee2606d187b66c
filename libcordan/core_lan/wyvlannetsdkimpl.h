#pragma once
// WyvLanNetSdkImpl: a runtime's LAN front end. It keeps the settings the
// LAN devices read (initialised flag, time sync after connect, heartbeat)
// and handles the callbacks of the camera-protocol libraries, which the
// runtime routes here: each finds its device in the runtime's registry by
// the user data the library hands back (the device's DeviceAbstract
// address) and calls it on the library's thread, holding a shared reference
// for the call.
//
// init starts libdrevik, the ONVIF results, the adapter monitor (which
// starts the search library), libtolvan and its LAN service, in that order;
// a failed stage undoes the earlier ones. A front end made without the
// search stages starts libdrevik and libtolvan only. Callbacks arriving
// while the front end is not initialised are ignored. Every line carries the
// tag "(tltsdkipl)"; forwarded library lines carry neither tag nor category.
#include <QHash>
#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>

#include <drevik/drevik.h>
#include <drevik/drevik_sadp.h>
#include <tolvan_sdk.h>

#include "core_base/cordan_global.h"
#include "core_base/deviceabstract.h"
#include "core_lan/deviceregistry.h"
#include "core_lan/lanlibraries.h"
#include "core_lan/lanlogsink.h"
#include "onvif/onvifrecords.h"

class WyvTickSource;

class CORDAN_EXPORT WyvLanNetSdkImpl : public QObject {
    Q_OBJECT
public:
    // The default runtime's front end.
    static WyvLanNetSdkImpl* instance();

    // The runtime's parts it works with; all outlive it.
    WyvLanNetSdkImpl(DeviceRegistry& registry, LanLogSink logSink, LanLibraries& libraries, WyvTickSource& tick,
                     bool searchStages = true);
    ~WyvLanNetSdkImpl() override;

    DeviceRegistry& registry();
    // Where accepted search answers are reported (the runtime's face).
    void setSearchReporter(std::function<void(const WyvDevSrchUserData&)> reporter);
    // The library line forwarding of the default sink (LOG_FATAL, LOG_ERROR,
    // LOG_WARNING).
    static void forwardLibraryLine(uint8_t level, const QString& text);
    // A library line without its trailing line feeds.
    static QString libraryText(const char* line);

    // ---- start and stop ----
    // 0; 12 while initialised (nothing changes); 2 for fewer than one
    // connection; 1 when a stage fails (what started before it is undone).
    WyvRetError init(const char* name, int maxConnections, int autoReconnect, int reconnectIntervalSeconds,
                     int duplicateIntervalMs, int autoSyncTime, unsigned heartbeatInterval,
                     unsigned heartbeatTimeoutCount, int searchMask);
    // Disconnects the registered devices, the most recently registered
    // first, then stops libtolvan, libdrevik and the adapter monitor; the
    // registry and the search table stay.
    void release();
    // Whether live capture works on an adapter that is up; a failure clears
    // the capture flag for the life of the process ("sniffer not running!").
    bool checkNpcap();
    bool isNpcapAvailable() const;
    // 13 before init; else one probe on every enabled path, and 0 whatever
    // the libraries answered.
    WyvRetError lanSearchOnce();
    int getMIRVPVersion();

    bool isInited() const;
    bool isAutoSyncTime() const;
    // Heartbeat of Drevik sessions: interval in seconds, missed beats.
    int getHeartbeatInterval() const;
    int getHeartbeatTimeoutCount() const;

    // Registry: the key is the device's DeviceAbstract address, the user data
    // of its library calls. Registering a key again replaces the entry.
    void registerDevice(quintptr key, const QSharedPointer<DeviceAbstract>& device);
    void unregisterDevice(quintptr key);
    // A copy of the registered pointer, null when the key is unknown.
    QSharedPointer<DeviceAbstract> findDevice(quintptr key);

    // ---- search answers (wyvlannetsdkimpl_search.cpp) ----
    // Milliseconds within which a second answer of a device on another path
    // is not reported again (init argument 5; 5 before).
    int getDuplicateInterval() const;
    int getSearchMask() const;
    // A Tolvan LAN answer: the kind it came by (1, 2, 4), its JSON text and
    // the library's peer record of the sender (cut to 128 bytes).
    void handleTOLVANSerchCallback(int kind, const char* text, int length, const void* peer, int peerSize);
    // A search library answer, its payload and the 64-byte copy of its peer.
    void handleDREVIKSearchCallback(const drevik_sadp_peer_s* peer, const uint8_t* payload, uint32_t length,
                                    const void* peerCopy);
    // Removes the records found 120,001 ms or more ago.
    void ageSearchTable();
    // The stored record of a serial number; false when there is none.
    bool searchRecord(const QString& serialNo, WyvDevSrchUserData* out);
    int searchRecordCount();

    // ---- libdrevik callbacks (library threads), as the runtime routes them ----
    // The names hide the library's callback types inside this class.
    void drevik_connect_status_callback(mirv_session_s* session, int status, void* userdata);
    void drevik_live_data_callback(mirv_session_s* session, uint8_t channel, uint8_t stream,
                                   mirv_frame_s* frame, void* userdata);
    void drevik_alarm_callback(mirv_session_s* session, uint8_t channel, uint8_t* payload, uint32_t len,
                               void* userdata);
    // Result messages of playback queries, and the media of playbacks and
    // downloads (a message without a frame is the end of a recording).
    void drevik_vod_query_callback(mirv_session_s* session, uint8_t channel, uint32_t playback_id,
                                   uint8_t* reply, uint32_t len, void* userdata);
    void drevik_vod_data_callback(mirv_session_s* session, uint8_t channel, uint32_t playback_id,
                                  mirv_frame_s* frame, void* userdata);
    void drevik_disk_format_callback(mirv_session_s* session, int value, void* userdata);
    void drevik_event_callback(mirv_session_s* session, int value, void* userdata);
    // Library log lines of levels 0 to 2 (fatal, error, warning), trailing
    // line feeds cut, to the log sink; the other levels are dropped.
    void mirv_log_callback(uint8_t level, const char* line);

    // ---- libtolvan callbacks (library threads) ----
    // Named like the library's callback types, which they hide inside this
    // class: the types are ::TOLVAN_CONNECT_CALLBACK and so on.
    // A state change of any connection of a device, mapped by
    // TypeHelper::transform, to the device's onConnectResult.
    void TOLVAN_CONNECT_CALLBACK(TOLVAN_HANDLE handle, int state, void* user);
    // Frames, to the slot whose stream handle is `handle`.
    void TOLVAN_LIVE_VIDEO_CALLBACK(TOLVAN_HANDLE handle, tolv_video_frame_s* frame, void* user);
    void TOLVAN_LIVE_AUDIO_CALLBACK(TOLVAN_HANDLE handle, tolv_audio_frame_s* frame, void* user);
    // A stream's codec description (JSON, read within `length`).
    void TOLVAN_LIVE_ENCODE_CALLBACK(TOLVAN_HANDLE handle, char* data, int length, void* user);
    void TOLVAN_DISK_FORMAT_CALLBACK(TOLVAN_HANDLE handle, int value, void* user);
    // Events and notices mean nothing to the client.
    void TOLVAN_EVENT_CALLBACK(TOLVAN_HANDLE handle, char* data, int length, void* user);
    void TOLVAN_NOTIFY_CALLBACK(TOLVAN_HANDLE handle, int value, void* user);
    // LAN search answers of both libraries, merged while initialised.
    void TOLVAN_LAN_SEARCH_CALLBACK(tolv_lan_srv_e kind, char* data, int len, void* peer, int peer_size);
    void drevik_sadp_msg_callback(const drevik_sadp_peer_s* peer, uint8_t* payload, uint32_t len,
                                  drevik_sadp_peer_s* peer_copy);

public Q_SLOTS:
    // A device found by ONVIF discovery; connected by init, once.
    void onOnvifDeviceSearched(const OnvifDeviceInfo& info);

private:
    // Stage 1 of init (libdrevik) and stage 3 (libtolvan). 0 or 1, logged.
    WyvRetError startDrevik();
    WyvRetError startTolvan(const char* name, int maxConnections, int autoReconnect, int reconnectIntervalSeconds);
    // Stages 2 and 4 and their undo; false when the stage failed (logged).
    bool startMonitor(int searchMask);
    bool startLanService();
    // Inserts or replaces the record and reports it; the caller holds the
    // table's lock.
    void storeAndReport(QHash<QString, WyvDevSrchUserData>& table, const WyvDevSrchUserData& record);
    // The frame callbacks' shared steps (wyvlannetsdkimpl_tolvan.cpp).
    template <class LibraryFrame, class Deliver>
    void tolvanFrame(LibraryFrame* frame, void* user, Deliver deliver);
    // The init options the LAN devices read, kept before the flag is set.
    void keepOptions(bool autoSyncTime, int heartbeatInterval, int heartbeatTimeoutCount);
    void setInited(bool inited);
    // The registered device behind a callback's user data; logs `name`=the
    // user data (and `status` when given) and `missing` when there is none.
    QSharedPointer<DeviceAbstract> deviceOf(void* userdata, const char* missing, const int* status = nullptr,
                                            const char* name = "userdata");

    DeviceRegistry& registry_;
    LanLogSink logSink_;
    LanLibraries& libraries_;
    WyvTickSource& tick_;
    const bool searchStages_;
    std::function<void(const WyvDevSrchUserData&)> reporter_;
    bool drevikHeld_ = false;
    bool tolvanHeld_ = false;

    std::atomic<uint8_t> inited_{0};
    std::atomic<uint8_t> autoSyncTime_{0};
    std::atomic<int> heartbeatInterval_{1};
    std::atomic<int> heartbeatTimeoutCount_{3};
    std::atomic<uint8_t> npcapAvailable_{1};
    std::atomic<int> duplicateInterval_{5};
    std::atomic<int> searchMask_{0};
};
