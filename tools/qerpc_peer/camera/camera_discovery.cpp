/*
 * Turns a DiscoveryReply into protobuf bytes and packs capability text into its gzip or
 * length-prefixed form. The packers' results can go into the reply's skill before it is encoded;
 * failures come back as empty values, not exceptions.
 */
#include "camera_discovery.h"

#include <zlib.h>

#include "Discovery.pb.h"

namespace qerpc_peer {

Bytes DiscoveryRespPayload(const DiscoveryReply& r) {
    Discovery::Resp m;
    m.set_did(r.did);
    m.set_ipaddr(r.ipaddr);
    m.set_netmask(r.netmask);
    m.set_lis_port(r.lisPort);
    m.set_sdk_ver(r.sdkVer);
    m.set_mode(r.mode);
    m.set_lsign(r.lsign);
    m.set_skill(r.skill);
    std::string wire;
    if (!m.SerializeToString(&wire)) return Bytes();
    return Bytes(wire.begin(), wire.end());
}

std::string SkillGzip(const std::string& text) {
    z_stream z{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return "";
    // Sized for the worst case, because deflate is called just once and must finish in that call.
    std::string out(deflateBound(&z, static_cast<uLong>(text.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return rc == Z_STREAM_END ? out : "";
}

std::string SkillPacked(const std::string& dp, const std::string& conf) {
    std::string out("\x55\xAA", 2);
    // High byte first: a length of 300 is written as 01 2C.
    out.push_back(static_cast<char>((dp.size() >> 8) & 0xFF));
    out.push_back(static_cast<char>(dp.size() & 0xFF));
    return out + dp + conf;
}

}  // namespace qerpc_peer
