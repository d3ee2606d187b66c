#include "iot/qorviotpb/iotpb.h"

#include <cstring>

#include "baselib/common/format.h"
#include "baselib/common/io.h"
#include "iot/qorviotpb/limits.h"
#include "qerpc/packets/varint.h"

namespace pellwin::qorviotpb {
namespace {

uint32_t floatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Floats compare by their bits, so a record that carries NaN equals its copy.
bool sameFloats(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (floatBits(a[i]) != floatBits(b[i])) return false;
    return true;
}

void appendString(Bytes& out, const std::string& s) {
    out.push_back(static_cast<uint8_t>(s.size()));
    Append(out, s);
}

// The reading side of the layout over one input; every read says whether the
// field was absent (the input ended before it), whole, or cut short.
class FieldReader {
public:
    FieldReader(const uint8_t* data, size_t size) : r_(data, size) {}

    bool atEnd() const { return r_.remaining() == 0; }

    // A length or count byte: 0 when the input has ended.
    uint8_t byteOrZero() {
        if (atEnd()) return 0;
        return ReadByte(r_).value();
    }

    // A varint: 0 when absent; cut short, longer than maxBytes or past 64
    // bits is a failure.
    Result<uint64_t> varint(const char* field, int maxBytes) {
        if (atEnd()) return uint64_t{0};
        packets::Varint v = packets::decodeVarint(r_, maxBytes);
        if (v.raw.empty() || v.raw.back() >= 0x80)
            return Error::Format("iotpb %s: varint cut short or longer than %d bytes", field, maxBytes);
        if (v.raw.size() == static_cast<size_t>(kVarintBytes) && v.raw.back() > 1)
            return Error::Format("iotpb %s: varint beyond 64 bits", field);
        return v.value;
    }

    // n bytes that a length or count promised.
    Result<Bytes> promised(const char* field, uint64_t n) {
        if (n > r_.remaining())
            return Error::Format("iotpb %s: %d bytes declared, %d left", field, n, r_.remaining());
        Bytes out(static_cast<size_t>(n));
        if (n) (void)ReadFull(r_, out.data(), out.size());
        return out;
    }

    // A big-endian 32-bit word, read in place (floats come in hundreds).
    Result<uint32_t> word(const char* field) {
        uint8_t b[4];
        if (r_.remaining() < 4) return Error::Format("iotpb %s: 4 bytes declared, %d left", field, r_.remaining());
        (void)ReadFull(r_, b, 4);
        return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
    }

    // A string with its length byte, promised by a count: the length byte
    // itself must be there.
    Result<std::string> countedString(const char* field) {
        if (atEnd()) return Error::Format("iotpb %s: length missing", field);
        uint8_t n = byteOrZero();
        auto b = promised(field, n);
        if (!b) return b.error();
        return ToString(b.value());
    }

private:
    BytesReader r_;
};

Status readCommand(FieldReader& in, BaseCmd& c) {
    if (in.atEnd()) return Error("iotpb cmd: command missing");
    auto cid = in.varint("cid", kCidVarintBytes);
    if (!cid) return cid.error();
    c.Cid = static_cast<int32_t>(static_cast<uint32_t>(cid.value()));

    c.IntCount = in.byteOrZero();
    for (int i = 0; i < c.IntCount; ++i) {
        if (in.atEnd()) return Error::Format("iotpb ints: %d declared, %d present", c.IntCount, i);
        auto v = in.varint("int", kVarintBytes);
        if (!v) return v.error();
        c.Ints.push_back(static_cast<int64_t>(v.value()));
    }

    c.StrCount = in.byteOrZero();
    for (int i = 0; i < c.StrCount; ++i) {
        auto s = in.countedString("str");
        if (!s) return s.error();
        c.Strs.push_back(std::move(s.value()));
    }

    auto byteLength = in.varint("byte length", kVarintBytes);
    if (!byteLength) return byteLength.error();
    c.ByteLength = byteLength.value();
    auto bytes = in.promised("bytes", c.ByteLength);
    if (!bytes) return bytes.error();
    c.Bytes = std::move(bytes.value());

    c.Float32Count = in.byteOrZero();
    for (int i = 0; i < c.Float32Count; ++i) {
        auto w = in.word("float");
        if (!w) return w.error();
        uint32_t u = w.value();
        float v;
        std::memcpy(&v, &u, sizeof v);
        c.Floats.push_back(v);
    }
    return Ok();
}

}  // namespace

bool BaseCmd::operator==(const BaseCmd& o) const {
    return Cid == o.Cid && IntCount == o.IntCount && Ints == o.Ints && StrCount == o.StrCount && Strs == o.Strs &&
           ByteLength == o.ByteLength && Bytes == o.Bytes && Float32Count == o.Float32Count &&
           sameFloats(Floats, o.Floats);
}

bool Iotpb::operator==(const Iotpb& o) const {
    return Ver == o.Ver && Ans == o.Ans && RPCType == o.RPCType && DidLength == o.DidLength && Did == o.Did &&
           SdidLength == o.SdidLength && Sdid == o.Sdid && Seq == o.Seq && TimeStamp == o.TimeStamp &&
           CmdCount == o.CmdCount && Cmds == o.Cmds;
}

Status CheckLimits(const Iotpb& p) {
    if (p.Ver > kMaxVer) return Error::Format("iotpb: Ver %d above %d", p.Ver, kMaxVer);
    if (p.Ans > kMaxFlag) return Error::Format("iotpb: Ans %d is not 0 or 1", p.Ans);
    if (p.RPCType > kMaxFlag) return Error::Format("iotpb: RPCType %d is not 0 or 1", p.RPCType);
    if (p.Did.size() > kMaxStringBytes) return Error::Format("iotpb: did of %d bytes, at most 255", p.Did.size());
    if (p.Sdid.size() > kMaxStringBytes) return Error::Format("iotpb: sdid of %d bytes, at most 255", p.Sdid.size());
    if (p.Cmds.size() > kMaxCommands) return Error::Format("iotpb: %d commands, at most 255", p.Cmds.size());
    for (const BaseCmd& c : p.Cmds) {
        if (c.Cid < 0) return Error::Format("iotpb: cid %d is negative", c.Cid);
        if (c.Ints.size() > kMaxListEntries)
            return Error::Format("iotpb: cid %d has %d integers, at most 255", c.Cid, c.Ints.size());
        if (c.Strs.size() > kMaxListEntries)
            return Error::Format("iotpb: cid %d has %d strings, at most 255", c.Cid, c.Strs.size());
        if (c.Floats.size() > kMaxListEntries)
            return Error::Format("iotpb: cid %d has %d floats, at most 255", c.Cid, c.Floats.size());
        for (const std::string& s : c.Strs)
            if (s.size() > kMaxStringBytes)
                return Error::Format("iotpb: cid %d has a string of %d bytes, at most 255", c.Cid, s.size());
    }
    return Ok();
}

Result<Bytes> Iotpb::Pack() {
    if (auto st = CheckLimits(*this); !st) return st.error();
    Bytes out;
    out.push_back(static_cast<uint8_t>(Ver << 2 | Ans << 1 | RPCType));
    DidLength = static_cast<uint8_t>(Did.size());
    appendString(out, Did);
    SdidLength = static_cast<uint8_t>(Sdid.size());
    appendString(out, Sdid);
    packets::AppendVarint(out, Seq);
    packets::AppendVarint(out, TimeStamp);
    CmdCount = static_cast<uint8_t>(Cmds.size());
    out.push_back(CmdCount);
    for (BaseCmd& c : Cmds) {
        packets::AppendVarint(out, static_cast<uint64_t>(static_cast<int64_t>(c.Cid)));
        c.IntCount = static_cast<uint8_t>(c.Ints.size());
        out.push_back(c.IntCount);
        for (int64_t v : c.Ints) packets::AppendVarint(out, static_cast<uint64_t>(v));
        c.StrCount = static_cast<uint8_t>(c.Strs.size());
        out.push_back(c.StrCount);
        for (const std::string& s : c.Strs) appendString(out, s);
        c.ByteLength = c.Bytes.size();
        packets::AppendVarint(out, c.ByteLength);
        Append(out, c.Bytes);
        c.Float32Count = static_cast<uint8_t>(c.Floats.size());
        out.push_back(c.Float32Count);
        for (float f : c.Floats) {
            uint32_t u = floatBits(f);
            for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(u >> shift));
        }
    }
    return out;
}

Status Iotpb::Unpack(const uint8_t* data, size_t size) {
    if (size == 0) return Error::Eof();
    FieldReader in(data, size);
    Iotpb p;
    uint8_t head = in.byteOrZero();
    p.RPCType = head & 1;
    p.Ans = head >> 1 & 1;
    p.Ver = head >> 2 & 0x0F;

    p.DidLength = in.byteOrZero();
    auto did = in.promised("did", p.DidLength);
    if (!did) return did.error();
    p.Did = ToString(did.value());
    p.SdidLength = in.byteOrZero();
    auto sdid = in.promised("sdid", p.SdidLength);
    if (!sdid) return sdid.error();
    p.Sdid = ToString(sdid.value());

    auto seq = in.varint("seq", kVarintBytes);
    if (!seq) return seq.error();
    p.Seq = seq.value();
    auto ts = in.varint("time stamp", kVarintBytes);
    if (!ts) return ts.error();
    p.TimeStamp = ts.value();

    p.CmdCount = in.byteOrZero();
    p.Cmds.reserve(p.CmdCount);
    for (int i = 0; i < p.CmdCount; ++i) {
        BaseCmd c;
        if (auto st = readCommand(in, c); !st) return st.error();
        p.Cmds.push_back(std::move(c));
    }
    *this = std::move(p);
    return Ok();
}

std::string Iotpb::String() const {
    return Sprintf("ans: %d, type: %d, did: %s, sdid: %s, seq: %d, tt: %d", Ans, RPCType, Did, Sdid, Seq, TimeStamp);
}

}  // namespace pellwin::qorviotpb
