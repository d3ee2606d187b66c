#ifndef VODPIECES_H
#define VODPIECES_H

// The arithmetic of a record download's progress: the recorded fragments
// clipped to the chosen window (pieces in seconds of the local day, each
// with its share of the recorded time) and the progress a frame position
// stands for. No Qt objects, no clock: the download panel and its fuzz
// target feed it.

#include <QDate>
#include <QVector>
#include <QtGlobal>

namespace VodPieces {

// A recorded fragment, in seconds since the epoch.
struct Span {
    qint64 begin = 0;
    qint64 end = 0;
};

// A fragment inside the window, in seconds of the local day (0..86399), and
// its part of the whole recorded time (the shares add up to 1).
struct Piece {
    int begin = 0;
    int end = 0;
    double share = 0.0;
};

// Local seconds of the day of a time in seconds since the epoch; -1 for a
// time no calendar of ours can show.
int secondsOfDay(qint64 secs);

// The fragments overlapping [windowBegin, windowEnd], in their order,
// clipped to it. A piece whose end is not after its begin once taken as
// seconds of the day (an empty overlap, or a daylight-saving day folding
// local time back) is left out; when nothing is left, the list is empty.
QVector<Piece> build(qint64 windowBegin, qint64 windowEnd, const QVector<Span> &fragments);

// The progress (0..100) a frame position (milliseconds since the epoch, read
// as UTC) stands for: the shares of the pieces before it and the passed part
// of the piece it is in. -1 when the position's UTC date is not `day`: the
// progress stays as it was.
int progressAt(qint64 msecs, const QDate &day, const QVector<Piece> &pieces);

}  // namespace VodPieces

#endif  // VODPIECES_H
