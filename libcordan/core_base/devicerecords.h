#pragma once
// Records in which the device side keeps what cameras report: the search and
// system-information record, the codec records of live, playback and download
// streams, playback query results, alarms and measurements. Every record is a
// registered Qt meta type, so it travels by value through queued signals.
//
// Text members are fixed-size arrays, always NUL-terminated; parsers cut
// longer texts to the capacity minus one.
#include <QDateTime>
#include <QList>
#include <QMetaType>

#include <cstdint>

#include "core_base/cordan_global.h"
#include "core_base/devicevaluetypes.h"

// Device type values of the search record and of device files.
constexpr uint32_t WyvDeviceTypeIpc = 0xA0000001u;
constexpr uint32_t WyvDeviceTypeNvr = 0xA0000002u;

// The device search and system-information record. The defaults are those a
// record has before any parser touched it; the meta type system, the search
// table and every search path start from them.
struct WyvDevSrchUserData {
    uint32_t deviceType = WyvDeviceTypeIpc;
    char deviceModel[32] = {};
    char deviceModel2[32] = {};
    char deviceName[32] = {};
    char softwareVersion[24] = {};
    char mac[20] = {};
    char cloudId[36] = {};
    char serialNo[32] = {};
    int reserved = 0;
    int dhcp = 0;
    char address[16] = {};
    char submask[16] = {};
    char gateway[16] = {};
    char dns[16] = {};
    int qwtEnable = 0;
    int ipAdaptive = 0;
    int lampType = 0;
    int dayNightSwitch = 0;
    int p2pEnable = 0;
    char p2pPid[32] = {};
    char p2pQrCode[128] = {};
    uint64_t deviceRunTime = 0;
    uint64_t foundAt = 0;           // ms since system start when parsed
    int ethSupport = 0;
    int wifiSupport = 0;
    int cellularSupport = 0;
    int lensCount = 0;
    int netType = 0;
    int rtspPort = 554;
    int httpPort = 80;
    int p2pType = 0;
    int channelNum = 1;
    int streamNumPerChannel = 2;
    int streamCount = 2;
    int netProtocolSet = 0x37;      // bit 4 Tolvan, bit 7 Drevik
    int mirvpVersion = 0x10001;     // major << 16 | minor
    int factoryTestMode = 0;
    int searchSource = 0;           // 1/2/4 Tolvan broadcast/multicast/raw, 8 search library, 16 ONVIF
    int transport = 0;              // search library peer: 1 UDP, 4 raw Ethernet
    uint8_t peer[128] = {};         // the library's peer record of the answer
    int peerSize = 0;
    int cmdProtocol = 0;            // WyvLanP2PCmdProto
    int statusFlag5 = 0;            // set while the device upgrades itself
    int odm = 1;
};

// Codec parameters of a live video stream.
struct WyvVideoEncPara {
    WyvAVCodecID codec = WyvCodecNone;  // H.264 or H.265
    int width = 0;
    int height = 0;
    int framerateNum = 0;
    int framerateDen = 0;
    int reserved = 0;
};

// Codec parameters of a live audio stream.
struct WyvAudioEncPara {
    WyvAVCodecID codec = WyvCodecNone;  // G.711 A-law, G.711 u-law or PCM
    int sampleRate = 0;                 // Hz
    int bitWidth = 0;
    int channelCount = 1;
};

// Description of a playback or download stream.
struct VodSdp {
    int channel = 0;
    bool videoEnable = false;
    bool audioEnable = false;
    int fileId = 0;
    int videoCodec = 0;     // WyvAVCodecID: 1 or 2
    int width = 0;
    int height = 0;
    int framerateNum = 0;
    int framerateDen = 0;
    int reserved = 0;
    int audioCodec = 0;     // WyvAVCodecID: 33 or 34
    int sampleRate = 0;
    int bitWidth = 0;
    int channelCount = 1;
};

// The codec records a stream description carries, for playback codec
// queries, download checks and writers: every field copied as it stands.
CORDAN_EXPORT void splitVodSdp(const VodSdp& sdp, WyvVideoEncPara& video, WyvAudioEncPara& audio);

// One recorded span of a day query, in seconds since 1970-01-01 UTC.
struct VodDaySpan {
    int64_t begin = 0;
    int64_t end = 0;
};

// Reply of a day query.
struct VodQueryDayResult {
    int sumNum = 0;          // the camera's total count
    QList<VodDaySpan> spans;
};

// One recorded span as the facade hands it out.
struct VodFragment {
    QDateTime begin;
    QDateTime end;
};

// The one place where a day query's spans (seconds) and the facade's
// fragments (local date-times) meet: the day queries of every device and the
// client's playback side convert with this pair. An invalid date-time reads
// as 0.
CORDAN_EXPORT VodFragment vodFragmentFromSpan(const VodDaySpan& span);
CORDAN_EXPORT VodDaySpan vodSpanFromFragment(const VodFragment& fragment);

// Reply of a month query: the camera's "Days" value, passed on unchanged.
struct VodQueryMonthResult {
    int days = 0;
};

// Alarm notice: type 0 motion, 1 alarm input, 2 human, 3 voice, -1 other.
struct WyvIPCAlarm {
    int type = 0;
    int status = 0;
};

struct WyvWifiData {
    int quality = 0;
    int signal = 0;
    int noise = 0;
};

struct Wyv4GSignal {
    int reserved = 0;
    int signal = 0;          // dBm level from the signal grade
    int noise = 0;
};

struct WyvStorageDisk {
    WyvStorageStatus status = 0;
    int partitionNumber = 0;
    int totalSpace = 0;
    int freeSpace = 0;
};

// Registers every record above with the meta type system (by name, so that
// queued connections find them). Every user of the records calls it before
// the first connection (the device base's constructor and the facade's
// start-up do); a load-time initialiser would not run in a program that only
// uses the records' headers, since the linker then drops the library. Safe
// from any thread, any number of times.
CORDAN_EXPORT void registerDeviceRecordMetaTypes();

Q_DECLARE_METATYPE(WyvDevSrchUserData)
Q_DECLARE_METATYPE(WyvVideoEncPara)
Q_DECLARE_METATYPE(WyvAudioEncPara)
Q_DECLARE_METATYPE(VodSdp)
Q_DECLARE_METATYPE(VodDaySpan)
Q_DECLARE_METATYPE(VodQueryDayResult)
Q_DECLARE_METATYPE(VodFragment)
Q_DECLARE_METATYPE(VodQueryMonthResult)
Q_DECLARE_METATYPE(WyvIPCAlarm)
Q_DECLARE_METATYPE(WyvWifiData)
Q_DECLARE_METATYPE(Wyv4GSignal)
Q_DECLARE_METATYPE(WyvStorageDisk)
