// The software children standing in for the Direct3D ones, under offscreen
// (grab()): solid colours by the studio-range matrix, the digital zoom, odd
// widths, null and unusable surfaces, clear, size changes and resizes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <tarvlog/captureappender.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "core_videobase/hw_surface.h"
#include "core_d3d/nv12d3d11widget.h"
#include "core_d3d/nv12d3d9widget.h"
#include "fake_media/media_source.h"
#define MELTRA_TEST_WIDGET_APPLICATION
#include "support/testapplication.h"

namespace {

using fake_media::Rgb;

::testing::Environment* const widgetApplication =
    ::testing::AddGlobalTestEnvironment(new meltra_test::TestApplicationOf<QApplication>);

// The colour the GPU path's pixel shader gives for a studio-range sample.
Rgb shaderRgb(fake_media::Yuv s) {
    // The BT.601 limited-range matrix: luma 16 is black, 235 is full white (1.164383 x 219 rounds
    // to 255), and chroma 128 adds no colour.
    const double y = 1.164383 * (s.y - 16), u = s.u - 128.0, v = s.v - 128.0;
    // Limits before rounding, so a sum below 0 or above 255 cannot wrap in the 8-bit cast.
    auto clamp = [](double c) { return uint8_t(std::lround(std::min(255.0, std::max(0.0, c)))); };
    return {clamp(y + 1.596027 * v), clamp(y - 0.391762 * u - 0.812968 * v), clamp(y + 2.017232 * u)};
}

// A decoder's surface record over planes of its own; colour per pixel, the
// chroma of each 2x2 block from its top-left pixel.
struct Surface {
    // `padding` adds unused bytes to each row, so that stride and width differ. An NV12 surface of
    // odd width needs at least one: its last even column writes the V sample at x + 1, which
    // equals the width.
    Surface(int width, int height, int format, std::function<Rgb(int, int)> colour, int padding = 0) {
        rec.width = width;
        rec.height = height;
        rec.format = format;
        // Chroma sizes round up, so an odd last column or row keeps a sample: width 1281 gives
        // 641.
        const int stride = width + padding, ch = (height + 1) / 2, cw = (width + 1) / 2;
        planes[0].assign(size_t(stride) * height, 0);
        const int cstride = format == HW_SURFACE_NV12 ? stride : cw + padding;
        // NV12 fills one chroma plane and leaves planes[2] empty, which becomes a null pointer
        // with stride 0 in the record below.
        for (int p = 1; p < (format == HW_SURFACE_NV12 ? 2 : 3); ++p) planes[p].assign(size_t(cstride) * ch, 128);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const fake_media::Yuv s = fake_media::toYuv(colour(x, y));
                planes[0][size_t(y) * stride + x] = s.y;
                if (x % 2 || y % 2) continue;
                if (format == HW_SURFACE_NV12) {
                    // x is even here, so it is also the byte offset of the U and V pair: column 6
                    // goes to bytes 6 and 7, while the planar format puts it at index 3 of each
                    // plane.
                    planes[1][size_t(y / 2) * cstride + x] = s.u;
                    planes[1][size_t(y / 2) * cstride + x + 1] = s.v;
                } else {
                    planes[1][size_t(y / 2) * cstride + x / 2] = s.u;
                    planes[2][size_t(y / 2) * cstride + x / 2] = s.v;
                }
            }
        // The record points into this object's own vectors, so the Surface must outlive its use,
        // and a copy would still point at the first one's planes.
        for (int p = 0; p < 3; ++p) {
            rec.planes[p] = planes[p].empty() ? nullptr : planes[p].data();
            rec.strides[p] = p == 0 ? stride : planes[p].empty() ? 0 : cstride;
        }
    }
    // The widgets take the address of the record, passed as bytes, and not the pixels themselves.
    quint8* data() { return reinterpret_cast<quint8*>(&rec); }
    std::vector<uint8_t> planes[3];
    hw_surface_s rec{};
};

// Sends the colour through 8-bit YUV and back, so the expected value carries the same rounding
// loss as the painted one.
Rgb solidOf(Rgb c) { return shaderRgb(fake_media::toYuv(c)); }

void expectNear(QRgb got, Rgb want, const char* where) {
    SCOPED_TRACE(where);
    EXPECT_NEAR(qRed(got), want.r, 3);
    EXPECT_NEAR(qGreen(got), want.g, 3);
    EXPECT_NEAR(qBlue(got), want.b, 3);
}

// The tolerance of expectNear() as a plain answer, for checks that a colour is absent.
bool near(QRgb got, Rgb want) {
    return std::abs(qRed(got) - want.r) <= 3 && std::abs(qGreen(got) - want.g) <= 3 &&
           std::abs(qBlue(got) - want.b) <= 3;
}

// QWidget::grab() renders the widget on the spot, so it need not be shown first.
QImage grabOf(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// Any two differ by at least 150 in some channel, so a tolerance of 3 cannot confuse them.
const Rgb kRed{200, 30, 40}, kGreen{20, 180, 60}, kBlue{30, 40, 210}, kYellow{220, 210, 30};

TEST(Nv12D3D9Widget, SolidSurfacePaintsThatColourOverTheWholeWidget) {
    for (int format : {HW_SURFACE_NV12, HW_SURFACE_YUV420P}) {
        SCOPED_TRACE(format);
        // Rows are 64 + 16 = 80 bytes apart. Reading them as 64 would bring the padding, luma 0
        // and neutral chroma, into the green.
        Surface s(64, 48, format, [](int, int) { return kGreen; }, 16);
        Nv12D3D9Widget w;
        EXPECT_EQ(w.objectName(), "nv12D3D9Widget");
        w.resize(128, 96);
        w.updateFrame(64, 48, s.data(), false);
        const QImage g = grabOf(w);
        expectNear(g.pixel(0, 0), solidOf(kGreen), "top left");
        expectNear(g.pixel(127, 95), solidOf(kGreen), "bottom right");
        expectNear(g.pixel(64, 48), solidOf(kGreen), "middle");
    }
}

TEST(Nv12D3D9Widget, DigitalZoomFillsTheWidgetWithThePart) {
    // Quadrants split at (200, 150); the zoom (100, 50)-(300, 200) takes a
    // part of each.
    Surface s(400, 300, HW_SURFACE_NV12, [](int x, int y) {
        return y < 150 ? (x < 200 ? kRed : kGreen) : (x < 200 ? kBlue : kYellow);
    });
    Nv12D3D9Widget w;
    w.resize(200, 150);
    w.setDigitalZoomRect(QRectF(QPointF(101, 51), QPointF(300, 200)));
    // The odd corner 101, 51 comes out as the even 100, 50. QRect's second corner is inclusive, so
    // 299, 199 makes the part 200 x 150, the widget's own size.
    EXPECT_EQ(w.digitalZoomRect(), QRect(QPoint(100, 50), QPoint(299, 199)));
    w.setDigitalZoom(true);
    w.updateFrame(400, 300, s.data(), false);
    const QImage g = grabOf(w);
    // Source (100..300, 50..200) onto 200x150: one to one, boundary at (100, 100).
    expectNear(g.pixel(10, 10), solidOf(kRed), "top left");
    // Widget pixel (190, 10) is source (290, 60): right of 200 and above 150, hence green.
    expectNear(g.pixel(190, 10), solidOf(kGreen), "top right");
    expectNear(g.pixel(10, 140), solidOf(kBlue), "bottom left");
    expectNear(g.pixel(190, 140), solidOf(kYellow), "bottom right");
    expectNear(g.pixel(90, 90), solidOf(kRed), "just above the split");
    // Source (210, 160), just past the split both ways; (90, 90) before it is source (190, 140).
    expectNear(g.pixel(110, 110), solidOf(kYellow), "just below the split");

    w.setDigitalZoom(false);
    w.update2();
    const QImage whole = grabOf(w);
    expectNear(whole.pixel(10, 10), solidOf(kRed), "zoom off: whole picture");
    expectNear(whole.pixel(190, 140), solidOf(kYellow), "zoom off: whole picture");
}

TEST(Nv12D3D9Widget, OddWidthShowsTheEvenColumnsOnly) {
    // Column 1280 is the only blue one; 1280 columns are shown one to one.
    Surface s(1281, 8, HW_SURFACE_NV12, [](int x, int) { return x == 1280 ? kBlue : kRed; }, 31);
    Nv12D3D9Widget w;
    w.resize(1280, 8);
    w.updateFrame(1281, 8, s.data(), false);
    const QImage g = grabOf(w);
    // Column 1279 is the telling one: squeezing all 1281 columns into the widget would bring blue
    // in at the right edge.
    for (int x : {0, 640, 1279}) expectNear(g.pixel(x, 4), solidOf(kRed), "column");
}

TEST(Nv12D3D9Widget, NullSurfaceClearAndResizes) {
    Surface red(32, 32, HW_SURFACE_NV12, [](int, int) { return kRed; });
    // Differs from the red surface in format as well as size, so the switch below changes both.
    Surface blue(64, 16, HW_SURFACE_YUV420P, [](int, int) { return kBlue; });
    Nv12D3D9Widget w;
    w.resize(64, 64);
    w.updateFrame(32, 32, red.data(), false);
    w.updateFrame(32, 32, nullptr, false);
    expectNear(grabOf(w).pixel(32, 32), solidOf(kRed), "a null surface changes nothing");

    // A new size rebuilds the conversion even without codecChanged.
    w.updateFrame(64, 16, blue.data(), false);
    expectNear(grabOf(w).pixel(32, 32), solidOf(kBlue), "new size");

    // Repaint-on-resize off keeps the last picture, though the surface changed.
    blue.planes[0].assign(blue.planes[0].size(), 16);
    // The luma was refilled at its old length, so the vector kept its buffer and the record's
    // pointer still holds. Luma 16 adds no brightness, so a fresh drawing of the surface would
    // come out darker than the blue expected here.
    w.resize(80, 80);
    expectNear(grabOf(w).pixel(40, 40), solidOf(kBlue), "resize keeps the last picture");
    w.setResizeUpdate(true);
    w.resize(96, 96);
    EXPECT_FALSE(near(grabOf(w).pixel(48, 48), solidOf(kBlue))) << "resize update presents the surface again";

    w.clear();
    // Asks for a repaint after clear(): neither earlier picture may come back from a surface the
    // widget was given before.
    w.update2();
    const QImage cleared = grabOf(w);
    EXPECT_FALSE(near(cleared.pixel(48, 48), solidOf(kBlue)));
    EXPECT_FALSE(near(cleared.pixel(48, 48), solidOf(kRed)));
}

TEST(Nv12D3D9Widget, UnusableSurfacesPaintNothingAndAreLogged) {
    struct Row {
        const char* name;
        // Changes the record only; the planes behind it stay as they were built.
        std::function<void(hw_surface_s&)> spoil;
    };
    const std::vector<Row> rows = {
        {"width 0", [](hw_surface_s& r) { r.width = 0; }},
        {"stride below width", [](hw_surface_s& r) { r.strides[0] = r.width - 2; }},
        {"null chroma plane", [](hw_surface_s& r) { r.planes[1] = nullptr; }},
        {"unknown format", [](hw_surface_s& r) { r.format = 7; }},
    };
    // Each row gets its own widget and log capture, so neither a picture nor a message from the
    // row before can decide its outcome.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedLogCapture log({"meltr"});
        Surface s(32, 32, HW_SURFACE_NV12, [](int, int) { return kRed; });
        // Must come between building the surface, which fills the record, and updateFrame(), which
        // hands it over.
        row.spoil(s.rec);
        Nv12D3D9Widget w;
        w.resize(32, 32);
        w.updateFrame(32, 32, s.data(), false);
        EXPECT_FALSE(near(grabOf(w).pixel(16, 16), solidOf(kRed)));
        EXPECT_TRUE(log->contains("d3d9 stretch rect err"));
    }
}

TEST(Nv12D3D11Widget, PaintsAndClears) {
    Surface s(48, 32, HW_SURFACE_NV12, [](int, int) { return kYellow; });
    Nv12D3D11Widget w;
    EXPECT_EQ(w.objectName(), "nv12D3D11Widget");
    w.resize(96, 64);
    w.updateFrame(48, 32, s.data(), 3, false);
    expectNear(grabOf(w).pixel(50, 30), solidOf(kYellow), "painted");
    w.clear();
    // No update2() is needed in between, since the grab itself paints the widget.
    EXPECT_FALSE(near(grabOf(w).pixel(50, 30), solidOf(kYellow)));
}

}  // namespace
