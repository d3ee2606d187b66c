#pragma once
// The search side of a fake Drevik device on one interface: a UDP socket on
// the search port and a raw AF_PACKET socket for EtherType 0x9101 (not
// packet capture, so a capture mistake in the library cannot pass both
// sides). It records every message it receives, answers searches,
// configuration and activation requests as scripted, and sends whatever a
// test asks for (probes, malformed datagrams and frames).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sadp_wire.h"

namespace fake_drevik {

enum class SadpTransport { Udp, Raw };

struct SadpReceived {
    SadpTransport transport = SadpTransport::Udp;
    std::vector<uint8_t> bytes;  // the whole message (behind the Ethernet header for raw)
    bool headerDecoded = false;
    SadpHeader header;
    std::vector<uint8_t> payload;  // bytes behind the header
    bool decrypted = false;  // flags set and the payload decrypted
    std::vector<uint8_t> plain;
    // UDP: addresses and ports in network order.
    uint32_t srcAddr = 0;
    uint16_t srcPort = 0;
    uint32_t dstAddr = 0;
    // Raw: the frame's addresses and EtherType.
    uint8_t srcMac[6] = {};
    uint8_t dstMac[6] = {};
    uint16_t etherType = 0;
};

struct SadpDeviceOptions {
    std::string iface;  // the device's interface, in the calling thread's namespace
    bool udp = true;
    bool raw = true;
    uint16_t searchPort = 39102;  // host order
};

class FakeSadpDevice {
public:
    explicit FakeSadpDevice(SadpDeviceOptions options);
    ~FakeSadpDevice();
    FakeSadpDevice(const FakeSadpDevice&) = delete;
    FakeSadpDevice& operator=(const FakeSadpDevice&) = delete;

    // Opens the sockets (in the calling thread's network namespace) and
    // starts the receive threads; false with the reason.
    bool start(std::string* error);
    void stop();

    // Scripting. A search answer is class 0x1001 with `json` as payload
    // (none when empty); `answerSearch` false keeps the device silent.
    void setSearchAnswer(bool answerSearch, const std::string& json);
    // Raw search answers go to this MAC instead of the asker's (null: asker).
    void setSearchAnswerMac(const uint8_t* mac);
    void setAnswerRequests(bool answer);
    void setReplyResult(uint32_t result);
    // Replies carry a stamp that is not the asker's.
    void setForeignStamp(bool foreign);

    // Everything received so far, in order.
    std::vector<SadpReceived> received() const;
    void clearReceived();
    // Waits until a received message matches; true and a copy in *out.
    bool waitFor(const std::function<bool(const SadpReceived&)>& match, int timeoutMs, SadpReceived* out = nullptr);

    // Sending from the device. UDP goes to 255.255.255.255 and portNet
    // (network order) from the search port.
    bool sendUdp(const std::vector<uint8_t>& msg, uint16_t portNet);
    // A frame of EtherType 0x9101 from the device's MAC.
    bool sendFrame(const uint8_t dst[6], const std::vector<uint8_t>& msg);
    // A frame exactly as given (Ethernet header included).
    bool sendRawFrame(const std::vector<uint8_t>& frame);

    // An activation probe (0x102A1000 or 0x102A1001); a non-empty payload is
    // encrypted with T = now. Sent over UDP to portNet or as a frame to dst.
    std::vector<uint8_t> buildProbe(uint32_t command, uint64_t token, const std::vector<uint8_t>& payload);

    // Checks an answer to a probe built from `probe`: 64 bytes, the answer
    // command, result 100, value within `clockSlackSeconds` of now, length 0,
    // token and IV seed kept, the library's stamp present. Empty when fine,
    // else what is wrong.
    static std::string checkProbeAnswer(const SadpReceived& answer, const std::vector<uint8_t>& probe,
                                        int clockSlackSeconds);

    const uint8_t* mac() const { return mac_; }

private:
    void udpLoop();
    void rawLoop();
    void handle(SadpReceived r);
    void answer(const SadpReceived& r, const std::vector<uint8_t>& msg);

    SadpDeviceOptions options_;
    int udpSock_ = -1;
    int rawSock_ = -1;
    int ifindex_ = 0;
    uint8_t mac_[6] = {};
    std::atomic<bool> running_{false};
    std::thread udpThread_;
    std::thread rawThread_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<SadpReceived> received_;
    bool answerSearch_ = true;
    std::string searchJson_;
    bool answerMacSet_ = false;
    uint8_t answerMac_[6] = {};
    bool answerRequests_ = true;
    uint32_t replyResult_ = 100;
    bool foreignStamp_ = false;
};

}  // namespace fake_drevik
