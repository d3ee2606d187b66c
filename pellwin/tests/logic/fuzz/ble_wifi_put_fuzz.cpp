// A run of random fragments put on one session: every put answers 0 or 99,
// a refused fragment is not kept, and whatever was kept reads the same
// through the re-read command as through the put that completed it.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>

#include "ConnBleWifiPut.pb.h"
#include "ConnBleWifiResp.pb.h"
#include "common/global/global.h"
#include "common/global/valuectx.h"
#include "logic/lconnblewifiput.h"
#include "logic/lconnblewifiresp.h"

using namespace pellwin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto si = std::make_shared<global::SessionInfo>();
    si->SessionID = "fuzz-ble";
    si->BleWifi = std::make_shared<uauser::LocalConnData>("fuzzKeyOfThirtyTwoCharacters0123");
    auto ctx = qorvtx::Context::Background();
    global::SetCtxValue(ctx, std::make_shared<global::CtxValue>());
    global::SetToken(ctx, si);
    // Each fragment is a length byte and that many bytes.
    size_t at = 0;
    while (at < size) {
        const size_t want = data[at++];
        const size_t n = std::min(want, size - at);
        ConnBleWifiPut::Req put;
        put.set_ble_data(std::string(reinterpret_cast<const char*>(data + at), n));
        at += n;
        auto [reply, code, err] = logic::LConnBleWifiPut(ctx, nullptr, nullptr, put);
        if (!reply || (code != 0 && code != 99) || (code != 0) != err.has_value()) std::abort();
        if (code != 0 && (!reply->did().empty() || !reply->lsign().empty())) std::abort();
        ConnBleWifiResp::Req again;
        auto [r2, c2, e2] = logic::LConnBleWifiResp(ctx, nullptr, nullptr, again);
        if (!r2 || c2 != 0 || e2) std::abort();
        if (code == 0 && (r2->did() != reply->did() || r2->lsign() != reply->lsign())) std::abort();
    }
    return 0;
}
