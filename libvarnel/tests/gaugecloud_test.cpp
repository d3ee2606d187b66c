/*
 * Clicks, holds, styles and draws the pads GaugeCloud4 and GaugeCloud and checks the signals they
 * send, their colours and their pictures. Input goes through moveTo, press, release and click,
 * which end in settle(), because the pads tie their reports to painting and a signal count is
 * valid once the queued paints have run. The drawing tests grab a pad into an image and compare it
 * with one that has no glyphs. The last two tests work as a pair: one starts the other in a new
 * process on a real X server and then looks for the picture it saved.
 */
#include <functional>
#include <limits>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTransform>

#include <gtest/gtest.h>

#include "gaugecloud.h"
#include "gaugecloud4.h"
#include "iconfont.h"
#include "offscreen_application.h"
#include "support/mouseevents.h"
#include "testgui/xvfbchild.h"
#include "testsupport/wait_qt.h"

namespace {

using ostrel::testsupport::waitUntilPumping;

// Points of a 200 x 200 pad: the centre is (99, 99), sector squares have side 20.
const QPoint kBottom(99, 161);
const QPoint kLeft(37, 99);
const QPoint kTop(99, 37);
const QPoint kRight(161, 99);
const QPoint kCentre(99, 99);
// The straight arrows lie 62 pixels from the centre. The diagonal ones are 43 away on both axes,
// about 61 in a straight line, so they sit on nearly the same circle.
const QPoint kBottomLeft(56, 142);
const QPoint kTopLeft(56, 56);
const QPoint kTopRight(142, 56);
const QPoint kBottomRight(142, 142);
const QPoint kNowhere(75, 60);  // on the disc, on no button

void settle()
{
    // Handling one event can queue another, as an update() leads to a later paint, so a single
    // pass may stop too early.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Mouse tracking is on: moves arrive with or without a button held.
void moveTo(QWidget *pad, const QPoint &pos, Qt::MouseButtons buttons = Qt::NoButton)
{
    // No button causes a move, hence NoButton as the cause; those held down go in the last
    // argument.
    varnel_test::sendMouse(pad, QEvent::MouseMove, pos, Qt::NoButton, buttons);
    settle();
}

void press(QWidget *pad, const QPoint &pos)
{
    QTest::mousePress(pad, Qt::LeftButton, Qt::NoModifier, pos);
    settle();
}

void release(QWidget *pad, const QPoint &pos)
{
    QTest::mouseRelease(pad, Qt::LeftButton, Qt::NoModifier, pos);
    settle();
}

// Hover the point first, as a user's pointer does, then press and release there.
void click(QWidget *pad, const QPoint &pos)
{
    moveTo(pad, pos);
    press(pad, pos);
    release(pad, pos);
}

// Builds a signal's arguments in the form QSignalSpy records them, so that one comparison covers
// position and name.
QVariantList args(int position, const char *name)
{
    return {position, QString::fromUtf8(name)};
}

// A failed assertion returns from this helper and not from the test that called it. The size
// matters: the points above hold for the default 200 x 200.
template <typename Pad>
void showPad(Pad &pad, int width = 200, int height = 200)
{
    pad.resize(width, height);
    pad.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pad));
    settle();
}

// Installed as an event filter, it sees a pad's events before the pad does and counts the paints.
// Tests set the count back to 0 between steps.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // False passes the event on. True would swallow it and keep the pad from painting.
        return false;
    }
};

// ---- four-direction pad: presses and releases ----

TEST(GaugeCloud4Test, TopArrowReportsOnePressThenItsRelease)
{
    GaugeCloud4 pad;
    showPad(pad);
    QSignalSpy pressed(&pad, &GaugeCloud4::mousePressed);
    QSignalSpy released(&pad, &GaugeCloud4::mouseReleased);

    moveTo(&pad, kTop);
    EXPECT_EQ(pressed.count(), 0);  // hovering reports nothing
    press(&pad, kTop);
    ASSERT_EQ(pressed.count(), 1);
    EXPECT_EQ(pressed.at(0), args(2, "顶部"));
    // Further paint passes during the same press do not report it again.
    moveTo(&pad, kTop + QPoint(3, 2), Qt::LeftButton);
    // Paints at once instead of queueing, so the counts can be read without settle().
    pad.repaint();
    EXPECT_EQ(pressed.count(), 1);
    EXPECT_EQ(released.count(), 0);

    release(&pad, kTop);
    ASSERT_EQ(released.count(), 1);
    EXPECT_EQ(released.at(0), args(2, "顶部"));
    EXPECT_EQ(pressed.count(), 1);
}

TEST(GaugeCloud4Test, EveryButtonReportsItsPosition)
{
    struct Row {
        QPoint point;
        int position;
        const char *name;
        bool releaseReported;
    };
    // Positions run clockwise from the bottom, with the centre last. In this pad the centre
    // reports its press but not its release.
    const Row rows[] = {
        {kBottom, 0, "底部", true}, {kLeft, 1, "左侧", true},    {kTop, 2, "顶部", true},
        {kRight, 3, "右侧", true},  {kCentre, 4, "中间", false},
    };
    GaugeCloud4 pad;
    showPad(pad);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // New spies for each row, so the counts start from zero.
        QSignalSpy pressed(&pad, &GaugeCloud4::mousePressed);
        QSignalSpy released(&pad, &GaugeCloud4::mouseReleased);
        click(&pad, row.point);
        // Has to stop the test on failure, as at(0) on an empty list is not allowed.
        ASSERT_EQ(pressed.count(), 1);
        EXPECT_EQ(pressed.at(0), args(row.position, row.name));
        EXPECT_EQ(released.count(), row.releaseReported ? 1 : 0);
        if (row.releaseReported) {
            EXPECT_EQ(released.at(0), args(row.position, row.name));
        }
    }
}

TEST(GaugeCloud4Test, PressOnNoButtonRepeatsTheLastArrowsRelease)
{
    GaugeCloud4 pad;
    showPad(pad);
    QSignalSpy pressed(&pad, &GaugeCloud4::mousePressed);
    QSignalSpy released(&pad, &GaugeCloud4::mouseReleased);

    // Nothing pressed yet: the position is 255 and no release is reported.
    click(&pad, kNowhere);
    EXPECT_EQ(pressed.count(), 0);
    EXPECT_EQ(released.count(), 0);

    click(&pad, kRight);
    // Hits no button, so no press is added. The pad still holds position 3 from the click before,
    // and the release reports the right arrow a second time.
    click(&pad, kNowhere);
    EXPECT_EQ(pressed.count(), 1);
    ASSERT_EQ(released.count(), 2);
    EXPECT_EQ(released.at(1), args(3, "右侧"));
}

TEST(GaugeCloud4Test, CentreButtonOfAWidePadUsesTheShorterSide)
{
    struct Row {
        QPoint point;
        bool centre;
    };
    // 300 x 200: s = 200, radius 30 around (149, 99).
    const Row rows[] = {
        {{149, 99}, true},  {{178, 99}, true},  {{149, 129}, true}, {{120, 99}, true},
        {{180, 99}, false}, {{149, 130}, false}, {{99, 99}, false},  {{170, 120}, true},
    };
    // Distances from (149, 99) decide. (149, 129) is exactly 30 away and still counts, (149, 130)
    // is 31 away and does not. (170, 120) is 21 off on both axes, about 29.7, and counts. (99, 99)
    // is the centre of a square pad and misses here.
    GaugeCloud4 pad;
    showPad(pad, 300, 200);
    for (const Row &row : rows) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(row.point.x()).arg(row.point.y()).toStdString());
        QSignalSpy pressed(&pad, &GaugeCloud4::mousePressed);
        click(&pad, row.point);
        if (row.centre) {
            ASSERT_EQ(pressed.count(), 1);
            EXPECT_EQ(pressed.at(0), args(4, "中间"));
        } else {
            EXPECT_EQ(pressed.count(), 0);
        }
    }
}

// ---- auto-repeat ----

struct Emissions {
    // Has to be started before the press, as the times below are milliseconds since then.
    QElapsedTimer clock;
    std::vector<qint64> times;
};

// Stores the time of each mousePressed signal. The connection keeps the pointer, so the emissions
// must stay alive while the pad can still emit. It uses the pad as its context and ends with it.
template <typename Pad>
void record(Pad *pad, Emissions *emissions)
{
    QObject::connect(pad, &Pad::mousePressed, pad,
                     [emissions](int, const QString &) { emissions->times.push_back(emissions->clock.elapsed()); });
}

TEST(GaugeCloud4Test, AutoRepeatStartsAfterDelayPlusIntervalThenTicks)
{
    GaugeCloud4 pad;
    pad.setAutoRepeat(true);
    showPad(pad);
    Emissions emissions;
    record(&pad, &emissions);

    moveTo(&pad, kLeft);
    // Started after the hover, so the times count from the press.
    emissions.clock.start();
    press(&pad, kLeft);
    // Waits for a number of signals, not for a fixed time, so a slow machine merely takes longer.
    ASSERT_TRUE(waitUntilPumping([&] { return emissions.times.size() >= 5; }));
    release(&pad, kLeft);
    // Taken after the release, to be compared with the count once the wait is over.
    const size_t heldCount = emissions.times.size();
    QTest::qWait(500);  // longer than the repeat delay: nothing more may follow

    // Three entries are the least that give a gap between two repeats for the loop below.
    ASSERT_GE(heldCount, 3u);  // the press, then repeats at about 700, 900, 1100, 1300 ms
    EXPECT_LT(emissions.times.at(0), 300);
    // Above the delay of 500 alone: a first repeat that did not also wait for the interval of 200
    // would come too early and fail.
    EXPECT_GE(emissions.times.at(1), 600);
    EXPECT_LE(emissions.times.at(1), 1100);
    // Starts at 2, as the gap from the press to the first repeat includes the delay. Later gaps
    // should be near 200 ms, with room for timer jitter.
    for (size_t i = 2; i < heldCount; ++i) {
        const qint64 gap = emissions.times.at(i) - emissions.times.at(i - 1);
        EXPECT_GE(gap, 120) << i;
        EXPECT_LE(gap, 450) << i;
    }
    EXPECT_EQ(emissions.times.size(), heldCount);  // nothing after the release
}

TEST(GaugeCloud4Test, MovingWhileHeldPostponesTheRepeats)
{
    GaugeCloud4 pad;
    pad.setAutoRepeat(true);
    showPad(pad);
    Emissions emissions;
    record(&pad, &emissions);

    moveTo(&pad, kTop);
    emissions.clock.start();
    press(&pad, kTop);
    // Every repaint while pressed asks for the repeat to start 500 ms later,
    // so a steady stream of moves keeps it from ever ticking.
    while (emissions.clock.elapsed() < 1100) {
        // Shifts the point by 0 or 1 pixel, enough for a real move while staying on the arrow.
        moveTo(&pad, kTop + QPoint(emissions.clock.elapsed() % 2, 0), Qt::LeftButton);
        QTest::qWait(40);  // pacing: a move well within every repeat delay
    }
    // The one entry is the press. Left at rest, the pad would have repeated at about 700 and 900
    // ms, well before the loop ends.
    EXPECT_EQ(emissions.times.size(), 1u);
    // The result is not asserted, so that the button is released even after a time-out; the count
    // below then reports it.
    waitUntilPumping([&] { return emissions.times.size() >= 3; });
    release(&pad, kTop);
    EXPECT_GE(emissions.times.size(), 3u);  // the repeats resume once the moves stop
}

TEST(GaugeCloud4Test, RepeatSettingsAndTimerAfterRelease)
{
    GaugeCloud4 pad;
    EXPECT_FALSE(pad.getAutoRepeat());
    EXPECT_EQ(pad.getAutoRepeatDelay(), 500);
    EXPECT_EQ(pad.getAutoRepeatInterval(), 200);
    pad.setAutoRepeat(true);
    // Short values keep the test quick: the first repeat is due about 30 + 40 = 70 ms after the
    // press.
    pad.setAutoRepeatDelay(30);
    pad.setAutoRepeatInterval(40);
    EXPECT_EQ(pad.getAutoRepeatDelay(), 30);
    EXPECT_EQ(pad.getAutoRepeatInterval(), 40);
    showPad(pad);

    QSignalSpy pressed(&pad, &GaugeCloud4::mousePressed);
    // Uses the centre, which repeats like the arrows although this pad does not report its
    // release.
    moveTo(&pad, kCentre);
    press(&pad, kCentre);
    waitUntilPumping([&] { return pressed.count() >= 3; });
    release(&pad, kCentre);
    const int held = pressed.count();
    EXPECT_GE(held, 3);
    // Repeats carry the same position and name as the first report.
    for (const QVariantList &call : pressed)
        EXPECT_EQ(call, args(4, "中间"));
    QTest::qWait(200);  // five repeat intervals: nothing more may follow
    EXPECT_EQ(pressed.count(), held);
}

// ---- properties and styles ----

TEST(GaugeCloud4Test, DefaultsAndStyleColourTable)
{
    GaugeCloud4 fresh;
    EXPECT_EQ(fresh.getCloudStyle(), GaugeCloud4::CloudStyle_Blue);
    EXPECT_EQ(fresh.sizeHint(), QSize(145, 145));
    EXPECT_EQ(fresh.minimumSizeHint(), QSize(50, 50));
    EXPECT_EQ(fresh.getIconText(), QStringLiteral("0xe614"));
    EXPECT_EQ(fresh.getCenterText(), QStringLiteral("0xe65e"));
    EXPECT_EQ(fresh.font().family(), QStringLiteral("controlIconFont"));
    EXPECT_TRUE(fresh.hasMouseTracking());
    // Read through the property system, so this also checks that the colour is exposed there. The
    // last number is the alpha: 0x4c is 76 of 255, a colour that lets what lies below show
    // through.
    EXPECT_EQ(fresh.property("pressColor").value<QColor>(), QColor(0xee, 0xee, 0xee, 0x4c));

    // The style is already blue: nothing changes, the default colours stay.
    fresh.setCloudStyle(GaugeCloud4::CloudStyle_Blue);
    // The blue row further down would give (75, 165, 221). The old value shows that setting the
    // current style again does not apply its colours.
    EXPECT_EQ(fresh.getTextColor(), QColor(210, 210, 210));
    EXPECT_EQ(fresh.getPressColor(), QColor(0xee, 0xee, 0xee, 0x4c));

    struct Row {
        GaugeCloud4::CloudStyle style;
        QColor bg, base, arc, border, text, enter, press;
    };
    // Each row starts from the custom colours below, so untouched colours show.
    const QColor c1(1, 1, 1), c2(2, 2, 2), c3(3, 3, 3), c4(4, 4, 4), c5(5, 5, 5), c6(6, 6, 6), c7(7, 7, 7);
    // Black sets all seven colours. The other three styles change the text and press colours and
    // leave the custom ones standing.
    const Row rows[] = {
        {GaugeCloud4::CloudStyle_Black, {25, 31, 37}, {63, 67, 76}, {41, 45, 54}, {34, 163, 169}, {210, 210, 210},
         {14, 153, 160}, {255, 255, 255}},
        {GaugeCloud4::CloudStyle_White, c1, c2, c3, c4, {150, 150, 150}, c6, {50, 50, 50}},
        {GaugeCloud4::CloudStyle_Blue, c1, c2, c3, c4, {75, 165, 221}, c6, {67, 193, 251}},
        {GaugeCloud4::CloudStyle_Purple, c1, c2, c3, c4, {146, 144, 198}, c6, {160, 160, 198}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(int(row.style));
        GaugeCloud4 pad;
        // Leaves the default style first. Without this the blue row would set the style the pad
        // already has, and nothing would change.
        pad.setCloudStyle(GaugeCloud4::CloudStyle_Custom);
        pad.setBgColor(c1);
        pad.setBaseColor(c2);
        pad.setArcColor(c3);
        pad.setBorderColor(c4);
        pad.setTextColor(c5);
        pad.setEnterColor(c6);
        pad.setPressColor(c7);
        pad.setCloudStyle(row.style);
        EXPECT_EQ(pad.getCloudStyle(), row.style);
        EXPECT_EQ(pad.getBgColor(), row.bg);
        EXPECT_EQ(pad.getBaseColor(), row.base);
        EXPECT_EQ(pad.getArcColor(), row.arc);
        EXPECT_EQ(pad.getBorderColor(), row.border);
        EXPECT_EQ(pad.getTextColor(), row.text);
        EXPECT_EQ(pad.getEnterColor(), row.enter);
        EXPECT_EQ(pad.getPressColor(), row.press);

        // Back to custom: the colours stay as the style left them.
        pad.setCloudStyle(GaugeCloud4::CloudStyle_Custom);
        EXPECT_EQ(pad.getTextColor(), row.text);
    }
}

TEST(GaugeCloud4Test, SettersRepaintOnlyOnChange)
{
    GaugeCloud4 pad;
    showPad(pad);
    PaintCounter counter;
    pad.installEventFilter(&counter);

    struct Step {
        const char *what;
        std::function<void()> apply;
        bool repaints;
    };
    // The steps share one pad and build on each other, so their order matters. The last one
    // expects no repaint because the purple style just before it has set the press colour to (160,
    // 160, 198); "same style" needs the pad to be blue still.
    const Step steps[] = {
        {"same bg", [&] { pad.setBgColor(QColor(25, 31, 37)); }, false},
        {"new bg", [&] { pad.setBgColor(Qt::red); }, true},
        {"same text colour", [&] { pad.setTextColor(QColor(210, 210, 210)); }, false},
        {"new enter colour", [&] { pad.setEnterColor(Qt::green); }, true},
        {"same icon text", [&] { pad.setIconText(QStringLiteral("0xe614")); }, false},
        {"new centre text", [&] { pad.setCenterText(QStringLiteral("0xe614")); }, true},
        {"same style", [&] { pad.setCloudStyle(GaugeCloud4::CloudStyle_Blue); }, false},
        {"new style", [&] { pad.setCloudStyle(GaugeCloud4::CloudStyle_Purple); }, true},
        {"same press colour", [&] { pad.setPressColor(QColor(160, 160, 198)); }, false},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        // Runs paints left over from the step before, so that they are not counted for this one.
        settle();
        counter.paints = 0;
        step.apply();
        settle();
        // Asks whether there was a paint, not how many, as one change may lead to more than one.
        EXPECT_EQ(counter.paints > 0, step.repaints);
    }
}

// ---- drawing ----

QImage render(QWidget *pad)
{
    // grab() paints the pad into a pixmap and works for widgets that were not shown. The fixed
    // format makes the images comparable pixel by pixel.
    return pad->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// Pixels where the picture differs clearly from the reference (glyph ink).
QImage inkMask(const QImage &image, const QImage &reference)
{
    // Both images need the same size, as the loop reads the same coordinates in each.
    QImage mask(image.size(), QImage::Format_Grayscale8);
    mask.fill(0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor a = image.pixelColor(x, y);
            const QColor b = reference.pixelColor(x, y);
            const int diff = qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
            // The three channel differences are added, so the limit of 210 is an average of 70 for
            // each. Faint pixels at smoothed edges stay out of the mask.
            if (diff > 3 * 70)
                mask.setPixel(x, y, 255);
        }
    return mask;
}

// Counts the pixels above 0 in the area, which must lie inside the mask. Any value above 0 counts
// as set, here and in farPixels.
int countSet(const QImage &mask, const QRect &area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(mask.pixel(x, y)) > 0)
                ++n;
    return n;
}

// Set pixels of a with no set pixel of b at most one pixel away.
int farPixels(const QImage &a, const QImage &b)
{
    // Works in one direction: it finds ink of a that b lacks, but not the reverse. An empty a
    // gives 0 whatever b holds.
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (qGray(a.pixel(x, y)) == 0)
                continue;
            bool near = false;
            // Looks at the pixel itself and its eight neighbours and stops at the first hit. The
            // bounds check keeps neighbours of border pixels from being read outside the image.
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx)
                    near = b.rect().contains(x + dx, y + dy) && qGray(b.pixel(x + dx, y + dy)) > 0;
            if (!near)
                ++n;
        }
    return n;
}

// Upright glyphs come from the glyph cache, turned ones are filled as
// outlines: the two may differ by a pixel along every edge.
int shapeDistance(const QImage &a, const QImage &b)
{
    // Both directions are needed: a missing stroke shows up in one of them, an extra stroke in the
    // other.
    return farPixels(a, b) + farPixels(b, a);
}

TEST(GaugeCloud4Test, IconTextDrawsTheRefreshGlyphAtEveryArrowPlace)
{
    // Without texts the pad draws its discs and no glyphs, which gives the background to compare
    // with.
    GaugeCloud4 plain;
    plain.resize(200, 200);
    plain.setCenterText(QString());
    plain.setIconText(QString());
    const QImage empty = render(&plain);

    GaugeCloud4 refresh;
    refresh.resize(200, 200);
    refresh.setCenterText(QString());
    refresh.setIconText(QStringLiteral("0xe65e"));
    // Both pads differ in the icon text alone, so the mask holds the glyphs at the four arrow
    // places.
    const QImage ink = inkMask(render(&refresh), empty);

    // The glyph as IconFont draws it: 24 pixels, centred in the 15 x 15 box
    // that lies at (93, 155) of a 200 x 200 pad for the bottom place.
    IconFont font(QStringLiteral(":/font/controlIconFont.ttf"), QStringLiteral("controlIconFont"));
    const QImage pix = font.getPixmap(Qt::white, 0xe65e, 24, 15, 15, Qt::AlignCenter).toImage();
    QImage reference(200, 200, QImage::Format_Grayscale8);
    reference.fill(0);
    // The pixmap is transparent around the glyph, so the alpha tells ink from background; more
    // than half covered counts as ink.
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 15; ++x)
            if (qAlpha(pix.pixel(x, y)) > 127)
                reference.setPixel(93 + x, 155 + y, 255);
    const QRect bottomBox(93, 155, 15, 15);
    const int glyphPixels = countSet(reference, bottomBox);
    // Guards the comparison: an empty reference would match an empty picture, and the test would
    // pass without a glyph.
    ASSERT_GT(glyphPixels, 40);

    // Each place is the bottom one turned by 90 degrees about the pad's centre.
    QImage expected = reference;
    // Marks the box being looked at. It is turned together with the expected glyph, so the two
    // stay in step.
    QImage place(200, 200, QImage::Format_Grayscale8);
    place.fill(0);
    for (int y = bottomBox.top(); y <= bottomBox.bottom(); ++y)
        for (int x = bottomBox.left(); x <= bottomBox.right(); ++x)
            place.setPixel(x, y, 255);
    // With y pointing down, rotate(90) turns clockwise, so the turns visit bottom, left, top and
    // right. A pixel (x, y) goes to (199 - y, x): the box at (93, 155) moves to (30, 93). The
    // image is square and keeps its size.
    for (int turn = 0; turn < 4; ++turn) {
        SCOPED_TRACE(turn);
        // Copies the ink of the current box alone, so that the other three glyphs do not count as
        // differences.
        QImage got(200, 200, QImage::Format_Grayscale8);
        got.fill(0);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
                if (qGray(place.pixel(x, y)) > 0)
                    got.setPixel(x, y, ink.pixel(x, y));
        // Allows stray pixels up to a tenth of the glyph, on top of the one-pixel shift that
        // shapeDistance ignores.
        EXPECT_LE(shapeDistance(got, expected), glyphPixels / 10);
        expected = expected.transformed(QTransform().rotate(90));
        place = place.transformed(QTransform().rotate(90));
    }

    // The arrow glyph drawn there differs from the refresh symbol.
    GaugeCloud4 arrows;
    // The icon text is left at its default, 0xe614.
    arrows.resize(200, 200);
    arrows.setCenterText(QString());
    const QImage arrowInk = inkMask(render(&arrows), empty);
    QImage arrowBottom(200, 200, QImage::Format_Grayscale8);
    arrowBottom.fill(0);
    for (int y = bottomBox.top(); y <= bottomBox.bottom(); ++y)
        for (int x = bottomBox.left(); x <= bottomBox.right(); ++x)
            arrowBottom.setPixel(x, y, arrowInk.pixel(x, y));
    // Shows that the measure can tell two glyphs apart: another glyph is off by more than a
    // quarter, while a match above had to stay within a tenth.
    EXPECT_GT(shapeDistance(arrowBottom, reference), glyphPixels / 4);
}

TEST(GaugeCloud4Test, IconTextsThatAreNotHexadecimalDrawNoGlyph)
{
    // Same size as the pads in the loop, as images of different sizes would differ without a
    // glyph.
    GaugeCloud4 plain;
    plain.resize(120, 120);
    plain.setIconText(QString());
    plain.setCenterText(QString());
    const QImage empty = render(&plain);

    struct Row {
        const char *text;
        bool draws;
    };
    // The rows that draw have 0x followed by four or five hexadecimal digits in either case.
    // Signs, blanks, a missing prefix or missing digits draw nothing, and neither do nine digits.
    // 0x110000 is one past the last Unicode code point, and 0xd800 is half of a surrogate pair,
    // not a character of its own.
    const Row rows[] = {
        {"0xe614", true}, {"0xE614", true},  {"0x0e65e", true}, {"e614", false},  {"0x", false},
        {"0xe6 14", false}, {"0xg614", false}, {"0x-e614", false}, {"0X e614", false}, {"0x110000", false},
        {"0xd800", false},  {" 0xe614", false}, {"0x+e614", false}, {"0x00000e614", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        GaugeCloud4 pad;
        pad.resize(120, 120);
        pad.setIconText(QString::fromLatin1(row.text));
        pad.setCenterText(QString::fromLatin1(row.text));
        // Compares whole pictures: without a glyph the pad must match the blank one in every
        // pixel.
        EXPECT_EQ(render(&pad) != empty, row.draws);
    }
}

// ---- eight-direction pad ----

TEST(GaugeCloudTest, NinePositionsAndNames)
{
    struct Row {
        QPoint point;
        int position;
        const char *name;
    };
    // Clockwise from the bottom again, but with the corners counted in. The same name therefore
    // has another number than in GaugeCloud4: the top is 4 here and 2 there.
    const Row rows[] = {
        {kBottom, 0, "底部"},   {kBottomLeft, 1, "左下角"}, {kLeft, 2, "左侧"},
        {kTopLeft, 3, "左上角"}, {kTop, 4, "顶部"},          {kTopRight, 5, "右上角"},
        {kRight, 6, "右侧"},    {kBottomRight, 7, "右下角"}, {kCentre, 8, "中间"},
    };
    GaugeCloud pad;
    EXPECT_EQ(pad.sizeHint(), QSize(200, 200));
    EXPECT_EQ(pad.minimumSizeHint(), QSize(50, 50));
    // Differs from GaugeCloud4, whose default press colour is a translucent grey.
    EXPECT_EQ(pad.getPressColor(), QColor(255, 255, 255));
    showPad(pad);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QSignalSpy pressed(&pad, &GaugeCloud::mousePressed);
        QSignalSpy released(&pad, &GaugeCloud::mouseReleased);
        click(&pad, row.point);
        ASSERT_EQ(pressed.count(), 1);
        EXPECT_EQ(pressed.at(0), args(row.position, row.name));
        ASSERT_EQ(released.count(), 1);  // the centre's release too
        EXPECT_EQ(released.at(0), args(row.position, row.name));
    }
}

TEST(GaugeCloudTest, ReleaseWithNothingPressedReportsPosition255)
{
    GaugeCloud pad;
    showPad(pad);
    QSignalSpy pressed(&pad, &GaugeCloud::mousePressed);
    QSignalSpy released(&pad, &GaugeCloud::mouseReleased);
    click(&pad, kNowhere);
    EXPECT_EQ(pressed.count(), 0);
    ASSERT_EQ(released.count(), 1);
    // With no button pressed so far, the release goes out with 255 and an empty name. GaugeCloud4
    // stays silent in the same case.
    EXPECT_EQ(released.at(0), args(255, ""));
}

TEST(GaugeCloudTest, EveryMoveWhilePressedReportsAgain)
{
    GaugeCloud pad;
    showPad(pad);
    QSignalSpy pressed(&pad, &GaugeCloud::mousePressed);
    QSignalSpy released(&pad, &GaugeCloud::mouseReleased);
    moveTo(&pad, kTopRight);
    press(&pad, kTopRight);
    moveTo(&pad, kTopRight + QPoint(1, 0), Qt::LeftButton);
    moveTo(&pad, kTopRight + QPoint(2, 1), Qt::LeftButton);
    // One report for the press and one for each of the two moves. GaugeCloud4 would report the
    // press alone.
    ASSERT_EQ(pressed.count(), 3);
    for (const QVariantList &call : pressed)
        EXPECT_EQ(call, args(5, "右上角"));
    // Off every button the position stays that of the last button.
    moveTo(&pad, kNowhere, Qt::LeftButton);
    EXPECT_EQ(pressed.count(), 3);
    release(&pad, kNowhere);
    ASSERT_EQ(released.count(), 1);
    // The button is released over no arrow, yet the report names the last one that was pressed.
    EXPECT_EQ(released.at(0), args(5, "右上角"));
}

TEST(GaugeCloudTest, RepeatsWhileHeld)
{
    GaugeCloud pad;
    pad.setAutoRepeat(true);
    pad.setAutoRepeatDelay(30);
    pad.setAutoRepeatInterval(40);
    showPad(pad);
    QSignalSpy pressed(&pad, &GaugeCloud::mousePressed);
    moveTo(&pad, kBottomLeft);
    press(&pad, kBottomLeft);
    // The pointer rests on the button, so no move adds a report and the further ones come from the
    // repeat.
    waitUntilPumping([&] { return pressed.count() >= 3; });
    release(&pad, kBottomLeft);
    EXPECT_GE(pressed.count(), 3);
    for (const QVariantList &call : pressed)
        EXPECT_EQ(call, args(1, "左下角"));
}

TEST(GaugeCloudTest, StyleColourTableIsShared)
{
    GaugeCloud pad;
    // Leaves the text colour at its default, as in GaugeCloud4: the pad is blue from the start and
    // the call changes nothing.
    pad.setCloudStyle(GaugeCloud::CloudStyle_Blue);
    EXPECT_EQ(pad.getTextColor(), QColor(210, 210, 210));
    pad.setCloudStyle(GaugeCloud::CloudStyle_White);
    EXPECT_EQ(pad.getTextColor(), QColor(150, 150, 150));
    EXPECT_EQ(pad.getPressColor(), QColor(50, 50, 50));
    // The white style does not touch the background, which keeps its default.
    EXPECT_EQ(pad.getBgColor(), QColor(25, 31, 37));
}

// ---- the pads on a real X server (Xvfb) ----

const char kXvfbChild[] = "gaugecloud_xvfb";

// The DISABLED_ prefix keeps this test out of normal runs. GaugeCloudOnXvfb starts it by name in a
// process of its own.
TEST(GaugeCloudXvfbChild, DISABLED_StylesScreenshot)
{
    ASSERT_TRUE(helpertest::isChild(kXvfbChild));
    // A screenshot taken on another platform, such as offscreen, would not show the drawing on an
    // X server.
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));

    QWidget window;
    window.setWindowTitle(QStringLiteral("PTZ pads"));
    auto *row = new QHBoxLayout(&window);
    const GaugeCloud4::CloudStyle styles[] = {GaugeCloud4::CloudStyle_Black, GaugeCloud4::CloudStyle_White,
                                              GaugeCloud4::CloudStyle_Blue, GaugeCloud4::CloudStyle_Purple,
                                              GaugeCloud4::CloudStyle_Custom};
    for (GaugeCloud4::CloudStyle style : styles) {
        auto *pad = new GaugeCloud4(&window);
        // Black sets all seven colours, so the pads share one base and then differ by what their
        // own style changes. It also makes the blue call a real change, as a new pad is blue
        // already.
        pad->setCloudStyle(GaugeCloud4::CloudStyle_Black);
        pad->setCloudStyle(style);
        if (style == GaugeCloud4::CloudStyle_Custom) {
            pad->setBgColor(QColor(60, 20, 20));
            pad->setBaseColor(QColor(120, 50, 40));
            pad->setTextColor(QColor(250, 220, 120));
        }
        // A fixed size keeps the layout from stretching the pad, so the sample point below stays
        // valid.
        pad->setFixedSize(145, 145);
        row->addWidget(pad);
    }
    window.move(0, 0);
    const QImage shot = helpertest::showAndGrab(&window);
    ASSERT_FALSE(shot.isNull());
    // The black pad's base disc on the diagonal, where no arrow lies.
    const QWidget *first = window.findChildren<GaugeCloud4 *>().at(0);
    // The centre of a pad 145 wide is at 72, so 103 is 31 pixels right and down from it, between
    // the right and the bottom arrow.
    const QPoint onBase = first->geometry().topLeft() + QPoint(103, 103);
    // rgb() leaves the alpha out, so the three colour channels decide.
    EXPECT_EQ(shot.pixelColor(onBase).rgb(), QColor(63, 67, 76).rgb());

    const QString path = helpertest::screenshotPath(QStringLiteral("gaugecloud4_styles.png"));
    ASSERT_TRUE(shot.save(path)) << path.toStdString();
}

TEST(GaugeCloudOnXvfb, StylesScreenshotIsWritten)
{
    const QString xvfbRun = helpertest::findXvfbRun();
    if (xvfbRun.isEmpty())
        GTEST_SKIP() << "Xvfb (xvfb-run) is not installed";
    const QString dir = helpertest::screenshotDir();
    ASSERT_FALSE(dir.isEmpty());
    const QString file = dir + QStringLiteral("/gaugecloud4_styles.png");
    // A picture left by an earlier run would otherwise pass for a new one.
    QFile::remove(file);

    // The child gets its marker and the output folder through the environment, and the name of the
    // disabled test through its command line.
    const helpertest::ChildResult child = helpertest::runUnderXvfb(
        xvfbRun, QStringLiteral("-screen 0 1024x768x24"),
        helpertest::selfChildCommand(QStringLiteral("GaugeCloudXvfbChild.DISABLED_StylesScreenshot")),
        helpertest::xvfbChildEnvironment(kXvfbChild, dir));
    // A gtest process whose filter matches no test also ends with success, so the check asks for
    // one passed test.
    ASSERT_TRUE(helpertest::passedOneTest(child));
    // Loading the file proves more than its existence: QImage is null when the file is missing or
    // cannot be decoded.
    EXPECT_FALSE(QImage(file).isNull());
}

}  // namespace
