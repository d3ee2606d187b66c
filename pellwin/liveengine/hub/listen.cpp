/*
 * Turns an address text into an endpoint and opens a TCP acceptor on it. Listen parses through
 * ListenEndpoint first, and failures come back as error values because the error_code forms of the
 * asio calls are used.
 */
#include "liveengine/hub/listen.h"

#include <cstdlib>

namespace pellwin::liveengine::hub {

namespace asio = boost::asio;
using asio::ip::tcp;

Result<tcp::endpoint> ListenEndpoint(const std::string& addr) {
    // The last colon splits off the port, since an IPv6 host has colons itself: "[::1]:8080" gives
    // host "::1" and port "8080".
    auto colon = addr.rfind(':');
    if (colon == std::string::npos) return Error::Format("address %s has no port", addr);
    std::string host = addr.substr(0, colon);
    if (host.size() > 1 && host.front() == '[') host = host.substr(1, host.size() - 2);
    boost::system::error_code ec;
    auto ip = asio::ip::make_address(host.empty() ? "127.0.0.1" : host, ec);
    if (ec) return Error::Format("address %s: %s", addr, ec.message());
    const std::string port = addr.substr(colon + 1);
    char* end = nullptr;
    long p = std::strtol(port.c_str(), &end, 10);
    // strtol stops at the first character it cannot use, so "80x" is refused here. Port 0 passes
    // and lets the system choose one.
    if (port.empty() || *end != '\0' || p < 0 || p > 65535) return Error::Format("address %s: bad port", addr);
    return tcp::endpoint(ip, static_cast<uint16_t>(p));
}

Status Listen(tcp::acceptor& acceptor, const std::string& addr, const char* what) {
    auto ep = ListenEndpoint(addr);
    if (!ep) return Error::Format("liveengine, %s %s", what, ep.error().text());
    boost::system::error_code ec;
    acceptor.open(ep.value().protocol(), ec);
    // Has to come before bind to have an effect on it.
    if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor.bind(ep.value(), ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        boost::system::error_code ignored;
        // Leaves the acceptor closed after a failure part way, so a later open is possible.
        acceptor.close(ignored);
        return Error::Format("liveengine, %s listen %s: %s", what, addr, ec.message());
    }
    return Ok();
}

}  // namespace pellwin::liveengine::hub
