#include "vodfragmentmerge.h"

#include <algorithm>
#include <vector>

QList<VodFragment> mergeVodFragments(const QList<VodFragment> &fragments)
{
    std::vector<VodDaySpan> spans;
    spans.reserve(size_t(fragments.size()));
    for (const VodFragment &fragment : fragments) {
        spans.push_back(vodSpanFromFragment(fragment));
    }
    // Stable, so spans with one begin keep the camera's order.
    std::stable_sort(spans.begin(), spans.end(),
                     [](const VodDaySpan &a, const VodDaySpan &b) { return a.begin < b.begin; });

    QList<VodFragment> merged;
    if (spans.empty()) {
        return merged;
    }
    VodDaySpan current = spans.front();
    for (size_t i = 1; i < spans.size(); ++i) {
        const VodDaySpan &next = spans[i];
        if (next.begin <= current.end) {
            current.begin = std::min(current.begin, next.begin);
            current.end = std::max(current.end, next.end);
        } else {
            merged.append(vodFragmentFromSpan(current));
            current = next;
        }
    }
    merged.append(vodFragmentFromSpan(current));
    return merged;
}
