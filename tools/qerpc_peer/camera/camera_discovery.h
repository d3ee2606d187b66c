#pragma once
// The camera's answer to the LAN search and the forms its capability
// description comes in, built as a camera sends them.
#include <cstdint>
#include <string>
#include <utility>

#include "peer_link.h"

namespace qerpc_peer {

constexpr uint64_t kDiscoveryCmd = 2600;

struct DiscoveryReply {
    DiscoveryReply() = default;
    explicit DiscoveryReply(std::string d, std::string claimedIp = "") : did(std::move(d)), ipaddr(std::move(claimedIp)) {}

    std::string did;
    std::string ipaddr;  // what the camera claims; may be forged
    std::string netmask = "255.255.255.0";
    int32_t lisPort = 0;
    std::string sdkVer;
    uint32_t mode = 0;
    std::string lsign;
    std::string skill;  // bytes, in any of the forms below or as given
};

// The Resp's wire bytes.
Bytes DiscoveryRespPayload(const DiscoveryReply& r);

// Text gzip'd (a gzip member, as the camera packs it).
std::string SkillGzip(const std::string& text);
// 0x55 0xAA, the length of `dp` big-endian, `dp`, then `conf` (wire forms).
std::string SkillPacked(const std::string& dp, const std::string& conf);

}  // namespace qerpc_peer
