#ifndef ARPSCAN_H
#define ARPSCAN_H

// Which addresses of an IPv4 network (at most a /24) nobody on the link
// uses. Every address gets one datagram at once, so the system asks the link
// for its hardware address; after the wait the neighbour table tells which
// were answered. No privilege is needed and no thread is started.

#include <QHash>
#include <QList>
#include <QString>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

class ArpScan
{
public:
    static ArpScan *Instance();

    // Appends the free addresses (network byte order, ascending) of
    // `network` ("a.b.c.d/prefix") to out; true when out is not empty.
    // Blocks for at least waitMs.
    bool getNotUsedIP(const QString &network, QList<unsigned long> &out, unsigned int waitMs);

    // "a.b.c.d/prefix" split in two; no prefix means 32. False (with a line)
    // for an empty text or a prefix that is not a number from 0 to 32.
    static bool parseIpMask(const QString &network, QString &ip, unsigned int &prefix);

    // The addresses a scan of addr/prefix probes (host byte order): from the
    // first host of the network, 2^(32 - prefix) - 2 of them, none for /31
    // and /32. Prefixes up to 23 are narrowed to 24 first.
    static void probeRange(uint32_t addrHost, unsigned int prefix, uint32_t &first, uint32_t &count);

    // The number of the newest scan.
    quint64 scanCount() const { return scans.load(); }

private:
    ArpScan() = default;

    std::mutex mutex;  // guards results
    std::atomic<quint64> scans{0};
    // Per scan: address (network byte order) -> answered.
    QHash<quint64, std::map<uint32_t, bool>> results;
};

#endif  // ARPSCAN_H
