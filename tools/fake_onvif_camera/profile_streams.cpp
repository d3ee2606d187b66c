#include "profile_streams.h"

namespace fake_onvif {

std::string streamPath(int n) { return "/media/chn/" + std::to_string(n); }

std::vector<std::string> streamMounts(const std::vector<ProfileScript>& profiles) {
    // A colour of its own per profile, so that a test sees which one plays.
    static const char* const kColours[] = {"2050C0", "C05020", "20A040", "A020A0"};
    std::vector<std::string> mounts;
    for (size_t i = 0; i < profiles.size(); ++i) {
        const ProfileScript& p = profiles[i];
        const std::string codec = p.encoding == "H265" ? "h265" : "h264";
        mounts.push_back(streamPath(static_cast<int>(i) + 1) + "=" + codec + "," + std::to_string(p.width) + "x" +
                         std::to_string(p.width * 9 / 16) + ",15," + kColours[i % 4]);
    }
    return mounts;
}

}  // namespace fake_onvif
