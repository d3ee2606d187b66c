#ifndef UTL_IPSCAN_H
#define UTL_IPSCAN_H

// ICMP echo to a list of IPv4 addresses (network byte order): which of them
// answer. The socket is an unprivileged ICMP datagram socket where the
// system allows one (net.ipv4.ping_group_range), else a raw ICMP socket
// (CAP_NET_RAW).

#include <cstddef>
#include <cstdint>

namespace ipscan {

constexpr size_t kEchoRequestSize = 8;

// RFC 1071 ones'-complement checksum.
uint16_t checksum(const uint8_t *data, size_t len);
// Type 8, code 0, checksum, identifier and sequence (host byte order fields,
// as the receiver compares them).
void buildEchoRequest(uint8_t out[kEchoRequestSize], uint16_t identifier, uint16_t sequence);
// The index of the first address an echo reply answers, or -1: a message
// too short for its headers, another type, another identifier or a source
// outside the list. `raw`: the message starts with the IP header.
int matchEchoReply(const uint8_t *msg, size_t len, bool raw, uint16_t identifier, uint32_t from,
                   const uint32_t *addrs, int count);

}  // namespace ipscan

// Sends one echo request to each address and collects replies for the whole
// time-out; used[i] = 1 for each address that answered. 0, or -1 ("Failed
// create socket") when neither socket could be made.
int utl_ipscan(const uint32_t *addrs, int count, int timeoutMs, int *used);
// Reads replies on `sock` until the time-out has passed; 0, or -1 on a
// receive error.
int recv_icmp(int sock, const uint32_t *addrs, int count, int timeoutMs, int *used, uint16_t identifier, bool raw);

#endif  // UTL_IPSCAN_H
