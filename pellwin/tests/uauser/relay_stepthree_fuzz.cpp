// Relay step-three requests with random bodies from random links against
// one waiting set-up: the first byte picks the link (its low bit: the
// waiting one or another), the rest is the request's body. Only requests
// that decode and came on the waiting link may reach the set-up, in order.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "uauser/ravlink/relaysetups.h"

namespace {

const std::string kWaiting = "127.0.0.1:40000|127.0.0.1:7000";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    pellwin::uauser::RelaySetups setups;
    auto setup = setups.Open(kWaiting);
    const bool onWaiting = (data[0] & 1) != 0;
    const std::string link = onWaiting ? kWaiting : "127.0.0.1:" + std::to_string(data[0]) + "|127.0.0.1:7000";
    RelayStepThree::Req req;
    if (!req.ParseFromArray(data + 1, static_cast<int>(size - 1))) return 0;
    const auto st = pellwin::uauser::TakeRelayStepThree(setups, link, "fuzz", req);
    if (st.ok() != onWaiting) std::abort();
    auto got = setup->Next(std::chrono::steady_clock::now());
    if (got.has_value() != onWaiting) std::abort();
    if (got && (got->did() != req.did() || got->session_key() != req.session_key())) std::abort();
    setups.Close(kWaiting);
    if (pellwin::uauser::TakeRelayStepThree(setups, kWaiting, "fuzz", req).ok()) std::abort();
    return 0;
}
