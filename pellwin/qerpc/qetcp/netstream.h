// NetStream: the socket under a Connection, plain TCP or TLS over Asio's TCP
// socket used synchronously. Every wait is a poll on the native socket
// together with the stream's wake descriptor: deadlines hold at every wait
// (inside a TLS record too), and Close wakes whoever waits in a read or a
// write before it releases the socket.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "baselib/common/result.h"
#include "qerpc/qetcp/rpcconn.h"

namespace pellwin::qetcp {

using boost::asio::ip::tcp;

// The context every synchronous socket of the agent is made on; never run.
boost::asio::io_context& SyncContext();

// "ip:port", "[v6]:port" for IPv6 (an IPv4-mapped address reads as IPv4).
std::string HostPortText(const boost::asio::ip::address& addr, uint16_t port);
inline std::string EndpointText(const tcp::endpoint& ep) { return HostPortText(ep.address(), ep.port()); }

class NetStream {
public:
    // Takes a connected socket; it is switched to non-blocking mode.
    NetStream(tcp::socket socket, bool tls);
    virtual ~NetStream();
    NetStream(const NetStream&) = delete;
    NetStream& operator=(const NetStream&) = delete;

    // One read of up to n bytes; Error::Eof at the end of the stream.
    virtual Result<size_t> Read(uint8_t* buf, size_t n, Deadline deadline) = 0;
    // Writes all n bytes or fails.
    virtual Result<size_t> Write(const uint8_t* buf, size_t n, Deadline deadline) = 0;
    // Wakes every waiting call, ends the stream and releases the socket once
    // no call uses it. Again: "close tcp ...: use of closed network connection".
    Status Close();
    // Ends every wait of a read or write now and of those to come.
    void Wake();

    bool IsTLS() const { return tls_; }
    // false when the wake descriptor could not be made (descriptors ran out).
    bool Valid() const { return wakeFd_ >= 0; }
    int WakeErrno() const { return wakeErrno_; }
    int NativeHandle() { return socket_.native_handle(); }
    const std::string& LocalAddr() const { return local_; }
    const std::string& RemoteAddr() const { return remote_; }
    Status SetKeepAlive(bool on);

protected:
    enum class Wait { Ready, Timeout, Woken };

    // Marks a call that uses the socket; false once the stream is closed.
    class Use {
    public:
        explicit Use(NetStream& s);
        ~Use();
        bool ok() const { return ok_; }

    private:
        NetStream& s_;
        bool ok_;
    };

    Wait waitFor(short events, Deadline deadline);
    // Some bytes from the socket (Eof at its end), waiting until the deadline.
    Result<size_t> recvSome(uint8_t* buf, size_t n, Deadline deadline);
    // All bytes to the socket, waiting until the deadline.
    Status sendAll(const uint8_t* buf, size_t n, Deadline deadline);
    // "<op> tcp <local>-><remote>: <reason>".
    Error opError(const char* op, const std::string& reason) const;
    Error closedError(const char* op) const { return opError(op, "use of closed network connection"); }
    // Last words before the socket goes (TLS: its closing alert).
    virtual void beforeClose() {}

    tcp::socket socket_;

private:
    const bool tls_;
    std::string local_;
    std::string remote_;
    int wakeFd_ = -1;
    int wakeErrno_ = 0;
    std::mutex mu_;
    std::condition_variable idle_;
    int users_ = 0;
    bool closed_ = false;
};

// Plain TCP.
class TcpStream : public NetStream {
public:
    explicit TcpStream(tcp::socket socket) : NetStream(std::move(socket), false) {}
    Result<size_t> Read(uint8_t* buf, size_t n, Deadline deadline) override;
    Result<size_t> Write(const uint8_t* buf, size_t n, Deadline deadline) override;
};

// The readable end of an address text: "host:port" split, brackets taken off
// an IPv6 host; "address %s: missing port in address" without a port.
Result<std::pair<std::string, std::string>> SplitHostPort(const std::string& address);

}  // namespace pellwin::qetcp
