#include "pbjson/form.h"

#include <algorithm>
#include <iterator>

namespace pellwin::pbjson {
namespace {

// The camera packages are those of the camera command table (its tests
// check that every one is here).
constexpr std::string_view kPlainPackages[] = {
    "common",
    "Discovery", "LanAuth", "CustomCmd", "ExecIOTCMD", "ExecTimetaskCMD",
    "VideoPlay", "VideoPause", "VideoQosSet", "AudioPlay", "AudioPause", "TalkbackPlay", "TalkbackPause",
    "Screenshot", "ChanState", "VideoChanChange",
    "HistoryDays", "HistoryDayList", "HistoryPlay", "HistoryPause", "HistoryThumGet", "HistoryDel",
    "DirCreate", "DirDel", "DirEdit", "DirList", "FileAdd", "FileDel", "FileEdit", "FileThumList", "FileAttrSet",
    "FileStart", "FileStop", "FileRecvRate",
    "HistoryPlanSet", "HistoryPlanGet", "EventRecordGet", "EventRecordSet", "ConfigGet", "SecretSet", "SecretGet",
    "FlipSet", "FlipGet", "LedSet", "LedGet", "IRCutSet", "IRCutGet", "VolumeSet", "VolumeGet", "PowerFreqSet",
    "PowerFreqGet",
    "NotifySet", "NotifyGet", "MotionzoneSet", "MotionzoneGet", "AlarmSet", "AlarmGet", "PirSet", "PirGet",
    "OsdGet", "OsdSet",
    "PspAdd", "PspDel", "PspList", "PspCall", "TimedcruiseSet", "TimedcruiseGet", "PtzCtrl",
    "TimeSet", "TimeGet", "Reboot", "Reset",
    "WifiAPGet", "WifiSet", "WifiGet", "GetNetworkInfo",
    "StorageInfo", "StorageFormat", "StorageFormatRate", "LogSet", "FirmwareNotify", "FirmwareRate",
};

// The API's one record that leaves its zero fields out.
constexpr std::string_view kPlainMessages[] = {
    "CloseDevice.Req",
};

// A data-point frame without an IoT command keeps its place in the decoded
// list as an empty entry, which callers read as null.
constexpr std::string_view kNullEntryLists[] = {
    "ConnQorvppDecode.Resp.iot_cmds",
};

constexpr std::string_view kPlainFiles[] = {
    "ai.proto",
    "base/common/payment.proto",
};

}  // namespace

bool PlainFormPackage(std::string_view package) {
    return std::find(std::begin(kPlainPackages), std::end(kPlainPackages), package) != std::end(kPlainPackages);
}

bool PlainFormMessage(std::string_view fullName) {
    return std::find(std::begin(kPlainMessages), std::end(kPlainMessages), fullName) != std::end(kPlainMessages);
}

bool EmptyEntriesAreNull(std::string_view fieldFullName) {
    return std::find(std::begin(kNullEntryLists), std::end(kNullEntryLists), fieldFullName) !=
           std::end(kNullEntryLists);
}

bool PlainFormFile(std::string_view fileName) {
    return std::find(std::begin(kPlainFiles), std::end(kPlainFiles), fileName) != std::end(kPlainFiles);
}

}  // namespace pellwin::pbjson
