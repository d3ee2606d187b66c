// The download panel's arithmetic, run once with TZ=UTC and once with
// TZ=America/New_York: shares of the recorded pieces, progress from a
// position, pieces on the day the clocks go back, and the windows the panel
// refuses with its warning.
#include <QApplication>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

#include "support/boxanswerer.h"
#include "testgui/helpertest.h"
#include "testsupport/wait_qt.h"
#include "ui/frmvod/vodpieces.h"
#include "vodcell_testing.h"

namespace {

using ostrel_test::BoxAnswerer;
using VodPieces::Piece;
using VodPieces::Span;

// New York's clocks go back an hour at 02:00 that night.
const QDate kDay(2024, 11, 3);

// Goes through the process's time zone, so the epoch value differs between the two runs while the
// wall-clock time stays the same. Keep to times outside 01:00 to 02:00 on kDay, an hour that New
// York has twice that night.
qint64 localSecs(const QTime &time, const QDate &date = kDay)
{
    return QDateTime(date, time, Qt::LocalTime).toSecsSinceEpoch();
}

// A frame position whose UTC fields read `time` of `date`, as the camera
// stamps its local time.
qint64 stampAt(const QTime &time, const QDate &date = kDay)
{
    return QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
}

// 600 and 1800 recorded seconds, 2400 in all. The values are computed before main, so TZ has to be
// set in the environment before the program starts, and kDay has to stay defined above.
const QVector<Span> kTwoFragments = {{localSecs(QTime(10, 0)), localSecs(QTime(10, 10))},
                                     {localSecs(QTime(12, 0)), localSecs(QTime(12, 30))}};

TEST(VodPiecesShares, TwoFragmentsOfTheWholeDayShareByRecordedTime)
{
    const QVector<Piece> pieces = VodPieces::build(localSecs(QTime(0, 0)), localSecs(QTime(23, 59, 59)), kTwoFragments);
    ASSERT_EQ(pieces.size(), 2);
    // Seconds of the local day as the clock shows them: 10 * 3600 = 36000. In New York eleven real
    // hours lie between midnight and 10:00 on this day, yet the number must not become 39600.
    EXPECT_EQ(pieces[0].begin, 36000);
    EXPECT_EQ(pieces[0].end, 36600);
    EXPECT_EQ(pieces[1].begin, 43200);
    EXPECT_EQ(pieces[1].end, 45000);
    // 600 / 2400 and 1800 / 2400; the unrecorded time between the fragments carries no weight.
    EXPECT_DOUBLE_EQ(pieces[0].share, 0.25);
    EXPECT_DOUBLE_EQ(pieces[1].share, 0.75);
}

TEST(VodPiecesShares, PositionsGiveTheProgressOfThePiecesBeforeThem)
{
    const QVector<Piece> pieces = VodPieces::build(localSecs(QTime(0, 0)), localSecs(QTime(23, 59, 59)), kTwoFragments);
    struct Row {
        const char *name;
        qint64 position;
        int progress;
    };
    // Halfway through the first piece is half of 25, and 12.5 is reported as 12; halfway through
    // the second is 25 + 37.5, reported as 62. In the gap the value stays at 25. A position on
    // another day, or at either limit of qint64, gives -1 rather than 0 or 100.
    const Row rows[] = {
        {"before the first", stampAt(QTime(9, 0)), 0},
        {"start of the first", stampAt(QTime(10, 0)), 0},
        {"halfway through the first", stampAt(QTime(10, 5)), 12},
        {"between the two", stampAt(QTime(11, 0)), 25},
        {"halfway through the second", stampAt(QTime(12, 15)), 62},
        {"end of the second", stampAt(QTime(12, 30)), 100},
        {"after both", stampAt(QTime(20, 0)), 100},
        {"after midnight", stampAt(QTime(0, 0, 30), kDay.addDays(1)), -1},
        {"the day before", stampAt(QTime(12, 15), kDay.addDays(-1)), -1},
        {"far off", std::numeric_limits<qint64>::max(), -1},
        {"far back", std::numeric_limits<qint64>::min(), -1},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(VodPieces::progressAt(row.position, kDay, pieces), row.progress) << row.name;
    }
}

TEST(VodPiecesShares, FragmentsAreClippedToTheWindowAndEmptyOnesLeftOut)
{
    struct Row {
        const char *name;
        QTime from;
        QTime to;
        QVector<Span> fragments;
        std::vector<std::pair<int, int>> pieces;
    };
    const qint64 ten = localSecs(QTime(10, 0));
    // Clipping moves 10:00 to 10:05 (36300) and 12:30 to 12:10 (43800). A window that starts just
    // where a fragment ends leaves nothing of it, so no piece of zero length appears. Overlapping
    // fragments are not merged: both keep their full 600 seconds.
    const std::vector<Row> rows = {
        {"clipped at both ends", QTime(10, 5), QTime(12, 10), kTwoFragments, {{36300, 36600}, {43200, 43800}}},
        {"outside the window", QTime(13, 0), QTime(14, 0), kTwoFragments, {}},
        {"end before begin", QTime(0, 0), QTime(23, 0), {{ten + 60, ten}}, {}},
        {"end at begin", QTime(0, 0), QTime(23, 0), {{ten, ten}}, {}},
        {"touching the window's begin", QTime(10, 10), QTime(11, 0), kTwoFragments, {}},
        {"on the day before", QTime(0, 0), QTime(23, 0), {{ten - 86400, ten - 86400 + 600}}, {}},
        {"overlapping, kept in order", QTime(0, 0), QTime(23, 0), {{ten, ten + 600}, {ten + 300, ten + 900}},
         {{36000, 36600}, {36300, 36900}}},
    };
    for (const Row &row : rows) {
        const QVector<Piece> got = VodPieces::build(localSecs(row.from), localSecs(row.to), row.fragments);
        // Reduced to pairs of begin and end for the comparison; the shares are checked only by
        // their sum.
        std::vector<std::pair<int, int>> spans;
        double shares = 0;
        for (const Piece &p : got) {
            spans.emplace_back(p.begin, p.end);
            shares += p.share;
        }
        EXPECT_EQ(spans, row.pieces) << row.name;
        // Without pieces the sum is 0, so it is checked only when there are some.
        if (!got.isEmpty()) {
            EXPECT_NEAR(shares, 1.0, 1e-9) << row.name;
        }
    }
}

TEST(VodPiecesShares, ThousandsOfFragmentsShareEvenly)
{
    QVector<Span> fragments;
    const qint64 ten = localSecs(QTime(10, 0));
    for (int i = 0; i < 5000; ++i) {
        // One recorded second, then one second without recording: 10:00:00 to 10:00:01, 10:00:02
        // to 10:00:03 and so on, 10000 seconds from end to end.
        fragments.append({ten + 2 * i, ten + 2 * i + 1});
    }
    const QVector<Piece> pieces = VodPieces::build(localSecs(QTime(0, 0)), localSecs(QTime(23, 59, 59)), fragments);
    ASSERT_EQ(pieces.size(), 5000);
    EXPECT_DOUBLE_EQ(pieces.front().share, 1.0 / 5000);
    EXPECT_EQ(pieces.back().begin, 36000 + 2 * 4999);
    // Halfway through the pieces' seconds: half of them lie before it.
    EXPECT_EQ(VodPieces::progressAt(stampAt(QTime(10, 0).addSecs(5000)), kDay, pieces), 50);
}

// 05:50 to 06:10 UTC is 20 minutes of recording; in New York it runs from
// 01:50 before the clocks go back to 01:10 after, so its local time of day
// runs backwards and the piece is left out.
TEST(VodPiecesShares, APieceWhoseLocalTimeFoldsBackIsLeftOut)
{
    const qint64 midnight = localSecs(QTime(0, 0));
    const qint64 late = localSecs(QTime(23, 0));
    // In New York this runs from second 6600 of the day to second 4200, so the end comes before
    // the begin.
    const qint64 begin = QDateTime(kDay, QTime(5, 50), Qt::UTC).toSecsSinceEpoch();
    const QVector<Piece> folded = VodPieces::build(midnight, late, {{begin, begin + 20 * 60}});
    const char *tz = std::getenv("TZ");
    const QByteArray zone = tz ? QByteArray(tz) : QByteArray();
    if (zone == "America/New_York") {
        // Offsets of -4 and -5 hours. Without zone data the name alone could leave local time at
        // UTC, and the fold tested here would not occur.
        ASSERT_NE(QDateTime(kDay, QTime(0, 30)).offsetFromUtc(), QDateTime(kDay, QTime(23, 30)).offsetFromUtc())
            << "the clocks change on this day";
        EXPECT_TRUE(folded.isEmpty());
        // The dropped fragment must not count towards the total either: the one piece that stays
        // gets the whole share of 1.0, not 600 / 1800.
        const QVector<Piece> kept = VodPieces::build(midnight, late, {{begin, begin + 20 * 60}, kTwoFragments[0]});
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(kept[0].begin, 36000);
        EXPECT_DOUBLE_EQ(kept[0].share, 1.0);
    } else if (zone == "UTC") {
        ASSERT_EQ(folded.size(), 1);
        // UTC has no fold, so the same fragment stays whole, starting at second 21000.
        EXPECT_EQ(folded[0].begin, 5 * 3600 + 50 * 60);
        EXPECT_EQ(folded[0].end - folded[0].begin, 1200);
    } else {
        GTEST_SKIP() << "runs under TZ=UTC and TZ=America/New_York";
    }
}

// Windows the panel refuses: the warning, and no download thread started.
TEST(VodPiecesPanel, InvalidWindowsWarnAndStartNothing)
{
    meltra_test::VodRig rig;
    const qint64 ten = localSecs(QTime(10, 0));
    // Takes epoch seconds and yields local date-times, the form in which the panel is given its
    // fragments.
    auto fragment = [](qint64 b, qint64 e) {
        return VodFragment{QDateTime::fromSecsSinceEpoch(b), QDateTime::fromSecsSinceEpoch(e)};
    };
    struct Row {
        const char *name;
        QTime from;
        QTime to;
        QList<VodFragment> fragments;
    };
    // The first two rows pair a good recording with a bad window, the others a good window with
    // nothing usable inside it. All of them must end in the same warning.
    const std::vector<Row> rows = {
        {"begin after end", QTime(12, 0), QTime(10, 0), {fragment(ten, ten + 600)}},
        {"begin at end", QTime(10, 0), QTime(10, 0), {fragment(ten, ten + 600)}},
        {"no fragment in the window", QTime(13, 0), QTime(14, 0), {fragment(ten, ten + 600)}},
        {"no fragments", QTime(0, 0), QTime(23, 59, 59), {}},
        {"only ends not after begins", QTime(0, 0), QTime(23, 59, 59), {fragment(ten + 60, ten), fragment(ten, ten)}},
    };
    for (const Row &row : rows) {
        // A new panel for each row, so that no button or thread state carries over from the
        // refusal before.
        vodcell_test::OpenPanel panel;
        panel.setVodDownloadPara(rig.facade, kDay, row.fragments);
        panel.timeEditBegin->setTime(row.from);
        panel.timeEditEnd->setTime(row.to);
        // Has to exist before the click, which does not return until the warning has been
        // answered.
        BoxAnswerer answerer([](const ostrel_test::Box &) { return int(QMessageBox::Yes); });
        panel.btnStartDownload->click();
        // Stops the test here when no box came, since `boxes[0]` is read next.
        ASSERT_EQ(answerer.boxes.size(), 1u) << row.name;
        EXPECT_EQ(answerer.boxes[0].title, QStringLiteral("Alert")) << row.name;
        EXPECT_EQ(answerer.boxes[0].text, QStringLiteral("Please enter the valid time!")) << row.name;
        EXPECT_FALSE(panel.downloadThread->isRunning()) << row.name;
        EXPECT_TRUE(panel.btnStartDownload->isEnabled()) << row.name;
    }
    // The rig is shared by all rows, so this one count covers every refused window.
    EXPECT_EQ(rig.device->count(ScriptedDevice::Slot::DownloadStart), 0);
}

}  // namespace
