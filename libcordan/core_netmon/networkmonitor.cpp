#include "core_netmon/networkmonitor.h"

#include <arpa/inet.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include <QString>

#include "core_base/cordanlog.h"

namespace {

std::string dotted(uint32_t networkOrder) {
    char text[INET_ADDRSTRLEN] = {};
    in_addr a{};
    a.s_addr = networkOrder;
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

// The driver bound to the interface, from sysfs; empty for virtual ones
// without a device.
std::string driverName(const std::string& iface) {
    const std::string link = "/sys/class/net/" + iface + "/device/driver";
    char target[PATH_MAX];
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) return std::string();
    target[n] = '\0';
    const char* slash = std::strrchr(target, '/');
    return slash ? slash + 1 : target;
}

NetAdapter fromLayer(const netadapter_s& a) {
    NetAdapter out;
    out.type = a.kind == NETADAPTER_ETHERNET ? 0 : a.kind == NETADAPTER_WIRELESS ? 1 : -1;
    out.name.assign(a.name, strnlen(a.name, sizeof a.name));
    out.description = driverName(out.name);
    if (out.description.empty()) out.description = out.name;
    out.macLen = a.mac_len <= sizeof out.mac ? a.mac_len : sizeof out.mac;
    std::memcpy(out.mac, a.mac, out.macLen);
    const int count = a.ipv4_count < NETADAPTER_MAX_IPV4 ? a.ipv4_count : NETADAPTER_MAX_IPV4;
    for (int i = 0; i < count; ++i) out.ipList.emplace_back(dotted(a.ipv4[i].addr), dotted(a.ipv4[i].mask));
    if (out.ipList.empty()) out.ipList.emplace_back("0.0.0.0", "0.0.0.0");
    // The one default gateway the layer reports, as a host entry.
    if (a.gateway != 0) out.gatewayList.emplace_back(dotted(a.gateway), "255.255.255.255");
    return out;
}

}  // namespace

NetworkMonitor::NetworkMonitor(ChangeCallback callback, ListFunction list)
    : callback_(std::move(callback)), list_(list) {
    watch_ = netadapters_watch_start(&NetworkMonitor::onBurst, this);
    if (!watch_) CORDAN_ERROR("(nwmnt)") << QStringLiteral("watch network adapters err ") + QString::number(errno);
}

NetworkMonitor::~NetworkMonitor() {
    if (watch_) netadapters_watch_stop(watch_);
}

void NetworkMonitor::onBurst(void* self) {
    auto* monitor = static_cast<NetworkMonitor*>(self);
    // One line per burst, as the connectivity of the machine: 1 while any
    // adapter carries a connection.
    std::vector<NetAdapter> adapters;
    const int connected = monitor->getNetworkConnections(adapters) == 0 && !adapters.empty() ? 1 : 0;
    CORDAN_INFO("(nwmnt)") << QStringLiteral("connectivity: 0x%1").arg(connected, 0, 16);
    monitor->onConnectivityChanged(std::string(), connected);
}

int NetworkMonitor::getNetworkConnections(std::vector<NetAdapter>& adapters) {
    adapters.clear();
    std::vector<netadapter_s> list(kMaxAdapters);
    const int n = list_ ? list_(list.data(), kMaxAdapters) : -1;
    if (n < 0) {
        const int error = errno;
        CORDAN_ERROR("(nwmnt)") << QStringLiteral("get network connections err ") + QString::number(error);
        return -1;
    }
    for (int i = 0; i < n && i < kMaxAdapters; ++i) {
        const netadapter_s& a = list[static_cast<size_t>(i)];
        if (a.up && a.running && !a.loopback) adapters.push_back(fromLayer(a));
    }
    return 0;
}

void NetworkMonitor::onConnectivityChanged(const std::string&, int) {
    if (callback_) callback_(false);
}

void NetworkMonitor::checkNow() {
    if (callback_) callback_(true);
}
