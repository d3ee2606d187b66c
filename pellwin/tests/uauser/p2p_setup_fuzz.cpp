// Step-three and hole requests with random bodies from random senders
// against one waiting P2P set-up. The first byte picks the request (bit 0:
// step three or hole) and the sender (bit 1: the set-up's server or
// another); the rest is the body. A step three reaches the set-up only from
// its server and with its key; a hole is noted only when its hole key is the
// set-up's.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ravlink/ravlinkp2p/P2PHole.pb.h"
#include "ravlink/ravlinkp2p/holekey.h"
#include "uauser/ravlink/p2psetups.h"

namespace {

const std::string kServer = "127.0.0.1:6000";
const std::string kKey = "0123456789abcdef0123456789abcdef";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    pellwin::uauser::P2PSetups setups;
    auto setup = setups.Open(kServer);
    setup->SetKey(kKey);
    const bool fromServer = (data[0] & 2) != 0;
    const std::string from = fromServer ? kServer : "127.0.0.1:" + std::to_string(7000 + data[0]);
    const auto now = std::chrono::steady_clock::now();
    if ((data[0] & 1) != 0) {
        P2PStepThree::Req req;
        if (!req.ParseFromArray(data + 1, static_cast<int>(size - 1))) return 0;
        const bool taken = pellwin::uauser::TakeP2PStepThree(setups, from, req).ok();
        const bool expected = fromServer && req.session_key() == kKey;
        if (taken != expected) std::abort();
        if (setup->Next(now).has_value() != expected) std::abort();
    } else {
        P2PHole::Req req;
        if (!req.ParseFromArray(data + 1, static_cast<int>(size - 1))) return 0;
        const bool noted = pellwin::uauser::TakeP2PHole(setups, from, req.hole_string());
        const bool expected = pellwin::ravlinkp2p::HoleKey(req.hole_string()) == pellwin::ravlinkp2p::HoleKey(kKey);
        if (noted != expected) std::abort();
        if (setup->WaitHole(from, now) != expected) std::abort();
    }
    return 0;
}
