// Listener URIs of any shape through runServer, and peer address texts
// through the splitters. The runner has no registry, so no entry can bind a
// socket: an RPC scheme stops at the registry check, grpc has no registrar
// and http/https only set the front end's settings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "micro/rpcmultiserv/multiserv.h"
#include "micro/rpcmultiserv/remoteinfo.h"

namespace {

using pellwin::rpcmultiserv::MultiServ;

MultiServ& runner() {
    static std::unique_ptr<MultiServ> ms = pellwin::rpcmultiserv::NewMultiServ({}, {}, {});
    return *ms;
}

void uri(const std::string& text) {
    pellwin::svc::LisConf lis;
    lis.Uri = text;
    auto st = runner().runServer(lis);
    if (!st.ok()) {
        if (st.error().text().empty()) std::abort();
        return;
    }
    auto info = lis.GetUrinfo();
    if (!info.ok()) std::abort();
    const auto& s = info.value().scheme;
    if (s != "grpc" && s != "grpctls" && s != "http" && s != "https") std::abort();
    // Port 0 passes only as the HTTP front ends' "any free port", written
    // as a URI ending in ":0".
    const bool anyFreePort = (s == "http" || s == "https") && text.size() > 2 &&
                             text.compare(text.size() - 2, 2, ":0") == 0;
    if (info.value().port < 0 || (info.value().port == 0 && !anyFreePort)) std::abort();
}

void peer(const std::string& text) {
    for (auto r : {pellwin::rpcmultiserv::QerpcRemoteInfo(text), pellwin::rpcmultiserv::GrpcPeerInfo(text)}) {
        if (!r.hasValue()) continue;
        if (r.value().port < 0) std::abort();
        if (!r.ok() || r.value().host.find_first_of(":[]") != std::string::npos) continue;
        // A clean split rebuilds to the same split. The reader takes a
        // leading "ipv4:" and then a leading "ipv6:" off, once each, as the
        // peer's scheme tag; so a host that is itself named "ipv4" or "ipv6"
        // (read from "ipv6:ipv6:000") is read back as a host only behind a
        // tag of its own.
        const std::string& host = r.value().host;
        const std::string tag = host == "ipv4" || host == "ipv6" ? "ipv6:" : "";
        auto again = pellwin::rpcmultiserv::HTTPRemoteInfo(tag + host + ":" + std::to_string(r.value().port));
        if (!again.ok() || again.value().host != r.value().host || again.value().port != r.value().port) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1)
        uri(text);
    else
        peer(text);
    return 0;
}
