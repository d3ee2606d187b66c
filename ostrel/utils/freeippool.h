#ifndef FREEIPPOOL_H
#define FREEIPPOOL_H

// Free addresses of the PC's own subnet, handed out one at a time, for
// moving cameras into it; and whether one address answers an echo.
//
// The subnet is that of the first adapter that is physical (a network card),
// up and running and has an IPv4 address; the setting free_ip_adapter names
// one interface instead. The name server is the first IPv4 server of the
// resolver file (setting free_ip_resolv_conf) that is not loopback.

#include <QString>

#include <cstdint>
#include <map>

struct FreeIpAddress {
    // Host byte order.
    quint32 ip = 0;
    quint32 mask = 0;
    quint32 gateway = 0;
    quint32 dns = 0;
};

class FreeIpPool
{
public:
    static FreeIpPool *Instance();

    // Finds the adapter and refills the pool from a scan of its subnet; with
    // no usable adapter the pool stays as it was.
    void refresh();
    // The next free address not handed out since the last refresh; false
    // (out untouched) when none is left.
    bool takeFreeIp(FreeIpAddress &out);
    // False for an empty or invalid address or when no echo socket can be
    // made; otherwise true, with *used 1 when the address answered within
    // the time-out (always waited in full).
    bool ping(const QString &ip, int *used, int timeoutMs);

    // Picks the adapter; false when none qualifies.
    bool findLocalNetwork();
    static bool isPhysicalAdapter(const QString &name);
    // The first non-loopback IPv4 name server of a resolver file (host byte
    // order), or 0.
    static quint32 nameServerOf(const QString &resolvConf);

    // "address/prefix" of the chosen adapter ("" before the first choice).
    QString network() const { return net; }

private:
    FreeIpPool() = default;

    QString net;
    quint32 mask = 0;
    quint32 gateway = 0;
    quint32 nameServer = 0;
    // Address (network byte order) -> handed out.
    std::map<uint32_t, bool> freeAddresses;
};

#endif  // FREEIPPOOL_H
