#include "uauser/discovery.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <map>

#include "Discovery.pb.h"
#include "logs/qelog.h"
#include "ostrel/netadapters.h"
#include "pbjson/wire.h"
#include "qerpc/packets/cipher.h"
#include "qerpc/packets/cmdpacket.h"
#include "qerpc/packets/defaultkey.h"
#include "qerpc/packets/readers.h"
#include "uauser/skill.h"

namespace pellwin::uauser {
namespace {

namespace asio = boost::asio;
using udp = asio::ip::udp;
using Clock = std::chrono::steady_clock;

// Drops are logged one line each up to here, then only counted.
constexpr int kLoggedDrops = 16;

}  // namespace

Result<Bytes> DiscoveryProbe(const std::string& did, const std::string& classCode) {
    Discovery::Req req;
    req.set_did(did);
    req.set_class_code(classCode);
    std::string wire;
    if (auto st = pbjson::EncodeWire(req, wire); !st) return st.error();
    packets::CmdPacket c;
    c.protoType = packets::kProtoDatagram;
    c.MessageType = packets::kTypePBBin;
    c.Flag = packets::kFlagPlain;
    c.AutoCrypt = true;
    c.Key = packets::DefaultKey();
    c.CmdID = kDiscoveryCmdID;
    c.CmdSeq = 1;
    c.RPCType = packets::kRPCRequest;
    c.EncType = packets::kEncAES256CBC;
    c.Payload = ToBytes(wire);
    return c.Pack();
}

Result<DeviceInfo> ReadDiscoveryAnswer(const uint8_t* data, size_t n, const std::string& fromIp) {
    auto p = packets::UnpackUDPQERPC(data, n);
    if (!p.ok()) return p.error();
    auto* c = packets::PacketAs<packets::CmdPacket>(p.value());
    if (!c) return Error("not a command packet");
    if (c->CmdID != kDiscoveryCmdID) return Error::Format("command id %d, not a discovery answer", c->CmdID);
    if (c->RPCType != packets::kRPCAnswer) return Error("a request, not an answer");
    Bytes payload;
    if (!c->RAWPayload.empty()) {
        // Read without the connection's keying: the answer comes under the
        // default key.
        c->Key = packets::DefaultKey();
        c->GetCryptoKey();
        auto plain = packets::Decrypt(c->EncType, c->EnKey, c->EnKey, c->RAWPayload);
        if (!plain.ok()) return Error::Format("payload, %s", plain.error());
        payload = std::move(plain.value());
    }
    Discovery::Resp resp;
    if (auto st = pbjson::DecodeWire(payload.data(), payload.size(), resp); !st)
        return Error::Format("Discovery.Resp, %s", st.error());
    auto skill = ReadSkill(resp.skill());
    if (!skill.ok()) return skill.error();
    DeviceInfo d;
    d.Did = resp.did();
    d.Ipaddr = fromIp;
    d.Netmask = resp.netmask();
    d.LisPort = resp.lis_port();
    d.SdkVer = resp.sdk_ver();
    d.Mode = resp.mode();
    d.Lsign = resp.lsign();
    SkillForm& f = skill.value();
    d.Skill = f.text;
    d.SkillCmds = std::move(f.cmds);
    if (f.conf) {
        d.SkillConfRec = std::move(f.conf);
        d.SkillConfWire = std::move(f.wire);
        d.SkillConfJson = f.text;
    }
    return d;
}

int64_t DiscoveryListenMs(int64_t timeoutMs) {
    if (timeoutMs < 1000) return 1500;
    if (timeoutMs > 6000) return 5000;
    return timeoutMs;
}

LocalSubnets LocalSubnets::Current() {
    LocalSubnets s;
    std::vector<netadapter_s> list(64);
    int n = netadapters_list(list.data(), static_cast<int>(list.size()));
    if (n < 0) {
        logs::DefaultLog()->Warnf("netadapters_list() failed, only loopback answers are taken.");
        s.nets.push_back({0x7F000000u, 0xFF000000u});
        return s;
    }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < list[i].ipv4_count && j < NETADAPTER_MAX_IPV4; ++j)
            s.nets.push_back({ntohl(list[i].ipv4[j].addr), ntohl(list[i].ipv4[j].mask)});
    return s;
}

bool LocalSubnets::Contains(uint32_t a) const {
    return std::any_of(nets.begin(), nets.end(), [a](const Net& n) { return (a & n.mask) == (n.addr & n.mask); });
}

namespace {

// One search on one socket; every handler runs on the caller's thread.
class Search {
public:
    Search(const LanSearch& s, Bytes probe) : s_(s), probe_(std::move(probe)), sock_(io_), tick_(io_) {}

    Result<std::vector<DeviceInfo>> Run() {
        boost::system::error_code ec;
        sock_.open(udp::v4(), ec);
        if (!ec) sock_.set_option(asio::socket_base::broadcast(true), ec);
        if (!ec) sock_.bind(udp::endpoint(asio::ip::address_v4::any(), 0), ec);
        if (ec) return Error::Format("udp socket, %s", ec.message());
        for (const auto& t : s_.targets) {
            auto a = asio::ip::make_address_v4(t, ec);
            if (ec) {
                logs::DefaultLog()->Warnf("discovery target %s is no IPv4 address.", t);
                continue;
            }
            if (std::find(to_.begin(), to_.end(), udp::endpoint(a, s_.port)) == to_.end())
                to_.emplace_back(a, s_.port);
        }
        if (to_.empty()) return Error("no discovery target address");
        subnets_ = LocalSubnets::Current();
        if (!sendProbes()) return Error::Format("sendto(%s:%d), %s", s_.targets.front(), s_.port, sendError_);
        deadline_ = Clock::now() + std::chrono::milliseconds(s_.listenMs);
        receive();
        arm();
        io_.run();
        if (dropped_ > kLoggedDrops)
            logs::DefaultLog()->Infof("discovery: %d datagrams dropped in all.", dropped_);
        return std::move(devs_);
    }

private:
    bool sendProbes() {
        bool any = false;
        for (const auto& to : to_) {
            boost::system::error_code ec;
            sock_.send_to(asio::buffer(probe_), to, 0, ec);
            if (!ec) {
                any = true;
            } else if (sendError_.empty()) {
                sendError_ = ec.message();
                logs::DefaultLog()->Debugf("discovery probe to %s, %s.", to.address().to_string(), ec.message());
            }
        }
        return any;
    }

    void arm() {
        auto now = Clock::now();
        if (now >= deadline_ || (s_.stopped && s_.stopped())) {
            boost::system::error_code ec;
            sock_.close(ec);
            return;
        }
        tick_.expires_at(std::min(deadline_, now + std::chrono::milliseconds(kProbeEveryMs)));
        tick_.async_wait([this](const boost::system::error_code& ec) {
            if (ec) return;
            if (Clock::now() < deadline_) sendProbes();
            arm();
        });
    }

    void receive() {
        sock_.async_receive_from(asio::buffer(buf_), from_, [this](const boost::system::error_code& ec, size_t n) {
            if (ec == asio::error::operation_aborted || !sock_.is_open()) return;
            if (!ec) take(n);
            receive();
        });
    }

    void drop(const std::string& why) {
        if (++dropped_ <= kLoggedDrops)
            logs::DefaultLog()->Debugf("discovery: datagram from %s dropped, %s.", from_.address().to_string(), why);
    }

    void take(size_t n) {
        const auto addr = from_.address().to_v4();
        if (!subnets_.Contains(addr.to_uint())) return drop("sender on no subnet of this host");
        auto d = ReadDiscoveryAnswer(buf_.data(), n, addr.to_string());
        if (!d.ok()) return drop(d.error().text());
        auto known = byDid_.find(d.value().Did);
        if (known != byDid_.end()) {
            const auto& first = devs_[known->second];
            if (first.Ipaddr != d.value().Ipaddr)
                logs::DefaultLog()->Warnf("discovery: did %s claimed by %s, first answered from %s; keeping the first.",
                                          first.Did, d.value().Ipaddr, first.Ipaddr);
            return;
        }
        byDid_.emplace(d.value().Did, devs_.size());
        devs_.push_back(std::move(d.value()));
    }

    const LanSearch& s_;
    const Bytes probe_;
    asio::io_context io_;
    udp::socket sock_;
    asio::steady_timer tick_;
    std::vector<udp::endpoint> to_;
    LocalSubnets subnets_;
    Clock::time_point deadline_;
    std::array<uint8_t, 65536> buf_{};
    udp::endpoint from_;
    std::string sendError_;
    int dropped_ = 0;
    std::vector<DeviceInfo> devs_;
    std::map<std::string, size_t> byDid_;
};

}  // namespace

Result<std::vector<DeviceInfo>> RunLanSearch(const LanSearch& s) {
    auto probe = DiscoveryProbe(s.did, s.classCode);
    if (!probe.ok()) return probe.error();
    auto search = std::make_unique<Search>(s, std::move(probe.value()));
    return search->Run();
}

}  // namespace pellwin::uauser
