#include "vodpieces.h"

#include <QDateTime>
#include <QTime>

#include <algorithm>

namespace VodPieces {

namespace {

// 0001-01-01 and 9999-12-31 23:59:59 UTC: the calendar the client shows.
constexpr qint64 kFirstSecond = -62135596800LL;
constexpr qint64 kLastSecond = 253402300799LL;

}  // namespace

int secondsOfDay(qint64 secs)
{
    if (secs < kFirstSecond || secs > kLastSecond) {
        return -1;
    }
    const QTime time = QDateTime::fromSecsSinceEpoch(secs, Qt::LocalTime).time();
    return time.isValid() ? time.msecsSinceStartOfDay() / 1000 : -1;
}

QVector<Piece> build(qint64 windowBegin, qint64 windowEnd, const QVector<Span> &fragments)
{
    QVector<Piece> pieces;
    qint64 total = 0;
    for (const Span &f : fragments) {
        if (!(windowBegin < f.end && f.begin < windowEnd)) {
            continue;
        }
        const int begin = secondsOfDay(std::max(windowBegin, f.begin));
        const int end = secondsOfDay(std::min(windowEnd, f.end));
        if (begin < 0 || end <= begin) {
            continue;
        }
        pieces.append({begin, end, 0.0});
        total += end - begin;
    }
    if (total <= 0) {
        return {};
    }
    for (Piece &p : pieces) {
        p.share = double(p.end - p.begin) / double(total);
    }
    return pieces;
}

int progressAt(qint64 msecs, const QDate &day, const QVector<Piece> &pieces)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
    if (!at.isValid() || at.date() != day) {
        return -1;
    }
    const int s = at.time().isValid() ? at.time().msecsSinceStartOfDay() / 1000 : 0;
    double sum = 0.0;
    for (const Piece &p : pieces) {
        if (s < p.begin) {
            break;
        }
        if (s <= p.end) {
            sum += double(s - p.begin) / double(p.end - p.begin) * p.share;
            break;
        }
        sum += p.share;
    }
    // Thousands of shares add up a little short of their exact sum; the
    // nudge keeps a whole percentage from dropping one below.
    return std::clamp(int(sum * 100.0 + 1e-7), 0, 100);
}

}  // namespace VodPieces
