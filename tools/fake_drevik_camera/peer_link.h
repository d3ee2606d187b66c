#pragma once
// The fake camera's link to one Drevik endpoint over UDP: either plain (each
// datagram one unit) or a KCP stream of a given conversation whose byte
// stream carries framed units. A pump thread reads the socket and drives the
// KCP clock; sends and receives may come from any thread.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fake_drevik_camera/frame_codec.h"
#include "fake_drevik_camera/udp_endpoint.h"
#include "ostrel/kcp/control.h"

namespace fake_drevik {

class PeerLink {
public:
    explicit PeerLink(const std::string& ip = "127.0.0.1", uint16_t port = 0);
    ~PeerLink();
    PeerLink(const PeerLink&) = delete;
    PeerLink& operator=(const PeerLink&) = delete;

    uint16_t port() const { return endpoint_.port(); }
    uint32_t ip() const { return endpoint_.ip(); }

    // Where units go. Until it is set, the source of the first datagram.
    void setRemote(uint32_t ip, uint16_t port);
    bool hasRemote() const;
    uint16_t remotePort() const;

    // On the first datagram from a new remote: when it is a KCP segment of
    // conversation 0, switch to KCP before reading it (a version-2 peer).
    void detectKcpFromFirstDatagram();

    void usePlain();
    // A fresh KCP stream of this conversation from now on.
    void useKcp(uint32_t conv);
    bool kcpMode() const;

    // Once detection is on, a new client replaces the current one as a
    // camera lets a new login in after its old client vanished: the first
    // segment of a fresh KCP stream of conversation 0 (a push with sequence
    // number 0) from another address or port makes that sender the remote,
    // on a fresh stream, and the units still queued from the old client are
    // dropped. A plain datagram from elsewhere does the same, on a plain
    // link, when `opens_session` (called on the pump thread) takes it for the
    // start of a session. Counts the replacements.
    uint64_t peerChanges() const;
    void setSessionOpener(std::function<bool(const std::vector<uint8_t>&)> opens_session);

    // One unit: a datagram, or a frame on the KCP stream.
    bool send(const std::vector<uint8_t>& unit);
    bool send(const std::string& unit) { return send(std::vector<uint8_t>(unit.begin(), unit.end())); }
    // The next unit, waiting up to timeout_ms.
    bool receive(std::vector<uint8_t>& unit, int timeout_ms);
    // The same, with the count of replacements the unit came after.
    bool receive(std::vector<uint8_t>& unit, int timeout_ms, uint64_t& peer_changes);
    // A datagram sent as it is, bypassing KCP.
    bool sendDatagram(const std::vector<uint8_t>& datagram);

    // Segments queued on the KCP stream and not yet acknowledged; 0 when plain.
    size_t unsent() const;

    // Datagrams received from the remote, and the conversation number (first
    // four bytes, little-endian) of the latest one.
    size_t datagrams() const;
    uint32_t lastConv() const;
    // Bytes of the KCP stream that were not inside a frame.
    size_t skippedBytes() const;

    // Stops answering: received datagrams are dropped, nothing is sent.
    void setSilent(bool silent);

private:
    void pump();
    void inputLocked(const std::vector<uint8_t>& datagram);
    void useKcpLocked(uint32_t conv);
    void drainLocked();
    // Takes a new client when the datagram from it opens a fresh stream.
    bool adoptLocked(const std::vector<uint8_t>& datagram, const sockaddr_in& from);
    static int output(const char* buf, int len, ostrel::kcp::Control* kcp, void* user);
    static uint64_t nowMs();

    UdpEndpoint endpoint_;
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    bool has_remote_ = false;
    uint32_t remote_ip_ = 0;
    uint16_t remote_port_ = 0;
    bool silent_ = false;
    bool detect_ = false;
    std::unique_ptr<ostrel::kcp::Control, void (*)(ostrel::kcp::Control*)> kcp_;
    FrameCodec codec_;
    std::deque<std::vector<uint8_t>> units_;
    size_t datagrams_ = 0;
    uint32_t last_conv_ = 0;
    uint64_t peer_changes_ = 0;
    std::function<bool(const std::vector<uint8_t>&)> opens_session_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace fake_drevik
