// The schedule row's arithmetic under any width, stored list and mouse
// script: every span it makes lies in 0..1440 with begin < end, stored
// spans it never touched come back as they were, and pixels and minutes
// stay inside the band.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ui/frmrecordschedule/timeschedulecore.h"

namespace {

// Decodes the input as a byte stream. Reads past the end give 0, so a truncated script still
// decodes, and the main loop ends because each pass takes at least one byte.
struct Reader {
    const uint8_t *data;
    size_t size;
    size_t at = 0;

    bool more() const { return at < size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    int32_t word()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            value = (value << 8) | byte();
        }
        int32_t out;
        // Copies the bits, so four 0xFF bytes become -1 and negative times are reached without a
        // narrowing conversion.
        std::memcpy(&out, &value, sizeof out);
        return out;
    }
};

void check(bool ok)
{
    // abort() also works in builds where assert() is compiled out, and the fuzzer records it as a
    // crash.
    if (!ok) {
        std::abort();
    }
}

bool valid(const ScheduleSpan &span)
{
    return span.Begin >= 0 && span.End <= timeschedule::kDayMinutes && span.Begin < span.End;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Reader in{data, size};
    const int width = int(in.byte()) * 8 + in.byte() % 8;  // 0..2047
    const timeschedule::Geometry geometry(width);
    if (geometry.hasBand()) {
        for (int x = geometry.left(); x <= geometry.right(); ++x) {
            const int m = geometry.minuteAt(x);
            check(m >= 0 && m <= timeschedule::kDayMinutes);
            // Minute 1440 belongs to the last column alone; every column before it must give an
            // earlier minute.
            check(m < timeschedule::kDayMinutes || x == geometry.right());
        }
    }

    timeschedule::Drag drag;
    QList<ScheduleSpan> stored;
    const int count = in.byte() % 16;
    for (int i = 0; i < count; ++i) {
        // Half of them sensible, half any integers.
        ScheduleSpan span;
        if (in.byte() & 1) {
            span = ScheduleSpan{in.word(), in.word()};
        } else {
            // Bytes 80 and 40 give 480 to 600. Large bytes can still pass 1440, and a zero second
            // byte gives an empty span.
            span.Begin = int(in.byte()) * 6;
            span.End = span.Begin + in.byte() * 3;
        }
        // This copy is never edited, so a span that fails valid() is accepted later only if it
        // equals a loaded one.
        stored.append(span);
        drag.spans.append(span);
    }

    while (in.more()) {
        const uint8_t op = in.byte();
        // Ranges from -16 to 2031, so presses and moves also land outside the row.
        const int x = int(in.byte()) * 8 + in.byte() % 8 - 16;
        switch (op % 4) {
        case 0:
            drag.press(geometry, x);
            break;
        case 1:
            drag.move(geometry, x);
            break;
        case 2:
            drag.release();
            break;
        default: {
            // The remainder keeps its sign, so times run from -1999 to 1999 and may be reversed.
            // The merge can also come in the middle of a drag.
            const ScheduleSpan edited{int(in.word() % 2000), int(in.word() % 2000)};
            timeschedule::mergeSpan(drag.spans, edited);
            break;
        }
        }
        if (drag.mode() != timeschedule::Drag::Idle) {
            const ScheduleSpan &held = drag.held();
            check(held.Begin >= 0 && held.End <= timeschedule::kDayMinutes);
            // std::max keeps the limit at left() for rows so narrow that right() falls below it.
            check(geometry.xOf(held.Begin) >= geometry.left() && geometry.xOf(held.End) <= std::max(geometry.left(), geometry.right()));
        }
        for (const ScheduleSpan &span : drag.spans) {
            check(valid(span) || stored.contains(span));
            check(geometry.xOf(span.Begin) >= geometry.left());
            check(geometry.xOf(span.End) <= std::max(geometry.left(), geometry.right()));
            check(!timeschedule::spanText(span).isEmpty());
        }
    }
    // Ends a drag that the script left open, so its result is checked too.
    drag.release();
    for (const ScheduleSpan &span : drag.spans) {
        check(valid(span) || stored.contains(span));
    }
    return 0;
}
