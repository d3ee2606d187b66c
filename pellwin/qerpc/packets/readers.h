// Cutting qerpc frames from byte streams and datagrams into typed records.
//
// A reader that fails in the header returns no packet; one that fails in the
// body returns the packet as far as it was parsed together with the error.
#pragma once

#include <cstdint>

#include "qerpc/packets/qepacket.h"

namespace pellwin::packets {

constexpr size_t kDatagramReadSize = 1500;
constexpr size_t kRawReadSize = 1400;

// One frame from a byte stream (TCP, TLS, KCP). Command packets come out with
// automatic decryption on, AV packets with it off, both under the default key.
Result<PacketPtr> ReadTCPPacket(Reader& r);
// The same with the connection's switch and fixed key for command and AV packets.
Result<PacketPtr> ReadTCPPacketAdv(Reader& r, bool autoCrypt, const Bytes& key);

// One datagram ("Qp" pre-header); bytes after the frame are ignored.
Result<PacketPtr> UnpackUDPQERPC(const uint8_t* data, size_t size);
inline Result<PacketPtr> UnpackUDPQERPC(const Bytes& d) { return UnpackUDPQERPC(d.data(), d.size()); }
// One read of at most 1500 bytes, then the datagram parser.
Result<PacketPtr> ReadUDPPacket(Reader& r);
Result<PacketPtr> ReadUDPPacketAdv(Reader& r, bool autoCrypt, const Bytes& key);
// One read of at most 1400 bytes as a RawPacket.
Result<PacketPtr> ReadRawPacket(Reader& r);

// The empty record of a message type with the header values copied in;
// nullptr for a type that has no record.
PacketPtr NewQEPacketWithHeader(uint8_t protoType, uint8_t messageType, uint8_t flag, uint64_t length,
                                const Bytes& rawHeader);
PacketPtr NewQEPacketWithHeaderAdv(uint8_t protoType, uint8_t messageType, uint8_t flag, uint64_t length,
                                   const Bytes& rawHeader, bool autoCrypt, const Bytes& key);

}  // namespace pellwin::packets
