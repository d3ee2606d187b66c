// Random fragments, windows and positions through the download arithmetic:
// pieces always lie inside the window's day and in order of their own ends,
// their shares add up to 1, and a progress is 0 to 100 or "unchanged".
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QDateTime>

#include "vodfuzzinput.h"
#include "ui/frmvod/vodpieces.h"

using vodfuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Local time is UTC here, so a window within one day maps onto its
    // seconds of the day without a fold.
    vodfuzz::fixZone("UTC");

    vodfuzz::Reader in{data, size};
    const uint8_t mode = in.byte();
    // Half the inputs use a real day with fragments near it, the rest raw values.
    const qint64 dayStart = 1709942400LL + qint64(in.byte()) * 86400;
    qint64 begin = in.next();
    qint64 end = in.next();
    if (mode & 1) {
        begin = dayStart + std::llabs(begin % 86400);
        end = dayStart + std::llabs(end % 86400);
    }
    QVector<VodPieces::Span> fragments;
    const int count = in.byte();
    for (int i = 0; i < count && in.size > 0; ++i) {
        qint64 b = in.next();
        qint64 e = in.next();
        if (mode & 2) {
            b = dayStart + b % 100000;
            e = dayStart + e % 100000;
        }
        fragments.append({b, e});
    }
    const QVector<VodPieces::Piece> pieces = VodPieces::build(begin, end, fragments);
    double shares = 0;
    const int lowest = VodPieces::secondsOfDay(begin);
    const int highest = VodPieces::secondsOfDay(end);
    // Both inside the calendar first, so the difference cannot overflow.
    const bool oneDay = lowest >= 0 && highest >= lowest && begin <= end && end - begin < 86400;
    for (const VodPieces::Piece &p : pieces) {
        check(p.begin >= 0 && p.begin < p.end && p.end <= 86399);
        check(p.share > 0 && p.share <= 1.0 + 1e-9);
        if (oneDay) {
            check(p.begin >= lowest && p.end <= highest);
        }
        shares += p.share;
    }
    check(pieces.isEmpty() || std::fabs(shares - 1.0) < 1e-6);

    const QDate day = QDateTime::fromSecsSinceEpoch(dayStart, Qt::UTC).date();
    for (int i = 0; i < 4; ++i) {
        qint64 position = in.next();
        if (mode & 4) {
            position = dayStart * 1000 + position % 90000000;
        }
        const int progress = VodPieces::progressAt(position, day, pieces);
        check(progress == -1 || (progress >= 0 && progress <= 100));
    }
    return 0;
}
