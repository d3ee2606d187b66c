// The interface of every qerpc packet record.
#pragma once

#include <memory>
#include <string>

#include "baselib/common/bytes.h"
#include "baselib/common/io.h"
#include "baselib/common/result.h"
#include "qerpc/packets/fixheader.h"

namespace pellwin::packets {

enum class PacketKind { Wakeup, Heartbeat, Cmd, AV, Customer, File, Raw };

class QEPacket {
public:
    virtual ~QEPacket() = default;

    virtual PacketKind Kind() const = 0;
    // The embedded fixed header; none for a raw packet.
    virtual FixHeader* Header() = 0;
    const FixHeader* Header() const { return const_cast<QEPacket*>(this)->Header(); }

    virtual std::string Debug() const = 0;
    // The whole frame, header and body, in a new buffer.
    virtual Result<Bytes> Pack() = 0;
    virtual std::string String() const = 0;
    // Parses the body from a reader that holds exactly the body bytes.
    virtual Status Unpack(Reader& r) = 0;
    // Pack, then one write of the whole frame. A packing failure writes
    // nothing; a writer that takes fewer bytes fails with a short write.
    Result<size_t> Write(Writer& w);
};

using PacketPtr = std::unique_ptr<QEPacket>;

// The record behind a packet when it is of type T, else nullptr.
template <typename T>
T* PacketAs(QEPacket* p) {
    return p && p->Kind() == T::kKind ? static_cast<T*>(p) : nullptr;
}
template <typename T>
T* PacketAs(const PacketPtr& p) {
    return PacketAs<T>(p.get());
}

}  // namespace pellwin::packets
