// Spans of a day query and the facade's fragments.
#include "core_base/devicerecords.h"

namespace {

int64_t secondsOf(const QDateTime& time) { return time.isValid() ? time.toSecsSinceEpoch() : 0; }

}  // namespace

VodFragment vodFragmentFromSpan(const VodDaySpan& span) {
    // Local time, as the camera's texts were read and as the timeline shows them.
    return VodFragment{QDateTime::fromSecsSinceEpoch(span.begin, Qt::LocalTime),
                       QDateTime::fromSecsSinceEpoch(span.end, Qt::LocalTime)};
}

VodDaySpan vodSpanFromFragment(const VodFragment& fragment) {
    return VodDaySpan{secondsOf(fragment.begin), secondsOf(fragment.end)};
}
