// The day query's span merge over arbitrary fragment lists (pairs of signed
// 32-bit seconds): nothing crashes, the answer is in order with gaps between
// its spans, never longer than the input, and every well-formed fragment
// lies inside one answered span.

#include <QList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ipc/vodfragmentmerge.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QList<VodDaySpan> spans;
    for (size_t at = 0; at + 8 <= size; at += 8) {
        int32_t begin = 0;
        int32_t end = 0;
        std::memcpy(&begin, data + at, 4);
        std::memcpy(&end, data + at + 4, 4);
        spans.append(VodDaySpan{begin, end});
    }
    QList<VodFragment> fragments;
    for (const VodDaySpan &s : spans) {
        fragments.append(vodFragmentFromSpan(s));
    }
    const QList<VodFragment> merged = mergeVodFragments(fragments);
    if (merged.size() > fragments.size()) {
        std::abort();
    }
    QList<VodDaySpan> out;
    for (const VodFragment &f : merged) {
        out.append(vodSpanFromFragment(f));
    }
    for (int i = 1; i < out.size(); ++i) {
        if (out[i].begin <= out[i - 1].end || out[i].begin < out[i - 1].begin) {
            std::abort();
        }
    }
    for (const VodDaySpan &s : spans) {
        if (s.begin > s.end) {
            continue;
        }
        bool inside = false;
        for (const VodDaySpan &o : out) {
            inside = inside || (o.begin <= s.begin && s.end <= o.end);
        }
        if (!inside) {
            std::abort();
        }
    }
    return 0;
}
