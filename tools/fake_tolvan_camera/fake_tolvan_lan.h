#pragma once
// LAN side of the fake camera on one interface: answers searches (major 32)
// with major 33 and a JSON body over UDP broadcast, multicast and raw
// Ethernet (AF_PACKET), answers LAN settings with the cookie echoed, and
// records every datagram and frame it sees. Runs in the caller's namespace.
// Its ports and group are the LAN settings the client reads
// (tolvan_lan_broadcast_port, tolvan_lan_multicast_port,
// tolvan_lan_multicast_group), as they stand when it starts.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fake_tolvan {

struct LanPacket {
    int transport = 0;           // 1 broadcast port, 2 multicast port, 4 raw
    std::vector<uint8_t> bytes;  // datagram, or the whole Ethernet frame
    uint32_t dst_addr = 0;       // UDP: destination address (network order)
    uint32_t src_addr = 0;
    uint16_t src_port = 0;       // host order
};

class FakeTolvanLan {
public:
    struct Config {
        std::string ifname;
        std::string answer = "{\"model\":\"fake\"}";
    };
    explicit FakeTolvanLan(Config cfg);
    ~FakeTolvanLan();
    bool start();
    void stop();

    // The JSON body of later search answers, and whether searches are
    // answered at all (silent: they are recorded and left unanswered).
    void setSearchAnswer(const std::string& json);
    void setSearchSilent(bool silent);
    // Reply to a LAN request (major, minor): result, or no reply at all.
    void setReply(uint8_t major, uint8_t minor, bool reply, uint16_t result);
    // Sends a raw frame of EtherType 0x8030 with any addresses.
    bool sendRaw(const uint8_t dst[6], const uint8_t src[6], const std::vector<uint8_t>& payload);
    // Sends a datagram to addr:port (host order port) from the broadcast socket.
    bool sendUdp(uint32_t addr, uint16_t port, const std::vector<uint8_t>& bytes);

    std::vector<LanPacket> packets();
    void clear();
    const uint8_t* mac() const { return mac_; }

private:
    void loop();
    void answer(int transport, const uint8_t* msg, size_t len, const LanPacket& from, const uint8_t* srcMac);
    Config cfg_;
    int bc_ = -1, mc_ = -1, raw_ = -1, ifindex_ = 0;
    uint8_t mac_[6] = {};
    std::atomic<bool> running_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<LanPacket> packets_;
    std::map<uint16_t, std::pair<bool, uint16_t>> replies_;
    bool searchSilent_ = false;  // with cfg_.answer, under mutex_
};

}  // namespace fake_tolvan
