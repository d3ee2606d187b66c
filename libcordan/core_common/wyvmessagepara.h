#pragma once
// Parameter records of the LAN request texts: what the device facade hands to
// WyvMessageParse's builders. Plain structures owned by the caller; the
// builders only read them. Integer members marked "flag" go out as true for
// any non-zero value. Fixed-size text members are read within their arrays,
// so a missing terminator never makes a builder read past them.
#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <cstdint>

#include "core_base/cordan_global.h"

struct WyvAudioPara {
    int enable = 0;          // flag
    int inputVolume = 0;
    int outputVolume = 0;
    int lockDefault = 0;     // flag
};

// GB28181 (SIP) registration.
struct WyvGB28181Para {
    bool enable = false;
    int sipLocalPort = 0;
    QString sipServerId;
    QString sipServerDomain;
    QString sipServerAddr;
    int sipServerPort = 0;
    QString sipUserName;
    QString sipUserId;
    QString sipUserPwd;
    int transStream = 0;     // 0 main stream, any other value sub stream
    int transProtocol = 0;   // 0 TCP, any other value UDP
    int registerExpires = 0;
    int registerInterval = 0;
    int heartbeatInterval = 0;
    int heartbeatTimeout = 0;
    QString videoChn1Id;
    int lockDefault = 0;     // flag
};

// Picture orientation and video standard.
struct WyvImagePara {
    int flip = 0;            // flag
    int mirror = 0;          // flag
    int videoFormat = 0;     // 0 PAL, any other value NTSC
    int lockDefault = 0;     // flag
};

struct WyvLampPara {
    int lampType = 0;
    int dayNightSwitch = 0;
    int reserved0 = 0;       // not carried by any text
    int reserved1 = 0;       // not carried by any text
    int lockDefault = 0;     // flag
};

// Network settings of a device found on the LAN. Addresses hold the first
// octet in their most significant byte.
struct WyvNetPara {
    int reserved = 0;        // not carried; callers set 0
    int dhcp = 0;
    uint32_t ip = 0;
    uint32_t submask = 0;
    uint32_t gateway = 0;
    uint32_t dns = 0;
    int lockDefault = 0;     // flag
};
// Crosses threads inside QVariant (the client's set-up commands).
Q_DECLARE_METATYPE(WyvNetPara)

// On-screen display. Positions, date and hour formats are indexes into the
// builders' value tables.
struct WyvOSDPara {
    int enable = 0;                  // flag
    int timeTitleEnable = 0;         // flag
    int timePosition = 0;            // 0 left top, 1 left bottom, 2 right top, 3 right bottom
    int dateFormat = 0;              // 0 YYYY-MM-DD ... 5 DD/MM/YYYY
    int timeFormat = 0;              // 0 12-hour, 1 24-hour
    int showWeek = 0;                // flag
    int channelTitleEnable = 0;      // flag
    int channelTitlePosition = 0;    // as timePosition
    char channelTitleText[64] = {};  // UTF-8
    int lockDefault = 0;             // flag
};

struct WyvQwtPara {
    int enable = 0;          // flag
    int ipAdaptive = 0;
    int lockDefault = 0;     // flag
};

struct WyvSystemPara {
    int language = 0;        // index into the language table
    int timeZone = 0;        // index into the time-zone table (0 is UTC-12:00)
    char deviceModel[32] = {};
    int lockDefault = 0;     // flag
};

struct WyvSystemMaintenance {
    int autoReboot = 0;
    int autoRebootDay = 0;
    int autoRebootHour = 0;
    int autoRebootMin = 0;
    int lockDefault = 0;     // flag
};

// The device's default user account.
struct WyvAccountPara {
    char name[32] = {};
    char password[40] = {};
    int lockDefault = 0;     // flag
};

// Encoder of both streams.
struct WyvVideoPara {
    int mainResolution = 0;
    int subResolution = 0;
    int encoder = 0;         // 0 H.264, any other value H.265
    int lockDefault = 0;     // flag
};

// Frame rate and bit rate of one stream.
struct WyvVideoQualityHigh {
    int stream = 0;          // 0 main stream, any other value sub stream
    int noSave = 0;
    int framerate = 0;
    int bitrate = 0;
};

// Playback requests. Date-times go out in local time.
struct VodQueryMonth {
    uint32_t queryId = 0;    // playback id of the request; matches the reply
    int year = 0;
    int month = 0;           // 1 to 12
};

struct VodQueryDay {
    uint32_t queryId = 0;    // as above
    QDateTime begin;
    QDateTime end;
    int pageSize = 0;        // 0 or less: not given
};

struct VodDownloadPara {
    QDateTime begin;
    QDateTime end;
};

// The span to play and the position to start at.
struct VodStartPara {
    QDateTime begin;
    QDateTime end;
    QDateTime seek;
};

// Registers the records above that travel in queued signals ("WyvNetPara",
// "VodQueryMonth", "VodQueryDay"). Beside registerDeviceRecordMetaTypes()
// rather than inside it: these records sit a layer above the device records.
// Safe to call from any thread, often.
CORDAN_EXPORT void registerMessageParaMetaTypes();

Q_DECLARE_METATYPE(VodQueryMonth)
Q_DECLARE_METATYPE(VodQueryDay)
