#include "common/global/wsmsg.h"

#include <type_traits>

#include "logs/jsonescape.h"

namespace pellwin::global {
namespace {

constexpr size_t kMaxHeader = 10;
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void appendBase64(std::string& out, const Bytes& in) {
    const size_t full = in.size() / 3 * 3;
    size_t pos = out.size();
    out.resize(pos + (in.size() + 2) / 3 * 4);
    char* o = &out[pos];
    for (size_t i = 0; i < full; i += 3) {
        const uint32_t v = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | in[i + 2];
        *o++ = kAlphabet[(v >> 18) & 63];
        *o++ = kAlphabet[(v >> 12) & 63];
        *o++ = kAlphabet[(v >> 6) & 63];
        *o++ = kAlphabet[v & 63];
    }
    const size_t rest = in.size() - full;
    if (rest == 0) return;
    uint32_t v = uint32_t(in[full]) << 16;
    if (rest == 2) v |= uint32_t(in[full + 1]) << 8;
    *o++ = kAlphabet[(v >> 18) & 63];
    *o++ = kAlphabet[(v >> 12) & 63];
    *o++ = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    *o++ = '=';
}

void appendText(std::string& out, const std::string& s) {
    out += '"';
    logs::AppendJsonEscaped(out, s, logs::kApiEscapes);
    out += '"';
}

void appendBytes(std::string& out, const Bytes* b) {
    if (!b) {
        out += "null";
        return;
    }
    out += '"';
    appendBase64(out, *b);
    out += '"';
}

void appendField(std::string& out, bool& first, const char* key) {
    if (!first) out += ',';
    first = false;
    out += '"';
    out += key;
    out += "\":";
}

void appendValue(std::string& out, const WsValue& v) {
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>) out += "null";
            else if constexpr (std::is_same_v<T, std::string>) appendText(out, x);
            else if constexpr (std::is_same_v<T, bool>) out += x ? "true" : "false";
            else if constexpr (std::is_same_v<T, int64_t> || std::is_same_v<T, uint64_t>) out += std::to_string(x);
            else if constexpr (std::is_same_v<T, ByteRef>) appendBytes(out, x.bytes);
            else if constexpr (std::is_same_v<T, PacketRef>) {
                if (x.pkt) AppendCallAVPacketJson(out, *x.pkt);
                else out += "null";
            } else out += x.text.empty() ? std::string("null") : x.text;
        },
        v);
}

}  // namespace

void AppendCallAVPacketJson(std::string& out, const uauser::CallAVPacket& p) {
    bool first = true;
    out += '{';
    auto num = [&](const char* k, auto v) {
        appendField(out, first, k);
        out += std::to_string(v);
    };
    appendField(out, first, "did");
    appendText(out, p.Did);
    num("av_iframe", p.AVIFrame);
    num("av_format", p.AVFormat);
    num("av_channel", p.AVChannel);
    num("av_seq", p.AVSeq);
    num("timestamp", p.Timestamp);
    num("source", p.Source);
    num("file_id", p.FileID);
    appendField(out, first, "payload");
    appendBytes(out, &p.Payload);
    appendField(out, first, "ext_data");
    appendBytes(out, &p.ExtData);
    appendField(out, first, "ext_json");
    appendText(out, p.ExtJSON);
    appendField(out, first, "userid");
    appendText(out, p.Userid);
    out += '}';
}

void AppendWsMsgJson(std::string& out, const WsMsg& msg) {
    out += '{';
    bool first = true;
    for (const auto& [k, v] : msg) {
        if (!first) out += ',';
        first = false;
        appendText(out, k);
        out += ':';
        appendValue(out, v);
    }
    out += '}';
}

size_t WsHeaderSize(size_t n) { return n < 126 ? 2 : n <= 0xffff ? 4 : kMaxHeader; }

WsFramePtr EncodeWsFrame(const WsMsg& msg) {
    // The JSON goes in behind room for the longest header and the header is
    // written right in front of it, so the payload is copied only once.
    auto frame = std::make_shared<WsFrame>();
    std::string& b = frame->buf;
    b.assign(kMaxHeader, '\0');
    AppendWsMsgJson(b, msg);
    const size_t n = b.size() - kMaxHeader;
    const size_t h = WsHeaderSize(n);
    frame->start = kMaxHeader - h;
    char* p = &b[frame->start];
    p[0] = char(0x82);  // final, binary
    if (h == 2) {
        p[1] = char(n);
    } else if (h == 4) {
        p[1] = char(126);
        p[2] = char(n >> 8);
        p[3] = char(n);
    } else {
        p[1] = char(127);
        for (int i = 0; i < 8; ++i) p[2 + i] = char(uint64_t(n) >> (56 - 8 * i));
    }
    return frame;
}

}  // namespace pellwin::global
