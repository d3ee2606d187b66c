#include "protoc/ravlink/ravlinkp2p/holekey.h"

namespace pellwin::ravlinkp2p {

std::string HoleKey(std::string_view hole) {
    if (hole.size() == 34) return std::string(hole.substr(2, 32));
    if (hole.size() == 64) return std::string(hole.substr(0, 32));
    return std::string(hole);
}

}  // namespace pellwin::ravlinkp2p
