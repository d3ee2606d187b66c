// One finished WebSocket frame as the writers queue it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace pellwin::global {

struct WsFrame {
    std::string buf;
    size_t start = 0;  // the frame begins here; what is before is spare room
    std::string_view View() const { return std::string_view(buf).substr(start); }
};
using WsFramePtr = std::shared_ptr<const WsFrame>;

}  // namespace pellwin::global
