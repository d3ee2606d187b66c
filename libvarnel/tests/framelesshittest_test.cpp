/*
 * Feeds tables of cursor positions to nativeHitTest and localHitTest, compares the hit codes they
 * return, and then checks how edgesOf and isEdge read such codes. No window is shown: the input
 * structs carry the geometry, so a case is just a few numbers. The native tests start from
 * window() and override fields, with the cursor in the same coordinates as windowRect. The local
 * tests fill a LocalInput, whose position counts from the window's own top-left corner. Real
 * widgets appear where the caption check compares widget pointers.
 */
#include <limits>

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include "framelesshittest.h"
#include "offscreen_application.h"

namespace {

using namespace framelesshit;

// Qt's own default for a widget's maximum size, so as a maximum it means "not limited".
const int kMax = QWIDGETSIZE_MAX;
// The ends of the int range, for rectangles and cursors where careless arithmetic would overflow.
const int kIntMin = std::numeric_limits<int>::min();
const int kIntMax = std::numeric_limits<int>::max();

// ---- windows that claim their frame from the window system ----

// A 200 x 150 window at (100, 100) with a 5-pixel band; sizes free to change.
NativeInput window()
{
    NativeInput in;
    // Covers x 100 to 299 and y 100 to 249, as the last pixel of a QRect is start + size - 1. A
    // cursor at 299 is therefore still inside and one at 300 is not.
    in.windowRect = QRect(100, 100, 200, 150);
    in.bandWidth = 5;
    in.minimumSize = QSize(0, 0);
    // Minimum and maximum differ in both directions, which is what lets the edges answer. A row
    // that wants a fixed side sets the two equal.
    in.maximumSize = QSize(kMax, kMax);
    // The title bar and the resizeable flag keep their defaults. The edge tests rely on resizing
    // being on without asking for it.
    return in;
}

TEST(NativeHitTest, EdgeBandsAndTheirOrder)
{
    struct Row {
        const char *what;
        QRect rect;
        QSize minimum, maximum;
        QPoint cursor;
        int code;
    };
    const QRect r(100, 100, 200, 150);
    const QSize free(0, 0), unlimited(kMax, kMax);
    // Where two bands overlap, the order decides. A window 8 wide covers x 100 to 107, with left
    // band 100 to 104 and right band 103 to 107, so x 103 is in both and gives HTRIGHT. A height
    // of 6 puts y 103 in the top and the bottom band, and the top wins. The empty rectangle ends
    // at 99, before it starts, and still answers HTTOPLEFT at its origin.
    const Row rows[] = {
        {"left band", r, free, unlimited, {100, 170}, HTLEFT},
        {"left band, last pixel", r, free, unlimited, {104, 170}, HTLEFT},
        {"just inside the band", r, free, unlimited, {105, 170}, HTNOWHERE},
        {"right band", r, free, unlimited, {299, 170}, HTRIGHT},
        {"right band, first pixel", r, free, unlimited, {295, 170}, HTRIGHT},
        {"right of the window", r, free, unlimited, {300, 170}, HTNOWHERE},
        {"top band", r, free, unlimited, {200, 100}, HTTOP},
        {"bottom band", r, free, unlimited, {200, 249}, HTBOTTOM},
        {"below the window", r, free, unlimited, {200, 250}, HTNOWHERE},
        {"left and top", r, free, unlimited, {102, 102}, HTTOPLEFT},
        {"right and top", r, free, unlimited, {298, 103}, HTTOPRIGHT},
        {"left and bottom", r, free, unlimited, {101, 248}, HTBOTTOMLEFT},
        {"right and bottom", r, free, unlimited, {299, 249}, HTBOTTOMRIGHT},
        // Width fixed: no left, right or corner codes; top and bottom still.
        {"fixed width, left", r, {200, 0}, {200, kMax}, {100, 170}, HTNOWHERE},
        {"fixed width, right", r, {200, 0}, {200, kMax}, {299, 170}, HTNOWHERE},
        {"fixed width, top-left", r, {200, 0}, {200, kMax}, {102, 102}, HTTOP},
        {"fixed width, bottom-right", r, {200, 0}, {200, kMax}, {299, 249}, HTBOTTOM},
        {"fixed height, top", r, {0, 150}, {kMax, 150}, {200, 100}, HTNOWHERE},
        {"fixed height, top-left", r, {0, 150}, {kMax, 150}, {102, 102}, HTLEFT},
        {"fixed size", r, {200, 150}, {200, 150}, {102, 102}, HTNOWHERE},
        // Narrower than two bands: the right band overwrites the left one.
        {"narrow window", {100, 100, 8, 150}, free, unlimited, {103, 170}, HTRIGHT},
        {"narrow window, top", {100, 100, 8, 150}, free, unlimited, {103, 101}, HTTOPRIGHT},
        // Lower than two bands: the top band overwrites the bottom one.
        {"low window", {100, 100, 200, 6}, free, unlimited, {200, 103}, HTTOP},
        // Limits in any order only ask whether they differ.
        {"minimum above maximum", r, {500, 500}, {100, 100}, {100, 170}, HTLEFT},
        {"negative rectangle", {-300, -200, 200, 150}, free, unlimited, {-300, -150}, HTLEFT},
        {"cursor far outside", r, free, unlimited, {-40000, 90000}, HTNOWHERE},
        {"widest rectangle, left", {QPoint(kIntMin, 0), QPoint(kIntMax, 100)}, free, unlimited, {kIntMin + 2, 50},
         HTLEFT},
        {"widest rectangle, right", {QPoint(kIntMin, 0), QPoint(kIntMax, 100)}, free, unlimited, {kIntMax, 50},
         HTRIGHT},
        {"empty rectangle", {100, 100, 0, 0}, free, unlimited, {100, 100}, HTTOPLEFT},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        NativeInput in = window();
        // The widest rectangle runs from the lowest to the highest int, so its width does not fit
        // an int. A check built on width() would overflow here, one that compares with the edges
        // does not.
        in.windowRect = row.rect;
        // The limits work by direction. With the width fixed at 200 the cursor (102, 102) loses
        // its left part and gives HTTOP; with the height fixed at 150 the same cursor gives
        // HTLEFT.
        in.minimumSize = row.minimum;
        in.maximumSize = row.maximum;
        in.cursor = row.cursor;
        EXPECT_EQ(nativeHitTest(in), row.code);
    }
}

TEST(NativeHitTest, BandWidthBelowOneIsOnePixel)
{
    // The lowest int is in the list because it has no positive counterpart: negating it overflows.
    for (int band : {0, -3, std::numeric_limits<int>::min()}) {
        SCOPED_TRACE(band);
        NativeInput in = window();
        in.bandWidth = band;
        in.cursor = QPoint(100, 170);
        EXPECT_EQ(nativeHitTest(in), HTLEFT);
        // One pixel further in is already outside the band, which pins the width to exactly 1.
        in.cursor = QPoint(101, 170);
        EXPECT_EQ(nativeHitTest(in), HTNOWHERE);
        in.cursor = QPoint(299, 170);
        EXPECT_EQ(nativeHitTest(in), HTRIGHT);
    }
}

// The widgets serve as identities to compare and are not shown. bar has to come first, as the
// later members take it, or label, as their parent; it also frees them when it is destroyed.
struct TitleBar {
    QWidget bar;
    QLabel *label = new QLabel(&bar);
    QLabel *labelChild = new QLabel(label);
    QPushButton *button = new QPushButton(&bar);
};

// The test hands over the widget under the cursor itself instead of having it looked up. The
// caption answers when that widget is null or is itself in the ignore list; having an ignored
// parent is not enough.
TEST(NativeHitTest, CaptionAndItsChildren)
{
    TitleBar title;
    struct Row {
        const char *what;
        bool withTitleBar;
        bool resizeable;
        QPoint cursor;
        const QWidget *child;
        QList<QWidget *> ignore;
        int code;
    };
    // The title bar covers y 100 to 129: y 110 lies in it, y 140 below it, and y 101 in both the
    // title bar and the top band.
    const Row rows[] = {
        {"bare title bar", true, true, {150, 110}, nullptr, {}, HTCAPTION},
        {"ignored label", true, true, {150, 110}, title.label, {title.label}, HTCAPTION},
        {"label not ignored", true, true, {150, 110}, title.label, {}, HTNOWHERE},
        {"child of an ignored label", true, true, {150, 110}, title.labelChild, {title.label}, HTNOWHERE},
        {"child ignored too", true, true, {150, 110}, title.labelChild, {title.label, title.labelChild}, HTCAPTION},
        {"button", true, true, {150, 110}, title.button, {title.label}, HTNOWHERE},
        {"below the title bar", true, true, {150, 140}, nullptr, {}, HTNOWHERE},
        {"no title bar", false, true, {150, 110}, nullptr, {}, HTNOWHERE},
        // An edge inside the title bar resizes rather than drags.
        {"top band over the title bar", true, true, {150, 101}, nullptr, {}, HTTOP},
        // Not resizeable: no edge codes, the caption still answers.
        {"not resizeable, top band", true, false, {150, 101}, nullptr, {}, HTCAPTION},
        {"not resizeable, left band", true, false, {100, 170}, nullptr, {}, HTNOWHERE},
        {"not resizeable, corner in the title bar", true, false, {101, 101}, nullptr, {}, HTCAPTION},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        NativeInput in = window();
        in.resizeable = row.resizeable;
        in.cursor = row.cursor;
        if (row.withTitleBar) {
            in.titleBar = &title.bar;
            in.titleBarRect = QRect(100, 100, 200, 30);
            in.titleBarChild = row.child;
            in.ignoreWidgets = row.ignore;
        }
        EXPECT_EQ(nativeHitTest(in), row.code);
    }
}

TEST(NativeHitTest, CaptionUsesLogicalPixelsAndTheBandDevicePixels)
{
    TitleBar title;
    NativeInput in = window();
    in.devicePixelRatio = 2;
    in.windowRect = QRect(200, 200, 400, 300);  // the window at (100, 100), 200 x 150 logical
    in.bandWidth = 5;
    in.titleBar = &title.bar;
    // Logical pixels, so the rectangle is not doubled along with windowRect. In device pixels it
    // covers y 200 to 259.
    in.titleBarRect = QRect(100, 100, 200, 30);

    in.cursor = QPoint(204, 260);  // 5 device pixels wide, whatever the scale
    EXPECT_EQ(nativeHitTest(in), HTLEFT);
    // The band ends at 204. Scaled by the ratio it would reach 209, and this point would still
    // give HTLEFT.
    in.cursor = QPoint(206, 260);
    EXPECT_EQ(nativeHitTest(in), HTNOWHERE);
    // Rounding 129.5 up to 130 would miss the title bar, whose last row is 129.
    in.cursor = QPoint(400, 259);  // (200, 129.5) truncates into the title bar
    EXPECT_EQ(nativeHitTest(in), HTCAPTION);
    in.cursor = QPoint(400, 260);  // (200, 130): below it
    EXPECT_EQ(nativeHitTest(in), HTNOWHERE);

    // Zero cannot be divided by, and a negative ratio would mirror the point. NaN needs its own
    // thought, as it fails each ordered comparison and so slips past a plain "ratio <= 0".
    for (qreal odd : {0.0, -1.0, std::numeric_limits<qreal>::quiet_NaN()}) {
        in.devicePixelRatio = odd;
        in.cursor = QPoint(150, 110);
        // Taken as 1: in none of the device bands, inside the caption.
        EXPECT_EQ(nativeHitTest(in), HTCAPTION) << odd;
    }
}

// ---- windows that measure their band in their own coordinates ----

TEST(LocalHitTest, PaddingBandsThenCaption)
{
    QWidget titleBar;
    struct Row {
        const char *what;
        QPoint pos;
        bool resizeEnable;
        bool titleBar;
        bool childAtPos;
        int code;
    };
    // With padding 8 in a 400 x 300 window, x below 8 is left and x above 400 - 8 = 392 is right,
    // so 392 is still free and 393 is not. Likewise y 293 is the first bottom row. The bands are
    // open to the outside: (-5, -5) is a corner here, while nativeHitTest gives HTNOWHERE beside
    // its window.
    const Row rows[] = {
        {"top-left", {3, 3}, true, true, false, HTTOPLEFT},
        {"left", {3, 100}, true, true, false, HTLEFT},
        {"top under the title bar", {100, 3}, true, true, false, HTTOP},
        {"title bar", {100, 15}, true, true, false, HTCAPTION},
        {"title bar child", {100, 15}, true, true, true, HTNOWHERE},
        {"below the title bar", {100, 100}, true, true, false, HTNOWHERE},
        {"bottom-left", {3, 297}, true, true, false, HTBOTTOMLEFT},
        {"top-right", {397, 3}, true, true, false, HTTOPRIGHT},
        {"bottom-right", {397, 297}, true, true, false, HTBOTTOMRIGHT},
        {"right", {393, 100}, true, true, false, HTRIGHT},
        {"not yet right", {392, 100}, true, true, false, HTNOWHERE},
        {"not yet left", {8, 100}, true, true, false, HTNOWHERE},
        {"bottom", {100, 293}, true, true, false, HTBOTTOM},
        {"maximised: no edges", {3, 3}, false, true, false, HTCAPTION},
        {"maximised, no title bar", {3, 100}, false, false, false, HTNOWHERE},
        {"no title bar", {100, 15}, true, false, false, HTNOWHERE},
        {"outside, above left", {-5, -5}, true, true, false, HTTOPLEFT},
        {"outside, far right below", {5000, 5000}, true, true, false, HTBOTTOMRIGHT},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        LocalInput in;
        in.pos = row.pos;
        in.windowSize = QSize(400, 300);
        in.padding = 8;
        // Edges are asked before the title bar. With them off, (3, 3) falls through to the
        // caption.
        in.resizeEnable = row.resizeEnable;
        in.hasTitleBar = row.titleBar;
        in.titleBarRect = QRect(0, 0, 400, 30);
        in.titleBarChildAtPos = row.childAtPos;
        EXPECT_EQ(localHitTest(in), row.code);
    }
}

TEST(LocalHitTest, OddPaddingsAndSizes)
{
    // One input is changed step by step, so a field keeps its value until a later line sets it
    // again.
    LocalInput in;
    in.windowSize = QSize(0, 0);
    in.padding = 0;
    in.pos = QPoint(0, 0);
    EXPECT_EQ(localHitTest(in), HTNOWHERE);  // neither below 0 nor above 0
    in.pos = QPoint(1, 1);
    EXPECT_EQ(localHitTest(in), HTBOTTOMRIGHT);
    // The limits become -4 and 100 + 4 = 104, and 50 lies between them.
    in.padding = -4;
    in.windowSize = QSize(100, 100);
    in.pos = QPoint(50, 50);
    EXPECT_EQ(localHitTest(in), HTNOWHERE);
    // Now 50 is below the near limit and above the far one on both axes. Left and top win, unlike
    // nativeHitTest, where right beats left.
    in.padding = std::numeric_limits<int>::max();
    EXPECT_EQ(localHitTest(in), HTTOPLEFT);
    // The far limit is 100 + 2147483648, above the highest int, so even that x is not beyond it.
    // Wrapped round in an int it would be negative and the answer a right edge.
    in.padding = std::numeric_limits<int>::min();
    in.pos = QPoint(std::numeric_limits<int>::max(), 0);
    EXPECT_EQ(localHitTest(in), HTNOWHERE);  // 100 - padding does not overflow
}

TEST(HitCodes, EdgesForSystemResize)
{
    struct Row {
        int code;
        Qt::Edges edges;
    };
    // Caption, nowhere and the unknown code 99 share the empty set.
    const Row rows[] = {
        {HTLEFT, Qt::LeftEdge},
        {HTRIGHT, Qt::RightEdge},
        {HTTOP, Qt::TopEdge},
        {HTBOTTOM, Qt::BottomEdge},
        {HTTOPLEFT, Qt::TopEdge | Qt::LeftEdge},
        {HTTOPRIGHT, Qt::TopEdge | Qt::RightEdge},
        {HTBOTTOMLEFT, Qt::BottomEdge | Qt::LeftEdge},
        {HTBOTTOMRIGHT, Qt::BottomEdge | Qt::RightEdge},
        {HTCAPTION, {}},
        {HTNOWHERE, {}},
        {99, {}},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(edgesOf(row.code), row.edges) << row.code;
        // Ties the two functions together: a code is an edge exactly when edgesOf gives a
        // non-empty set.
        EXPECT_EQ(isEdge(row.code), row.edges != Qt::Edges()) << row.code;
    }
}

}  // namespace
