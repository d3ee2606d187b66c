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
    CameraCommand{"VideoPlay", 2610, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"VideoPause", 2611, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"VideoQosSet", 2612, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"AudioPlay", 2614, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"AudioPause", 2615, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"TalkbackPlay", 2616, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"TalkbackPause", 2617, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"HistoryDays", 2623, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"HistoryDayList", 2624, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"HistoryPlay", 2625, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"HistoryPause", 2626, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"HistoryThumGet", 2627, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"HistoryDel", 2628, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"LanAuth", 2650, true, true, CommandDirection::Both},
    CameraCommand{"Screenshot", 2663, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"ChanState", 2667, true, true, CommandDirection::AgentToCamera},
    CameraCommand{"VideoChanChange", 2668, true, true, CommandDirection::AgentToCamera},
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
