#include "qerpc/packets/readers.h"

#include "baselib/common/format.h"
#include "qerpc/packets/avpacket.h"
#include "qerpc/packets/cmdpacket.h"
#include "qerpc/packets/customerpacket.h"
#include "qerpc/packets/defaultkey.h"
#include "qerpc/packets/filepacket.h"
#include "qerpc/packets/hbpacket.h"
#include "qerpc/packets/rawpacket.h"
#include "qerpc/packets/wakeuppacket.h"

namespace pellwin::packets {
namespace {

struct Keying {
    bool adv;
    bool autoCrypt;
    const Bytes* key;
};

PacketPtr makeRecord(const FixHeader& h, const Keying& k) {
    PacketPtr p;
    switch (h.MessageType) {
    case kTypeWakeup: p = std::make_unique<WakeupPacket>(); break;
    case kTypeHeartbeat: p = std::make_unique<HBPacket>(); break;
    case kTypePBBin:
    case kTypePBJson: {
        auto c = std::make_unique<CmdPacket>();
        c->AutoCrypt = k.adv ? k.autoCrypt : true;
        c->Key = k.adv ? *k.key : DefaultKey();
        p = std::move(c);
        break;
    }
    case kTypeAV: {
        auto a = std::make_unique<AVPacket>();
        a->AutoCrypt = k.adv ? k.autoCrypt : false;
        a->Key = k.adv ? *k.key : DefaultKey();
        p = std::move(a);
        break;
    }
    case kTypeCustomer: p = std::make_unique<CustomerPacket>(); break;
    case kTypeFile: {
        // File chunks always use the default key, also on keyed connections.
        auto f = std::make_unique<FilePacket>();
        f->AutoCrypt = true;
        f->Key = DefaultKey();
        p = std::move(f);
        break;
    }
    default: return nullptr;
    }
    FixHeader* dst = p->Header();
    dst->protoType = h.protoType;
    dst->MessageType = h.MessageType;
    dst->Flag = h.Flag;
    dst->Length = h.Length;
    dst->RawHeader = h.RawHeader;
    return p;
}

Result<PacketPtr> readStream(Reader& r, const Keying& k, const char* name, const char* badData) {
    auto first = ReadByte(r);
    if (!first) return first.error();
    FixHeader h;
    h.protoType = kProtoStream;
    auto st = h.Unpack(first.value(), r);
    if (!st) return st.error();
    PacketPtr p = makeRecord(h, k);
    if (!p) return Error(badData);
    if (h.Length > kBodyLimit) return Error::Format("Length(%d) over %d", h.Length, kBodyLimit);
    Bytes body(static_cast<size_t>(h.Length));
    st = ReadFull(r, body.data(), body.size());
    if (!st) {
        // The header promised a body: a stream that ends before it is a frame
        // cut short, never a clean end of stream.
        if (st.error().isEof()) return Error::UnexpectedEof();
        return st.error();
    }
    BytesReader br(body);
    st = p->Unpack(br);
    if (!st) {
        Error e = Error::Format("%s, %s, Data: %s", name, st.error(), FrameDump(h.RawHeader, body));
        return Result<PacketPtr>(std::move(p), std::move(e));
    }
    return p;
}

Result<PacketPtr> parseDatagram(const uint8_t* data, size_t size, const Keying& k, bool shortPreHeaderText) {
    BytesReader br(data, size);
    uint8_t head[3];
    auto st = ReadFull(br, head, 3);
    if (!st) return st.error();
    if (head[0] != kPreHeader[0] || head[1] != kPreHeader[1]) {
        std::string got = HexEncode(std::string_view(reinterpret_cast<const char*>(head), 2));
        std::string want = HexEncode(std::string_view(kPreHeader, 2));
        if (shortPreHeaderText) return Error::Format("not match PreHeader: [%s][%s]", got, want);
        return Error::Format("not match PreHeader: [%s][%s], full bin: [%s]", got, want,
                             FrameDump(Bytes(head, head + 2), data + 2, size - 2));
    }
    FixHeader h;
    h.protoType = kProtoDatagram;
    st = h.Unpack(head[2], br);
    if (!st) return st.error();
    Bytes raw(kPreHeader, kPreHeader + 2);
    Append(raw, h.RawHeader);
    h.RawHeader = std::move(raw);
    PacketPtr p = makeRecord(h, k);
    if (!p) return Error("Bad data from client");
    size_t bodyStart = br.position();
    auto body = ReadExact(br, h.Length, br.remaining());
    if (!body) return body.error();
    BytesReader bodyReader(body.value());
    st = p->Unpack(bodyReader);
    if (!st) {
        Error e = Error::Format("%s.\nData: \n%s", st.error(), FrameDump(h.RawHeader, data + bodyStart, body.value().size()));
        return Result<PacketPtr>(std::move(p), std::move(e));
    }
    return p;
}

const Keying kPlain{false, false, nullptr};

}  // namespace

Result<PacketPtr> ReadTCPPacket(Reader& r) {
    return readStream(r, kPlain, "packets.ReadTCPPacket()", "bad data from client");
}

Result<PacketPtr> ReadTCPPacketAdv(Reader& r, bool autoCrypt, const Bytes& key) {
    return readStream(r, Keying{true, autoCrypt, &key}, "packets.ReadTCPPacketAdv()", "Bad data from client");
}

Result<PacketPtr> UnpackUDPQERPC(const uint8_t* data, size_t size) {
    return parseDatagram(data, size, kPlain, false);
}

Result<PacketPtr> ReadUDPPacket(Reader& r) {
    uint8_t buf[kDatagramReadSize];
    auto n = r.Read(buf, sizeof buf);
    if (!n.ok()) return n.error();
    return parseDatagram(buf, n.value(), kPlain, false);
}

Result<PacketPtr> ReadUDPPacketAdv(Reader& r, bool autoCrypt, const Bytes& key) {
    uint8_t buf[kDatagramReadSize];
    auto n = r.Read(buf, sizeof buf);
    if (!n.ok()) return n.error();
    return parseDatagram(buf, n.value(), Keying{true, autoCrypt, &key}, true);
}

Result<PacketPtr> ReadRawPacket(Reader& r) {
    uint8_t buf[kRawReadSize];
    auto n = r.Read(buf, sizeof buf);
    if (!n.ok()) return n.error();
    auto p = std::make_unique<RawPacket>();
    p->Len = static_cast<long>(n.value());
    p->Payload.assign(buf, buf + n.value());
    return PacketPtr(std::move(p));
}

PacketPtr NewQEPacketWithHeader(uint8_t protoType, uint8_t messageType, uint8_t flag, uint64_t length,
                                const Bytes& rawHeader) {
    FixHeader h{protoType, messageType, flag, length, rawHeader};
    return makeRecord(h, kPlain);
}

PacketPtr NewQEPacketWithHeaderAdv(uint8_t protoType, uint8_t messageType, uint8_t flag, uint64_t length,
                                   const Bytes& rawHeader, bool autoCrypt, const Bytes& key) {
    FixHeader h{protoType, messageType, flag, length, rawHeader};
    return makeRecord(h, Keying{true, autoCrypt, &key});
}

}  // namespace pellwin::packets
