// UDPSocket: one UDP socket (Asio's, used synchronously) with a wake
// descriptor, so that Close ends a wait in a receive or a send at once, the
// way closing a socket does for its blocked callers elsewhere. Error texts
// read "<op> udp <local>[-><remote>]: <reason>".
#pragma once

#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/ip/udp.hpp>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "baselib/common/result.h"
#include "qerpc/qetcp/rpcconn.h"

namespace pellwin::qeudp {

using boost::asio::ip::udp;
using qetcp::Deadline;

// "ip:port", "[v6]:port" for IPv6.
std::string EndpointText(const udp::endpoint& ep);

// host:port resolved to an IPv4 endpoint (an empty host: 127.0.0.1).
Result<udp::endpoint> ResolveUDP4(const std::string& address);

class UDPSocket {
public:
    // Bound to `local` (port 0: any free port); `reuse` sets SO_REUSEADDR.
    static Result<std::shared_ptr<UDPSocket>> Listen(const udp::endpoint& local, bool reuse);
    // Connected to `remote` from any local port.
    static Result<std::shared_ptr<UDPSocket>> Dial(const udp::endpoint& remote);

    ~UDPSocket();
    UDPSocket(const UDPSocket&) = delete;
    UDPSocket& operator=(const UDPSocket&) = delete;

    // One datagram and its sender, waiting without end (until Close).
    Result<size_t> ReadFrom(uint8_t* buf, size_t n, udp::endpoint& from);
    // Connected socket: one datagram, waiting until the deadline.
    Result<size_t> Read(uint8_t* buf, size_t n, Deadline deadline);
    Result<size_t> WriteTo(const uint8_t* buf, size_t n, const udp::endpoint& to);
    // Connected socket: one datagram.
    Result<size_t> Write(const uint8_t* buf, size_t n);
    // Wakes every waiting call and releases the socket once none uses it.
    // Again: "close udp <local>: use of closed network connection".
    Status Close();
    bool Closed() const;

    // Joins an IPv4 group on the interface address (any: the system's choice).
    Status JoinGroup(const boost::asio::ip::address_v4& group, const boost::asio::ip::address_v4& iface);

    const udp::endpoint& LocalEndpoint() const { return local_; }
    const std::string& LocalAddr() const { return localText_; }
    // Empty for an unconnected socket.
    const std::string& RemoteAddr() const { return remoteText_; }
    bool IsConnected() const { return connected_; }

private:
    enum class Wait { Ready, Timeout, Woken };
    class Use;

    explicit UDPSocket(udp::socket s);
    Wait waitFor(short events, Deadline deadline);
    Error opError(const char* op, const std::string& reason) const;
    Error closedError(const char* op) const { return opError(op, "use of closed network connection"); }

    udp::socket socket_;
    udp::endpoint local_;
    std::string localText_;
    std::string remoteText_;
    bool connected_ = false;
    int wakeFd_ = -1;
    mutable std::mutex mu_;
    std::condition_variable idle_;
    int users_ = 0;
    bool closed_ = false;
};

using UDPSocketPtr = std::shared_ptr<UDPSocket>;

}  // namespace pellwin::qeudp
