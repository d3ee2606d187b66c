// The camera command packages: name, command id, whether the camera
// registry holds a record of it, whether the agent calls it (a client
// type), and who sends the request. Tests check every package against it;
// the camera mode of the test peer finds a command's messages through it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace pellwin::ipc {

enum class CommandDirection {
    AgentToCamera,
    CameraToAgent,
    Both,
    None,  // neither side sends it
    RecordsOnly,  // no command at all
};

struct CameraCommand {
    std::string_view name;  // the package, and the folder under base/ipc/
    uint64_t id;            // 0: no command
    bool registered;
    bool client;
    CommandDirection direction;
};

inline constexpr std::array CameraCommandTable{
    CameraCommand{"Discovery", 2600, true, false, CommandDirection::AgentToCamera},
    CameraCommand{"WifiAPGet", 2601, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"WifiSet", 2602, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"WifiGet", 2603, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"VideoPlay", 2610, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"VideoPause", 2611, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"VideoQosSet", 2612, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"FlipSet", 2613, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"AudioPlay", 2614, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"AudioPause", 2615, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"TalkbackPlay", 2616, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"TalkbackPause", 2617, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"HistoryPlanSet", 2621, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"HistoryPlanGet", 2622, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"HistoryDays", 2623, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"HistoryDayList", 2624, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"HistoryPlay", 2625, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"HistoryPause", 2626, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"HistoryThumGet", 2627, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"HistoryDel", 2628, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"ConfigGet", 2630, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"TimeSet", 2631, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"TimeGet", 2632, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"LedSet", 2633, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"LedGet", 2634, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"IRCutSet", 2635, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"IRCutGet", 2636, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"SecretSet", 2637, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"SecretGet", 2638, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"NotifySet", 2639, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"NotifyGet", 2640, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"MotionzoneSet", 2641, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"MotionzoneGet", 2642, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"PspAdd", 2643, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"PspDel", 2644, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"PspList", 2645, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"PspCall", 2646, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"Reboot", 2647, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"Reset", 2648, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"FlipGet", 2649, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"LanAuth", 2650, true, true, CommandDirection::Both},
    CameraCommand{"TimedcruiseSet", 2651, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"TimedcruiseGet", 2652, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"StorageInfo", 2653, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"StorageFormat", 2654, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"StorageFormatRate", 2655, true, false, CommandDirection::CameraToAgent},
    CameraCommand{"LogSet", 2656, true, false, CommandDirection::None},
    CameraCommand{"VolumeSet", 2657, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"PowerFreqSet", 2658, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"PowerFreqGet", 2659, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"VolumeGet", 2660, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"AlarmSet", 2661, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"AlarmGet", 2662, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"Screenshot", 2663, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"PtzCtrl", 2664, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"PirSet", 2665, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"PirGet", 2666, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"ChanState", 2667, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"VideoChanChange", 2668, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"FirmwareNotify", 2670, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"FirmwareRate", 2671, true, false, CommandDirection::CameraToAgent},
    CameraCommand{"EventRecordGet", 2680, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"EventRecordSet", 2681, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"GetNetworkInfo", 2685, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"OsdGet", 2686, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"OsdSet", 2687, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"FileStart", 2690, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"FileStop", 2691, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"CustomCmd", 2699, true, true, CommandDirection::Both},
    CameraCommand{"DirCreate", 2700, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"DirDel", 2701, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"DirEdit", 2702, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"DirList", 2703, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"FileAdd", 2704, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"FileDel", 2705, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"FileEdit", 2706, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"FileRecvRate", 2707, true, false, CommandDirection::CameraToAgent},
    CameraCommand{"FileThumList", 2708, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"FileAttrSet", 2709, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"ExecIOTCMD", 2780, true, true, CommandDirection::Both},
    // Given a record like every package; the camera registry decides
    // whether to register it.
    CameraCommand{"ExecTimetaskCMD", 2781, false, true, CommandDirection::AgentToCamera},
    CameraCommand{"aidesc", 0, false, false, CommandDirection::RecordsOnly},
};

// The row of a command id; null when the table has none.
constexpr const CameraCommand* FindCameraCommand(uint64_t id) {
    for (const auto& c : CameraCommandTable)
        if (c.id != 0 && c.id == id) return &c;
    return nullptr;
}

}  // namespace pellwin::ipc
