#include "arpscan.h"

#include <arpa/inet.h>
#include <linux/neighbour.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>
#include <thread>
#include <vector>

#include "ostrel/netadapters.h"
#include "tarvlog/logger.h"

namespace {

constexpr int kMaxAdapters = 64;
constexpr int kMaxNeighbours = 4096;
constexpr uint16_t kDiscardPort = 9;
constexpr uint16_t kAnsweredStates = NUD_REACHABLE | NUD_STALE | NUD_DELAY | NUD_PROBE | NUD_PERMANENT;

// The machine's own addresses: the system keeps no neighbour entry for
// them, so they would look free.
std::set<uint32_t> ownAddresses()
{
    std::set<uint32_t> own;
    std::vector<netadapter_s> list(kMaxAdapters);
    const int n = netadapters_list(list.data(), kMaxAdapters);
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < list[i].ipv4_count && k < NETADAPTER_MAX_IPV4; ++k) own.insert(list[i].ipv4[k].addr);
    return own;
}

// One datagram to the discard port of every address, all at once; the
// system resolves each address on the link as it queues the datagram.
void sendProbes(const std::map<uint32_t, bool> &probes)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        LOG_CERROR("main") << "arp scan: no datagram socket:" << strerror(errno);
        return;
    }
    for (const auto &probe : probes) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(kDiscardPort);
        to.sin_addr.s_addr = probe.first;
        (void)sendto(fd, "", 0, 0, reinterpret_cast<sockaddr *>(&to), sizeof to);  // a failed send is still a probe
    }
    close(fd);
}

}  // namespace

ArpScan *ArpScan::Instance()
{
    static std::atomic<ArpScan *> instance{nullptr};
    static std::mutex creation;
    ArpScan *scan = instance.load(std::memory_order_acquire);
    if (!scan) {
        std::lock_guard<std::mutex> lock(creation);
        scan = instance.load(std::memory_order_relaxed);
        if (!scan) {
            scan = new ArpScan;
            instance.store(scan, std::memory_order_release);
        }
    }
    return scan;
}

bool ArpScan::parseIpMask(const QString &network, QString &ip, unsigned int &prefix)
{
    if (network.isEmpty()) {
        LOG_CERROR("main") << "network is empty";
        return false;
    }
    const int slash = network.indexOf(QLatin1Char('/'));
    ip = slash < 0 ? network : network.left(slash);
    if (slash < 0) {
        prefix = 32;
        return true;
    }
    bool ok = false;
    const uint value = network.mid(slash + 1).toUInt(&ok, 10);
    if (!ok || value > 32) {
        LOG_CERROR("main").noquote() << "bad network prefix:" << network;
        return false;
    }
    prefix = value;
    return true;
}

void ArpScan::probeRange(uint32_t addrHost, unsigned int prefix, uint32_t &first, uint32_t &count)
{
    if (prefix <= 23) prefix = 24;
    if (prefix > 32) prefix = 32;
    const uint32_t mask = prefix == 0 ? 0 : ~0u << (32 - prefix);
    first = (addrHost & mask) + 1;
    count = prefix >= 31 ? 0 : (1u << (32 - prefix)) - 2;
}

bool ArpScan::getNotUsedIP(const QString &network, QList<unsigned long> &out, unsigned int waitMs)
{
    QString ipText;
    unsigned int prefix = 32;
    if (!parseIpMask(network, ipText, prefix)) return false;
    in_addr addr{};
    if (inet_pton(AF_INET, ipText.toLatin1().constData(), &addr) != 1) {
        LOG_CERROR("main").noquote() << "error : " + ipText;
        return false;
    }
    if (prefix <= 23) {
        LOG_CWARNING("main").noquote() << QStringLiteral("%1/%2 fixed to %3/24!!!").arg(ipText).arg(prefix).arg(ipText);
    }
    uint32_t first = 0, count = 0;
    probeRange(ntohl(addr.s_addr), prefix, first, count);

    const quint64 scan = ++scans;
    const std::set<uint32_t> own = ownAddresses();
    std::map<uint32_t, bool> probes;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t probe = htonl(first + i);
        if (!own.count(probe)) probes.emplace(probe, false);
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        results.insert(scan, probes);
    }
    sendProbes(probes);
    std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));

    std::vector<netadapter_neighbour_s> table(kMaxNeighbours);
    const int n = netadapters_neighbours(table.data(), kMaxNeighbours);
    std::lock_guard<std::mutex> lock(mutex);
    auto found = results.find(scan);
    if (found == results.end()) return !out.isEmpty();
    if (n < 0) {
        // Without the table every address would look free.
        LOG_CERROR("main") << "arp scan: the neighbour table cannot be read";
        results.erase(found);
        return false;
    }
    std::map<uint32_t, bool> &mine = found.value();
    for (int i = 0; i < n; ++i) {
        const netadapter_neighbour_s &e = table[static_cast<size_t>(i)];
        auto probe = mine.find(e.addr);
        if (probe != mine.end() && e.has_lladdr && (e.state & kAnsweredStates)) probe->second = true;
    }
    for (const auto &probe : mine)
        if (!probe.second) out.append(probe.first);
    results.erase(found);
    return !out.isEmpty();
}
