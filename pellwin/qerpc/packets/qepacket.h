// The interface of every qerpc packet record.
#pragma once

#include <initializer_list>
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
    // The same frame into `frame`, whose old bytes it replaces and whose
    // capacity it reuses; on failure `frame` holds nothing of use.
    virtual Status PackInto(Bytes& frame);
    virtual std::string String() const = 0;
    // Parses the body from a reader that holds exactly the body bytes.
    virtual Status Unpack(Reader& r) = 0;
    // Pack, then one write of the whole frame from a buffer the thread
    // keeps between writes. A packing failure writes nothing; a writer that
    // takes fewer bytes fails with a short write.
    Result<size_t> Write(Writer& w);
};

using PacketPtr = std::unique_ptr<QEPacket>;

// Packs the fixed header and appends the body buffers in order; a null buffer is
// left out. `h.Length` must already hold the body size.
Result<Bytes> PackFrame(FixHeader& h, std::initializer_list<const Bytes*> body);
// The same into `frame`, its capacity reused.
Status PackFrameInto(FixHeader& h, std::initializer_list<const Bytes*> body, Bytes& frame);

// Reads the payload that follows a record's variable header: the body's
// `length` less the `consumed` bytes before it. The difference is unsigned on
// purpose: header fields claiming more than the body wrap around and fail the
// limit test ("<record>.Pyaload length over: 8388608").
Status readPayload(Reader& r, uint64_t length, uint64_t consumed, const char* record, Bytes& payload);

// What every record with an embedded fixed header shares: its kind, the
// header access and Write.
template <PacketKind K>
class FramedPacket : public QEPacket, public FixHeader {
public:
    static constexpr PacketKind kKind = K;

    PacketKind Kind() const override { return kKind; }
    FixHeader* Header() override { return this; }
    using QEPacket::Write;

protected:
    Result<Bytes> PackFrame(std::initializer_list<const Bytes*> body) { return packets::PackFrame(*this, body); }
    Status PackFrameInto(std::initializer_list<const Bytes*> body, Bytes& frame) {
        return packets::PackFrameInto(*this, body, frame);
    }
};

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
