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
    CameraCommand{"LanAuth", 2650, true, true, CommandDirection::Both},
    CameraCommand{"CustomCmd", 2699, true, true, CommandDirection::Both},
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
