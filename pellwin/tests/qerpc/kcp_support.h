// A UDP client connection on a UDP server's socket toward a given address,
// as the P2P code makes them, and KCP segments made by a block of the shared
// core standing in for the camera.
#pragma once

#include <vector>

#include "ostrel/kcp/control.h"
#include "qerpc/packets/customerpacket.h"
#include "qerpc/qeudp/server.h"
#include "qerpc/udpcliconn.h"
#include "udp_support.h"

namespace pellwin::qerpc::testing {

struct OnSocket {
    qeudp::UDPServerPtr srv = qeudp::NewUDPServer("127.0.0.1", 0, -1).value();

    // A connection toward 127.0.0.1:port with its datagram loop running.
    UDPCliConnPtr Toward(uint16_t port, const ServicePtr& svc, int maxBuf = 0) {
        auto v = srv->GetUDPConn(qeudp::udp::endpoint(boost::asio::ip::address_v4::loopback(), port)).value();
        return MakeUDPCliConn(svc, qeudp::MakeClientConn(v, AddrOf(port), 15), maxBuf).value();
    }
    uint16_t Port() const { return srv->LocalEndpoint().port(); }
};

// The camera's side of KCP: what it sends comes out as datagrams.
class CameraKcp {
public:
    explicit CameraKcp(uint32_t conv = 121) {
        kcp_ = ostrel::kcp::Control::create(conv, this, ostrel::kcp::Profile());
        kcp_->output = [](const char* buf, int len, ostrel::kcp::Control*, void* user) {
            static_cast<CameraKcp*>(user)->out_.emplace_back(buf, buf + len);
            return len;
        };
        kcp_->set_nodelay(1, 10, 2, 1);
        kcp_->wndsize(1024, 1024);
        kcp_->setmtu(1300);
    }
    ~CameraKcp() { ostrel::kcp::Control::destroy(kcp_); }
    CameraKcp(const CameraKcp&) = delete;
    CameraKcp& operator=(const CameraKcp&) = delete;

    // The datagrams of one message.
    std::vector<Bytes> Segments(const Bytes& message) {
        out_.clear();
        kcp_->send(reinterpret_cast<const char*>(message.data()), static_cast<int>(message.size()));
        now_ += 10;
        kcp_->update(now_);
        kcp_->flush();
        return out_;
    }

private:
    ostrel::kcp::Control* kcp_;
    std::vector<Bytes> out_;
    uint32_t now_ = 1000;
};

inline Bytes CustomerFrame(const Bytes& payload) {
    packets::CustomerPacket p;
    p.protoType = packets::kProtoStream;
    p.Payload = payload;
    return p.Pack().value();
}

// A payload that carries its index and a pattern of it.
inline Bytes Numbered(uint32_t index, size_t size) {
    Bytes b(size);
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>((index * 131 + i * 7) & 0xFF);
    for (int i = 0; i < 4; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(index >> (8 * i));
    return b;
}
inline uint32_t IndexOf(const Bytes& b) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b[static_cast<size_t>(i)]) << (8 * i);
    return v;
}

}  // namespace pellwin::qerpc::testing
