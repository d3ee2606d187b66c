#include "freeippool.h"

#include <arpa/inet.h>

#include <QFile>
#include <QList>
#include <QTextStream>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "arpscan.h"
#include "ostrel/netadapters.h"
#include "ostrel/settings.h"
#include "tarvlog/logger.h"
#include "utl_ipscan.h"

namespace {

constexpr int kMaxAdapters = 64;
constexpr unsigned int kScanWaitMs = 150;

int prefixOf(uint32_t maskHost)
{
    int prefix = 0;
    while (prefix < 32 && (maskHost & (0x80000000u >> prefix))) ++prefix;
    return prefix;
}

QString dotted(uint32_t netOrder)
{
    char text[INET_ADDRSTRLEN] = {};
    in_addr a{};
    a.s_addr = netOrder;
    inet_ntop(AF_INET, &a, text, sizeof text);
    return QString::fromLatin1(text);
}

}  // namespace

FreeIpPool *FreeIpPool::Instance()
{
    static std::atomic<FreeIpPool *> instance{nullptr};
    static std::mutex creation;
    FreeIpPool *pool = instance.load(std::memory_order_acquire);
    if (!pool) {
        std::lock_guard<std::mutex> lock(creation);
        pool = instance.load(std::memory_order_relaxed);
        if (!pool) {
            pool = new FreeIpPool;
            instance.store(pool, std::memory_order_release);
        }
    }
    return pool;
}

bool FreeIpPool::isPhysicalAdapter(const QString &name)
{
    return netadapters_is_physical(name.toLocal8Bit().constData()) == 1;
}

quint32 FreeIpPool::nameServerOf(const QString &resolvConf)
{
    QFile file(resolvConf);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return 0;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QStringList words = in.readLine(4096).simplified().split(QLatin1Char(' '));
        if (words.size() < 2 || words[0] != QLatin1String("nameserver")) continue;
        in_addr a{};
        if (inet_pton(AF_INET, words[1].toLatin1().constData(), &a) != 1) continue;  // IPv6 or junk
        const quint32 host = ntohl(a.s_addr);
        if ((host >> 24) == 127 || host == 0) continue;
        return host;
    }
    return 0;
}

bool FreeIpPool::findLocalNetwork()
{
    std::vector<netadapter_s> list(kMaxAdapters);
    const int n = netadapters_list(list.data(), kMaxAdapters);
    if (n < 0) {
        LOG_CERROR("main") << "free address: the adapters cannot be listed";
        return false;
    }
    const std::string named = ostrel::settings::text("free_ip_adapter");
    for (int i = 0; i < n; ++i) {
        const netadapter_s &a = list[static_cast<size_t>(i)];
        const bool chosen = named.empty() ? isPhysicalAdapter(QString::fromLatin1(a.name)) : named == a.name;
        if (!chosen || !a.up || !a.running || a.loopback || a.ipv4_count < 1) continue;
        net = QStringLiteral("%1/%2").arg(dotted(a.ipv4[0].addr)).arg(prefixOf(ntohl(a.ipv4[0].mask)));
        mask = ntohl(a.ipv4[0].mask);
        gateway = ntohl(a.gateway);
        nameServer = nameServerOf(QString::fromStdString(ostrel::settings::text("free_ip_resolv_conf")));
        return true;
    }
    return false;
}

void FreeIpPool::refresh()
{
    if (!findLocalNetwork()) {
        LOG_CWARNING("main") << "free address: no usable adapter, the pool is kept";
        return;
    }
    freeAddresses.clear();
    QList<unsigned long> found;
    ArpScan::Instance()->getNotUsedIP(net, found, kScanWaitMs);
    for (unsigned long address : found) freeAddresses.emplace(static_cast<uint32_t>(address), false);
}

bool FreeIpPool::takeFreeIp(FreeIpAddress &out)
{
    for (auto &entry : freeAddresses) {
        if (entry.second) continue;
        entry.second = true;
        out.ip = ntohl(entry.first);
        out.mask = mask;
        out.gateway = gateway;
        out.dns = nameServer ? nameServer : gateway;
        return true;
    }
    return false;
}

bool FreeIpPool::ping(const QString &ip, int *used, int timeoutMs)
{
    if (used) *used = 0;
    if (ip.isEmpty()) return false;
    in_addr a{};
    if (inet_pton(AF_INET, ip.toLatin1().constData(), &a) != 1) {
        LOG_CERROR("main").noquote() << "ping: not an address:" << ip;
        return false;
    }
    const uint32_t address = a.s_addr;
    int answered = 0;
    if (utl_ipscan(&address, 1, timeoutMs, &answered) != 0) return false;
    if (used) *used = answered;
    return true;
}
