#include "qerpc/qeudp/multicast.h"

#include <mutex>

namespace pellwin::qeudp {
namespace {

std::mutex g_ifaceMu;
std::string g_iface;

}  // namespace

void SetMulticastInterface(const std::string& ip) {
    std::lock_guard<std::mutex> l(g_ifaceMu);
    g_iface = ip;
}

std::string MulticastInterface() {
    std::lock_guard<std::mutex> l(g_ifaceMu);
    return g_iface;
}

Result<UDPServerPtr> NewMulticastServer(const std::string& group, int port, int32_t maxConn) {
    namespace ip = boost::asio::ip;
    std::string g = group.empty() ? kDefaultMulticastGroup : group;
    boost::system::error_code ec;
    auto gaddr = ip::make_address_v4(g, ec);
    if (ec || !gaddr.is_multicast()) return Error::Format("listen udp %s:%d: invalid multicast group", g, port);
    auto iface = ip::address_v4::any();
    std::string wanted = MulticastInterface();
    if (!wanted.empty()) {
        iface = ip::make_address_v4(wanted, ec);
        if (ec) return Error::Format("listen udp %s:%d: invalid interface address %s", g, port, wanted);
    }
    auto sock = UDPSocket::Listen(udp::endpoint(ip::address_v4::any(), static_cast<uint16_t>(port)), true);
    if (!sock) return sock.error();
    auto st = sock.value()->JoinGroup(gaddr, iface);
    if (!st) return st.error();
    ServerShape shape{1024, 2048, 2048, true, maxConn};
    return std::make_shared<UDPServer>(std::move(sock).value(), 0, shape, std::string());
}

}  // namespace pellwin::qeudp
