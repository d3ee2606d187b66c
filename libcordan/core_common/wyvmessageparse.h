#pragma once
// The JSON texts that LAN cameras exchange with this system: builders of the
// request texts and parsers of the replies and notices. The texts are a wire
// format shared with the cameras; keys, their order and the value tables are
// fixed.
//
// Builders print compact JSON into the caller's buffer and return the text
// length plus one (the terminator counted). They return -1 and leave the
// buffer untouched when the text does not fit, a table index is out of range
// or a password cannot be encrypted. Built texts are never logged: some carry
// passwords.
//
// Parsers read at most `length` bytes of `text` (stopping early at a NUL), so
// a reply that fills its buffer without a terminator is fine. They return 0
// when the text was read and -1 otherwise, logging the reason number under
// the tag "(wyvmsgps)". A missing optional key, or one holding another JSON
// kind, leaves the caller's value; numbers are read as 32-bit integers
// (clamped; true and false read as 1 and 0); texts are cut to their array.
#include <QDateTime>

#include "core_base/cordan_global.h"
#include "core_base/devicerecords.h"
#include "core_common/wyvmessagepara.h"

class CORDAN_EXPORT WyvMessageParse {
public:
    // Request texts.
    static int buildAudio(const WyvAudioPara& para, char* out, int capacity);
    static int buildGB28181(const WyvGB28181Para& para, char* out, int capacity);
    static int buildImage(const WyvImagePara& para, char* out, int capacity);
    static int buildLamp(const WyvLampPara& para, char* out, int capacity);
    // Network settings with credentials for the search library: the password
    // goes out encrypted ("Password") with its IV ("EncryptKey"); -1 when it
    // cannot be encrypted.
    static int buildNetwork2(const char* nvrMac, const char* mac, const char* serialNo, const char* userName,
                             const char* password, const WyvNetPara& para, char* out, int capacity);
    // Network settings for the Tolvan LAN service; user name and password are
    // not read.
    static int buildNetwork(const char* nvrMac, const char* mac, const char* serialNo, const char* userName,
                            const char* password, const WyvNetPara& para, char* out, int capacity);
    // The OSD title goes out as UTF-8 when `utf8` is true, else as GBK.
    static int buildOSD(const WyvOSDPara& para, bool utf8, char* out, int capacity);
    // Commands 16 (add), 17 (delete) and 18 (call a preset); any other
    // command builds nothing and returns 0.
    static int buildPtzPreset(int ptzCommand, int preset, char* out, int capacity);
    static int buildQWT(const WyvQwtPara& para, char* out, int capacity);
    static int buildChannel(int channel, char* out, int capacity);
    static int buildSystem(const WyvSystemPara& para, char* out, int capacity);
    static int buildSystemMaintenance(const WyvSystemMaintenance& para, char* out, int capacity);
    // The local clock, and the same moment in UTC.
    static int buildDateTime(char* out, int capacity);
    static int buildDefaultUser(const WyvAccountPara& para, char* out, int capacity);
    static int buildVideoEncoder(const WyvVideoPara& para, char* out, int capacity);
    static int buildVideoQualityHigh(const WyvVideoQualityHigh& para, char* out, int capacity);
    static int buildVodDownload(const VodDownloadPara& para, char* out, int capacity);
    static int buildVodQueryDay(const VodQueryDay& para, char* out, int capacity);
    static int buildVodQueryMonth(const VodQueryMonth& para, char* out, int capacity);
    static int buildVodSeek(const QDateTime& position, char* out, int capacity);
    static int buildVodSpeed(int speed, char* out, int capacity);
    static int buildVodStart(const VodStartPara& para, char* out, int capacity);

    // Replies and notices.
    // Search answer or system information of one device, read into a record
    // that holds its defaults.
    static int parseLanSearchData(const char* text, int length, WyvDevSrchUserData& record);
    // Tolvan live stream description; `streamIndex` is set only for a
    // "Stream" of two digits (channel from 0, stream from 1).
    static int parseCodecInfo(const char* text, int length, WyvVideoEncPara& video, WyvAudioEncPara& audio,
                              int& streamIndex);
    static int parseLiveSdp(const char* text, int length, WyvVideoEncPara& video, WyvAudioEncPara& audio);
    static int parseVodSdp(const char* text, int length, VodSdp& sdp);
    static int parseQorvaneLiveSdp(const char* text, int length, WyvVideoEncPara& video, WyvAudioEncPara& audio,
                                   int& channel, int& stream);
    static int parseQorvaneVodSdp(const char* text, int length, VodSdp& sdp, int& stream);
    static int parseVodQueryDayResult(const char* text, int length, VodQueryDayResult& result);
    static int parseVodQueryMonthResult(const char* text, int length, VodQueryMonthResult& result);
    static int parseAlarm(const char* text, int length, WyvIPCAlarm& alarm);
    static int parseWifiData(const char* text, int length, WyvWifiData& data);
    static int parse4gSignal(const char* text, int length, Wyv4GSignal& signal);
    // The device clock as a UTC date-time; `time` is left as it was on -1.
    static int parseDeviceTime(const char* text, int length, QDateTime& time);
    // Always 0: the outcome is in `disk.status` (0 when the text holds no disk).
    static int parseStorageDisk(const char* text, int length, WyvStorageDisk& disk);
};
