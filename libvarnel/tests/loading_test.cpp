/*
 * Checks the Loading indicator, a ring of dots shrinking from the largest to the smallest, both by
 * its private layout values and by the pixels it paints. The layout is computed when a resize is
 * delivered, so configuration comes before the resize and the show. Each paint draws the ring and
 * then moves it on by one position, and grabbing an image is a paint as well; the tests therefore
 * read the index before they grab. The last two tests go through QUIHelper, which works on one
 * shared indicator.
 */
#include <QImage>
#include <QWindow>
#include <QWidget>

#include <cmath>

#include <gtest/gtest.h>

#include "helper/quihelper.h"
#include "loading.h"
#include "offscreen_application.h"
#include "support/boxtest.h"

// Reads the laid-out ring of an indicator (a friend of Loading).
class LoadingGeometryProbe
{
public:
    // The ring position that the largest dot takes in the next paint, not the one now on screen.
    static int index(const Loading &l) { return l.index; }
    static QColor color(const Loading &l) { return l.color; }
    static int dotCount(const Loading &l) { return l.dotCount; }
    static float minDiameter(const Loading &l) { return l.minDiameter; }
    static float maxDiameter(const Loading &l) { return l.maxDiameter; }
    static int interval(const Loading &l) { return l.interval; }
    static bool running(const Loading &l) { return l.timer.isActive(); }
    static float squareWidth(const Loading &l) { return l.squareWidth; }
    static float centerDistance(const Loading &l) { return l.centerDistance; }
    static QList<float> radii(const Loading &l) { return l.radiusList; }
    static QList<QPointF> locations(const Loading &l) { return l.locationList; }
};

namespace {

using Probe = LoadingGeometryProbe;
using ostrel::testsupport::waitUntilPumping;

const QColor kDot(0xf5, 0x25, 0x2c);

// An indicator laid out like the client's: 100 x 100, diameters 10 and 1, 20 dots.
void configure(Loading &loading, const QSize &size, int dots = 20)
{
    // The values go in before the resize because the ring is built from what is set when the
    // resize arrives; set later, they would not reach the layout.
    loading.setDotColor(kDot);
    loading.setDotCount(dots);
    loading.setMaxDiameter(10);
    loading.setMinDiameter(1);
    loading.resize(size);
    loading.show();  // delivers the resize
}

int opaquePixels(const QImage &image, const QRect &area)
{
    int count = 0;
    // Clipping keeps pixel() inside the image. An area wholly outside leaves an empty rectangle,
    // and the count is 0.
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            if (qAlpha(image.pixel(x, y)) >= 128) {
                ++count;
            }
        }
    }
    return count;
}

// The ring position whose dot covers the most pixels.
int largestDotPosition(const Loading &loading, const QImage &image)
{
    const QList<QPointF> centres = Probe::locations(loading);
    int best = -1;
    int bestCount = -1;
    for (int i = 0; i < centres.size(); ++i) {
        const QPoint c = centres.at(i).toPoint();
        // The box reaches 6 pixels to each side, enough for the largest radius of 5. With 20 dots
        // at a distance of 44, neighbouring centres are about 13.8 pixels apart, so a box holds
        // little besides its own dot.
        const int count = opaquePixels(image, QRect(c.x() - 6, c.y() - 6, 13, 13));
        // The strict comparison keeps the first of equal counts, and a ring without dots returns
        // -1.
        if (count > bestCount) {
            bestCount = count;
            best = i;
        }
    }
    return best;
}

QImage grabImage(Loading &loading)
{
    // Grabbing runs the paint code, so each call turns the ring by one position. Take one image
    // and examine that, rather than grabbing again for a second check.
    return loading.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST(Loading, ConstructionAndDefaults)
{
    Loading loading;
    // Exactly these hints; without a parent the framework adds the window type.
    EXPECT_EQ(int(loading.windowFlags() & ~Qt::WindowType_Mask), 0x40800);
    EXPECT_TRUE(loading.isWindow());
    QWidget parent;
    loading.setParent(&parent);
    EXPECT_EQ(int(loading.windowFlags()), 0x40800);
    // Needed before the end of the test: parent was declared later and so is destroyed first, and
    // it would delete this stack object as its child.
    loading.setParent(nullptr);
    EXPECT_TRUE(loading.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(Probe::color(loading), QColor(49, 177, 190));
    EXPECT_EQ(Probe::dotCount(loading), 20);
    EXPECT_EQ(Probe::minDiameter(loading), 5.0f);
    EXPECT_EQ(Probe::maxDiameter(loading), 30.0f);
    EXPECT_EQ(Probe::interval(loading), 50);
    EXPECT_FALSE(Probe::running(loading));
    EXPECT_EQ(Probe::index(loading), 0);
}

TEST(Loading, RingGeometryOfTheClientsValues)
{
    Loading loading;
    configure(loading, QSize(100, 100));
    EXPECT_EQ(Probe::squareWidth(loading), 100.0f);
    // The largest dot then reaches 44 + 5 = 49 of the 50 pixels from the centre to the edge, so it
    // is not cut off.
    EXPECT_EQ(Probe::centerDistance(loading), 44.0f);

    const QList<float> radii = Probe::radii(loading);
    ASSERT_EQ(radii.size(), 20);
    for (int i = 0; i < radii.size(); ++i) {
        // Diameters fall evenly from 10 to 1 over 19 steps, so each radius is about 0.237 smaller
        // than the one before, and the last is 5 - 4.5 = 0.5.
        EXPECT_FLOAT_EQ(radii.at(i), 5.0f - 9.0f / 19.0f / 2.0f * i) << i;
    }
    EXPECT_FLOAT_EQ(radii.last(), 0.5f);

    const QList<QPointF> centres = Probe::locations(loading);
    ASSERT_EQ(centres.size(), 20);
    for (int i = 0; i < centres.size(); ++i) {
        // 20 dots stand 18 degrees apart. The angle is negative and y grows downwards: position 5
        // has -90 degrees, a sine of -1, and so y = 50 + 44 = 94.
        const double angle = -18.0 * i * M_PI / 180.0;
        EXPECT_NEAR(centres.at(i).x(), 50 + 44 * std::cos(angle), 1e-4) << i;
        EXPECT_NEAR(centres.at(i).y(), 50 - 44 * std::sin(angle), 1e-4) << i;
    }
    // Position 0 at 3 o'clock, position 5 at 6 o'clock: clockwise on screen.
    EXPECT_NEAR(centres.at(0).x(), 94, 1e-4);
    EXPECT_NEAR(centres.at(5).y(), 94, 1e-4);
}

TEST(Loading, EachPaintTurnsTheLargestDotOneStepClockwise)
{
    Loading loading;
    configure(loading, QSize(100, 100));
    const int first = Probe::index(loading);  // showing may already have painted
    // 22 paints are more than one full turn of 20, so the step from position 19 back to 0 is
    // covered wherever the ring starts.
    for (int step = 0; step < 22; ++step) {
        const QImage image = grabImage(loading);
        EXPECT_EQ(largestDotPosition(loading, image), (first + step) % 20) << "paint " << step;
    }
}

TEST(Loading, FirstPaintHasTheLargestDotAtThreeOclock)
{
    Loading loading;
    loading.setDotColor(kDot);
    loading.setMaxDiameter(10);
    loading.setMinDiameter(1);
    loading.resize(100, 100);
    // The widget was never shown, so no earlier paint can have moved the ring. Grabbing also
    // delivers the pending resize, without which there would be no dots to draw.
    const QImage image = grabImage(loading);  // the first paint of this widget
    ASSERT_EQ(Probe::locations(loading).size(), 20);
    EXPECT_EQ(largestDotPosition(loading, image), 0);
    // A disc of radius 5 covers about 78 pixels; 60 leaves room for soft edges.
    EXPECT_GT(opaquePixels(image, QRect(89, 45, 11, 11)), 60);   // radius 5 at (94, 50)
    EXPECT_EQ(opaquePixels(image, QRect(40, 40, 21, 21)), 0);     // the middle stays clear
    EXPECT_EQ(qAlpha(image.pixel(2, 2)), 0);                      // transparent background
    EXPECT_EQ(image.pixelColor(94, 50).rgb(), kDot.rgb());
}

TEST(Loading, NonSquareWidgetUsesItsTopLeftSquare)
{
    for (const QSize &size : {QSize(160, 100), QSize(100, 150)}) {
        Loading loading;
        configure(loading, size);
        EXPECT_EQ(Probe::squareWidth(loading), 100.0f);
        const QImage image = grabImage(loading);
        // The 20 discs together cover about 590 pixels, so 300 is well below a full ring yet far
        // above a few stray dots. The equality after it shows that nothing is painted outside the
        // square.
        EXPECT_GT(opaquePixels(image, QRect(0, 0, 100, 100)), 300);
        EXPECT_EQ(opaquePixels(image, image.rect()), opaquePixels(image, QRect(0, 0, 100, 100)))
            << size.width() << "x" << size.height();
    }
}

TEST(Loading, TimerTurnsTheRingAndStopFreezesIt)
{
    Loading loading;
    configure(loading, QSize(100, 100));
    loading.start();
    EXPECT_TRUE(Probe::running(loading));
    const int before = Probe::index(loading);
    // Adding 20 before the remainder keeps the distance positive across the wrap: from 18 to 2 it
    // is (2 - 18 + 20) % 20 = 4.
    EXPECT_TRUE(waitUntilPumping([&] { return (Probe::index(loading) - before + 20) % 20 >= 4; }, 3000));

    loading.stop();
    EXPECT_FALSE(Probe::running(loading));
    ASSERT_TRUE(boxtest::servePosted());  // a repaint already asked for goes through
    const int frozen = Probe::index(loading);
    boxtest::spin(300);  // six of its periods: nothing more may follow
    EXPECT_EQ(Probe::index(loading), frozen);

    // An expose still paints, and so moves the ring by one position.
    const QImage image = grabImage(loading);
    // The image shows the position held before the grab, and the index read after it is one
    // further.
    EXPECT_EQ(largestDotPosition(loading, image), frozen);
    EXPECT_EQ(Probe::index(loading), (frozen + 1) % 20);
}

TEST(Loading, RefreshPaintsAtOnce)
{
    Loading loading;
    configure(loading, QSize(100, 100));
    // The first paints, of the exposure and any asked for by the show, are done.
    ASSERT_TRUE(waitUntilPumping([&] { return loading.windowHandle() && loading.windowHandle()->isExposed(); }));
    ASSERT_TRUE(boxtest::servePosted());
    const int before = Probe::index(loading);
    loading.refresh();
    // No event loop runs between the two readings, so the paint must have happened inside
    // refresh() itself.
    EXPECT_EQ(Probe::index(loading), (before + 1) % 20);
}

TEST(Loading, DotCountsOfOneAndLess)
{
    {
        Loading loading;
        configure(loading, QSize(100, 100), 1);
        ASSERT_EQ(Probe::radii(loading).size(), 1);
        // With one dot there are no steps between dots, and dividing the range by count - 1 would
        // divide by zero. The single dot has the largest radius.
        EXPECT_EQ(Probe::radii(loading).first(), 5.0f);
        EXPECT_NEAR(Probe::locations(loading).first().x(), 94, 1e-4);
        const QImage image = grabImage(loading);
        EXPECT_GT(opaquePixels(image, QRect(89, 45, 11, 11)), 60);
        EXPECT_EQ(opaquePixels(image, image.rect()), opaquePixels(image, QRect(89, 45, 11, 11)));
    }
    // Zero and negative counts both give an empty ring, and painting it must still work.
    for (int dots : {0, -3}) {
        Loading loading;
        configure(loading, QSize(100, 100), dots);
        EXPECT_TRUE(Probe::radii(loading).isEmpty());
        const QImage image = grabImage(loading);
        EXPECT_EQ(opaquePixels(image, image.rect()), 0) << dots;
    }
}

TEST(Loading, ChangedDotCountWaitsForTheNextResize)
{
    Loading loading;
    configure(loading, QSize(100, 100), 20);
    // Changes the number alone; the dot lists stay as they are until the resize below rebuilds
    // them.
    loading.setDotCount(40);
    const QImage image = grabImage(loading);  // paints the ring of 20 dots
    EXPECT_GT(opaquePixels(image, image.rect()), 300);
    EXPECT_EQ(Probe::locations(loading).size(), 20);
    loading.resize(120, 120);
    grabImage(loading);
    EXPECT_EQ(Probe::locations(loading).size(), 40);
}

TEST(LoadingEntry, ShowOverAParentAndHide)
{
    QWidget page;
    page.setGeometry(100, 80, 400, 300);
    page.show();
    QWidget *left = new QWidget(&page);
    left->setGeometry(20, 30, 200, 240);
    left->show();

    // With true as the last argument the indicator is configured, given its parent and started,
    // but stays hidden. The same call with false, further down, shows it.
    QUIHelper::showLoadingMovie(100, kDot, 10, 1, 20, left, true);
    Loading *loading = Loading::Instance();
    EXPECT_EQ(loading->parentWidget(), left);
    EXPECT_TRUE(Probe::running(*loading));
    EXPECT_FALSE(loading->isVisible());
    EXPECT_EQ(loading->size(), QSize(100, 100));
    EXPECT_EQ(Probe::color(*loading), kDot);
    EXPECT_EQ(Probe::dotCount(*loading), 20);
    EXPECT_EQ(Probe::maxDiameter(*loading), 10.0f);
    EXPECT_EQ(Probe::minDiameter(*loading), 1.0f);

    QUIHelper::showLoadingMovie(100, kDot, 10, 1, 20, left, false);
    EXPECT_TRUE(loading->isVisible());
    EXPECT_EQ(QUIHelper::centerBaseForm, left);
    EXPECT_EQ(loading->pos(), QPoint(20 + 100 - 50, 30 + 120 - 50));
    EXPECT_EQ(Probe::centerDistance(*loading), 44.0f);

    QUIHelper::hideLoadingMovie();
    EXPECT_FALSE(Probe::running(*loading));
    // Hiding detaches the indicator but keeps the object, so it no longer depends on the life of
    // the widget it covered.
    EXPECT_EQ(loading->parentWidget(), nullptr);
    EXPECT_FALSE(loading->isVisible());
    EXPECT_EQ(Loading::Instance(), loading);
    // This pointer is shared by the whole program, and left is deleted together with page when the
    // test ends.
    QUIHelper::centerBaseForm = nullptr;
}

TEST(LoadingEntry, AParentThatGoesTakesTheIndicatorWithIt)
{
    Loading *first = nullptr;
    {
        QWidget parent;
        parent.resize(300, 300);
        QUIHelper::showLoadingMovie(100, kDot, 10, 1, 20, &parent, true);
        // Compared while the parent still lives. After the block the pointer dangles and must not
        // be used; comparing it with second would prove nothing either, since a new object may get
        // the same address.
        first = Loading::Instance();
        EXPECT_EQ(first->parentWidget(), &parent);
    }
    QUIHelper::centerBaseForm = nullptr;
    // The next call builds a new indicator instead of using the deleted one.
    QUIHelper::showLoadingMovie(50, kDot, 10, 1, 20, nullptr, true);
    Loading *second = Loading::Instance();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->parentWidget(), nullptr);
    EXPECT_EQ(second->size(), QSize(50, 50));
    QUIHelper::hideLoadingMovie();
}

}  // namespace
