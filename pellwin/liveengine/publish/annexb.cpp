/*
 * Finds the NAL units in one access unit, by start codes or by length prefixes, and returns them
 * as views. Both splitters leave out empty units, so a caller can read the first byte of a
 * returned unit without checking its size. The views last as long as the input buffer does.
 */
#include "liveengine/publish/annexb.h"

namespace pellwin::liveengine::publish {
namespace {

// The index of the next 00 00 01 at or after `from`, or n.
size_t nextStartCode(const uint8_t* p, size_t n, size_t from) {
    size_t i = from;
    while (i + 2 < n) {
        // A third byte above 1 cannot belong to a start code beginning at i, i + 1 or i + 2, so
        // all three positions are skipped at once.
        if (p[i + 2] > 1) {
            i += 3;
        } else if (p[i + 2] == 1 && p[i + 1] == 0 && p[i] == 0) {
            return i;
        } else {
            ++i;
        }
    }
    return n;
}

}  // namespace

Result<std::vector<NalUnit>> SplitAnnexB(const uint8_t* data, size_t n) {
    size_t sc = nextStartCode(data, n, 0);
    if (sc == n) return Error("annex b: no start code");
    for (size_t i = 0; i < sc; ++i)
        if (data[i] != 0) return Error("annex b: bytes before the first start code");
    std::vector<NalUnit> out;
    size_t start = sc + 3;
    // start equals n when the data ends in a start code; the unit is then empty and is skipped.
    while (start <= n) {
        size_t next = nextStartCode(data, n, start);
        size_t end = next;
        // Zeros before the next code are cut from the unit. In 00 00 01 65 AA 00 00 00 01 the next
        // code is found at 6, end moves back to 5, and the unit is 65 AA.
        if (next < n)
            while (end > start && data[end - 1] == 0) --end;
        if (end > start) out.push_back(NalUnit{data + start, end - start});
        if (next >= n) break;
        start = next + 3;
    }
    if (out.empty()) return Error("annex b: no NAL unit");
    return out;
}

Result<std::vector<NalUnit>> SplitLengthPrefixed(const uint8_t* data, size_t n) {
    std::vector<NalUnit> out;
    size_t pos = 0;
    while (pos < n) {
        if (n - pos < 4) return Error("length-prefixed: a length cut short");
        size_t len = size_t{data[pos]} << 24 | size_t{data[pos + 1]} << 16 | size_t{data[pos + 2]} << 8 | data[pos + 3];
        pos += 4;
        // Compared with what is left instead of adding to pos, so a huge length cannot wrap the
        // sum.
        if (len > n - pos) return Error("length-prefixed: a unit past the end");
        if (len > 0) out.push_back(NalUnit{data + pos, len});
        pos += len;
    }
    if (out.empty()) return Error("length-prefixed: no NAL unit");
    return out;
}

}  // namespace pellwin::liveengine::publish
