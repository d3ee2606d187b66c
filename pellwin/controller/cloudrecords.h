// The bodies of the session messages that cloud playback sends besides the
// frames: the format of a file before its first frame, and an alert's
// thumbnail address.
#pragma once

#include <cstdint>
#include <string>

#include "micro/common/clouds/media/qorvcloud/records.h"

namespace pellwin::controller {

struct CloudFileFormat {
    int64_t FileID = 0;
    int64_t StartTimems = 0;
    uint8_t VideoFormat = 0, AudioFormat = 0, AudioRate = 0, AudioBit = 0, AudioTrack = 0;
};

struct PlayCloudImage {
    std::string Did;
    std::string ImageURL;
};

CloudFileFormat CloudFileFormatOf(int64_t fileID, const qorvcloud::Header& head);

// JSON objects with the keys in declaration order.
std::string CloudFileFormatJson(const CloudFileFormat& f);
std::string PlayCloudImageJson(const PlayCloudImage& m);

}  // namespace pellwin::controller
