// Random 64-bit spans, positions, masks and dates through the playback
// page's arithmetic: a drawn bar lies inside 0..86399 with its start not
// after its end, a cursor inside 0..86399, and the month mask keeps only
// reported days, none after today in the current month.
#include <cstddef>
#include <cstdint>

#include <QDate>

#include "vodfuzzinput.h"
#include "ui/frmvod/vodtimeline.h"

namespace {

// Mostly plausible dates, sometimes invalid ones.
QDate dateOf(qint64 v)
{
    const quint64 u = quint64(v);
    return QDate(int(u % 10000), int((u >> 16) % 13), int((u >> 24) % 32));
}

}  // namespace

using vodfuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A zone with 23- and 25-hour days, so folds and gaps are met.
    vodfuzz::fixZone("America/New_York");

    vodfuzz::Reader in{data, size};
    const qint64 a = in.next();
    const qint64 b = in.next();
    const QDate day = dateOf(in.next());
    // Spans near the day as well as anywhere.
    const qint64 base = day.isValid() ? QDateTime(day, QTime(0, 0)).toSecsSinceEpoch() : 0;
    const qint64 nearBegin = base + a % 259200;
    const qint64 nearEnd = nearBegin + (b % 259200 < 0 ? -(b % 259200) : b % 259200);
    for (const auto &span : {std::pair<qint64, qint64>{a, b}, {nearBegin, nearEnd}}) {
        const VodTimeline::Bar bar = VodTimeline::barOf(span.first, span.second, day);
        if (bar.drawn) {
            check(bar.start >= 0 && bar.end <= VodTimeline::LastSecondOfDay && bar.start <= bar.end);
            check(span.first <= span.second);
        }
    }

    const int cursor = VodTimeline::cursorOf(a);
    check(cursor >= 0 && cursor <= VodTimeline::LastSecondOfDay);

    const quint32 days = quint32(quint64(b));
    const QDate today = dateOf(in.next());
    const qint64 ym = in.next();
    const int year = today.isValid() && (ym & 1) ? today.year() : int((quint64(ym) >> 1) % 10000);
    const int month = today.isValid() && (ym & 1) ? today.month() : int((quint64(ym) >> 20) % 13);
    const quint32 shown = VodTimeline::visibleDays(days, year, month, today);
    check((shown & ~days) == 0);
    if (today.isValid() && year == today.year() && month == today.month()) {
        check((quint64(shown) >> today.day()) == 0);
        check((shown & (1u << (today.day() - 1))) == (days & (1u << (today.day() - 1))));
    } else {
        check(shown == days);
    }
    return 0;
}
