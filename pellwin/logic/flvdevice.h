// Asking a camera to stream into its live session, and ending that, through
// a user's own connection to the camera.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "baselib/common/error.h"
#include "logs/qelog.h"
#include "uauser/ravlink/ravlink_cmds.h"

namespace pellwin::logic {

struct DevicePlayResult {
    uauser::VideoInfo vi;
    uauser::AudioInfo ai;
    std::optional<uauser::ScreenshotInfo> cover;
    uint64_t code = 0;
    std::optional<Error> err;
    bool ok() const { return code == 0; }
};

// Audio first, then video with the format; a cover first when asked (a
// failed screenshot only goes without one).
DevicePlayResult devicePlay(const logs::QELogPtr& log, const std::string& uid, const std::string& did, int32_t channel,
                            int32_t qos, int32_t format, bool cover);

// The factory's ask, on channel 0: video first at the quality, then audio;
// no cover and no conversion.
DevicePlayResult factoryDevicePlay(const logs::QELogPtr& log, const std::string& uid, const std::string& did,
                                   int32_t qos);

// Closes the user's connection to the did, when there is one.
void deviceClose(const logs::QELogPtr& log, const std::string& uid, const std::string& did);

}  // namespace pellwin::logic
