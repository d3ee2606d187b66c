// The state of one device's live stream, kept as the custom value "ctx" of
// the device's live session. Here only what the session core reads of it.
#pragma once

#include <memory>
#include <string>

namespace pellwin::global {

struct FlvCtx {
    std::string Uid;  // the user whose connection feeds the stream
};
using FlvCtxPtr = std::shared_ptr<FlvCtx>;

}  // namespace pellwin::global
