#include "ostrel/kcp/wire.h"

namespace ostrel::kcp {

unsigned char* encode_header(unsigned char* p, const SegmentHeader& h) {
    put_u32le(p, h.conv);
    p[4] = h.cmd;
    p[5] = h.frg;
    p[6] = static_cast<unsigned char>(h.wnd);
    p[7] = static_cast<unsigned char>(h.wnd >> 8);
    put_u32le(p + 8, h.ts);
    put_u32le(p + 12, h.sn);
    put_u32le(p + 16, h.una);
    put_u32le(p + 20, h.len);
    return p + kOverhead;
}

const unsigned char* decode_header(const unsigned char* p, SegmentHeader& h) {
    h.conv = get_u32le(p);
    h.cmd = p[4];
    h.frg = p[5];
    h.wnd = static_cast<uint16_t>(p[6] | (p[7] << 8));
    h.ts = get_u32le(p + 8);
    h.sn = get_u32le(p + 12);
    h.una = get_u32le(p + 16);
    h.len = get_u32le(p + 20);
    return p + kOverhead;
}

}  // namespace ostrel::kcp
