// The OpenGL picture children on a real X server: each widget's cases run in
// a child of this program under xvfb-run (Mesa's software OpenGL), since a
// shown QGLWidget cannot live under offscreen. The children read the drawn
// picture back with grabFrameBuffer().
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "fake_media/media_source.h"
#include "glpicture.h"
#include "nv12widget.h"
#include "testgui/xvfbchild.h"
#include "testsupport/wait_qt.h"
#include "yuvwidget.h"
#define MELTRA_TEST_WIDGET_APPLICATION
#include "support/testapplication.h"

namespace {

using fake_media::Rgb;

// Set before the application exists: the OpenGL ES child asks for ES.
const bool openGlEs = [] {
    // The variable is put only into the environment of the ES child. The parent stays on desktop
    // OpenGL, which DesktopShadersCarryNoPrecisionLines relies on.
    const bool es = qEnvironmentVariableIsSet("MELTRA_TEST_OPENGL_ES");
    if (es) QCoreApplication::setAttribute(Qt::AA_UseOpenGLES);
    return es;
}();

::testing::Environment* const widgetApplication =
    ::testing::AddGlobalTestEnvironment(new meltra_test::TestApplicationOf<QApplication>);

const Rgb kRed{200, 30, 40}, kGreen{20, 180, 60}, kBlue{30, 40, 210}, kGrey{128, 128, 128};
const QColor kBackground(10, 120, 250);

// What the children's shader gives for a sample: luma not range-expanded.
Rgb shaderRgb(fake_media::Yuv s) {
    // Luma is shifted down by 0.0625 but not stretched, so white (luma 235) comes out at about
    // 0.922 - 0.0625 = 0.859, or 219 of 255. Checks on white pixels must allow for that.
    const double y = s.y / 255.0 - 0.0625, u = s.u / 255.0 - 0.5, v = s.v / 255.0 - 0.5;
    // Strong colours can leave the range 0 to 255, so the value is limited before the cast; a
    // negative one has no valid uint8_t conversion.
    auto clamp = [](double c) { return uint8_t(std::lround(std::min(255.0, std::max(0.0, c * 255.0)))); };
    return {clamp(y + 1.13983 * v), clamp(y - 0.39465 * u - 0.58060 * v), clamp(y + 2.03211 * u)};
}
// The expected colour passes through the same 8-bit samples as the picture does, so rounding in
// toYuv() does not count as an error.
Rgb solidOf(Rgb c) { return shaderRgb(fake_media::toYuv(c)); }

::testing::AssertionResult near(QRgb got, Rgb want) {
    // Three steps per channel leave room for rounding in the shader and the frame buffer.
    if (std::abs(qRed(got) - want.r) <= 3 && std::abs(qGreen(got) - want.g) <= 3 &&
        std::abs(qBlue(got) - want.b) <= 3)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << qRed(got) << ", " << qGreen(got) << ", " << qBlue(got)
                                         << "), want (" << int(want.r) << ", " << int(want.g) << ", "
                                         << int(want.b) << ")";
}
::testing::AssertionResult isBackground(QRgb got) {
    return near(got, Rgb{uint8_t(kBackground.red()), uint8_t(kBackground.green()), uint8_t(kBackground.blue())});
}

// A 4:2:0 picture in planes with `padding` bytes after every row, the
// padding filled with white so a reader that ignores the stride shows it.
struct Picture {
    // Every plane row gets the padding: a width of 64 with 40 bytes of padding gives a luma stride
    // of 104 and a chroma stride of 32 + 40 = 72. Width and height must be even, or the last
    // column or row would write its chroma outside its place.
    Picture(int w, int h, std::function<Rgb(int, int)> colour, int padding = 0)
        : width(w), height(h), strideY(w + padding), strideC(w / 2 + padding) {
        y.assign(size_t(strideY) * h, 235);
        u.assign(size_t(strideC) * (h / 2), 128);
        v.assign(u.size(), 128);
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                const fake_media::Yuv s = fake_media::toYuv(colour(c, r));
                y[size_t(r) * strideY + c] = s.y;
                // Chroma comes from the top left pixel of each 2x2 block, without averaging. A
                // colour edge is therefore exact only on even columns and rows.
                if (r % 2 || c % 2) continue;
                u[size_t(r / 2) * strideC + c / 2] = s.u;
                v[size_t(r / 2) * strideC + c / 2] = s.v;
            }
        // The interleaved plane holds U first, then V. Its rows are twice strideC long, so its
        // padding is doubled as well: 144 bytes for the 64 pixel picture with padding 40.
        uv.assign(size_t(strideC) * 2 * (h / 2), 128);
        for (int r = 0; r < h / 2; ++r)
            for (int c = 0; c < w / 2; ++c) {
                uv[size_t(r) * strideC * 2 + 2 * c] = u[size_t(r) * strideC + c];
                uv[size_t(r) * strideC * 2 + 2 * c + 1] = v[size_t(r) * strideC + c];
            }
    }
    int width, height, strideY, strideC;
    std::vector<quint8> y, u, v, uv;
};

// One face for both widgets, so each case runs on both.
struct YuvFace {
    using Widget = YuvWidget;
    // Width and height are passed apart from the picture, so that a test can claim a size that
    // does not fit the planes and strides it hands over.
    static void show(Widget& w, Picture& p, int width, int height, bool nullPlane = false) {
        w.updateFrame(width, height, p.y.data(), nullPlane ? nullptr : p.u.data(), p.v.data(), uint(p.strideY),
                      uint(p.strideC), uint(p.strideC));
    }
    // A raw file's picture as the widget reads it.
    static QByteArray rawPicture(int width, int height, Rgb colour) {
        const fake_media::Bytes b = fake_media::makeSolidYuvPicture(width, height, colour);
        return QByteArray(reinterpret_cast<const char*>(b.data()), int(b.size()));
    }
};
struct Nv12Face {
    using Widget = Nv12Widget;
    // The stride is given in bytes, not in UV pairs, hence strideC * 2. nullPlane takes away the
    // one chroma plane this format has.
    static void show(Widget& w, Picture& p, int width, int height, bool nullPlane = false) {
        w.updateFrame(width, height, p.y.data(), nullPlane ? nullptr : p.uv.data(), uint(p.strideY),
                      uint(p.strideC * 2));
    }
    static QByteArray rawPicture(int width, int height, Rgb colour) {
        // The U plane starts at luma and the V plane at luma + quarter. For 1280x720 that is
        // 921600 and 1152000, and the loop appends 230400 pairs, so the size stays the same as in
        // the planar file.
        QByteArray i420 = YuvFace::rawPicture(width, height, colour);
        const int luma = width * height, quarter = luma / 4;
        QByteArray out = i420.left(luma);
        for (int i = 0; i < quarter; ++i) out.append(i420[luma + i]).append(i420[luma + quarter + i]);
        return out;
    }
};

// Paints into the back buffer and leaves it there, for grabFrameBuffer()
// to read with no swap in between.
template <typename Widget>
class Unswapped : public Widget {
public:
    Unswapped() { this->setAutoBufferSwap(false); }
};

// The DISABLED_ prefix keeps these cases out of a plain run, which has no X server for them.
// GlWidgetsUnderXvfb names them in the command of its child.
template <typename Face>
class DISABLED_GlChild : public ::testing::Test {
protected:
    using Widget = Unswapped<typename Face::Widget>;
    // The palette's window colour is what isBackground() looks for. The widget has the size of the
    // test pictures, so picture and widget pixels match one to one. Nothing is drawn before the
    // window is exposed.
    void SetUp() override {
        QPalette palette = widget.palette();
        palette.setColor(QPalette::Window, kBackground);
        widget.setPalette(palette);
        widget.resize(64, 48);
        widget.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    }
    // updateGL() paints at once, without the event loop, so the image shows the state left by the
    // calls just before it.
    QImage drawn() {
        widget.updateGL();
        return widget.grabFrameBuffer().convertToFormat(QImage::Format_RGB32);
    }
    Widget widget;
};

// These names replace the default index in the suite name. The child's filter is built from them,
// as in DISABLED_GlChild/YuvWidget.*, so they must equal the parameters of GlWidgetsUnderXvfb.
struct FaceNames {
    template <typename T>
    static std::string GetName(int) {
        return std::is_same<T, YuvFace>::value ? "YuvWidget" : "Nv12Widget";
    }
};
using Faces = ::testing::Types<YuvFace, Nv12Face>;
TYPED_TEST_SUITE(DISABLED_GlChild, Faces, FaceNames);

TYPED_TEST(DISABLED_GlChild, SolidPicturesDrawTheMatrixColour) {
    for (Rgb colour : {kRed, kGreen, kBlue, kGrey}) {
        Picture p(64, 48, [&](int, int) { return colour; });
        TypeParam::show(this->widget, p, 64, 48);
        const QImage g = this->drawn();
        // The two corners show that the picture fills the widget to its last pixel.
        for (QPoint at : {QPoint(0, 0), QPoint(32, 24), QPoint(63, 47)})
            EXPECT_TRUE(near(g.pixel(at), solidOf(colour))) << at.x() << "," << at.y();
    }
}

TYPED_TEST(DISABLED_GlChild, PaddedRowsDrawWithoutShear) {
    // A white bar at columns 20 to 23 on black, rows padded by 40 bytes.
    Picture p(64, 48, [](int x, int) { return x >= 20 && x < 24 ? Rgb{255, 255, 255} : Rgb{0, 0, 0}; }, 40);
    TypeParam::show(this->widget, p, 64, 48);
    const QImage g = this->drawn();
    // A reader stepping 64 bytes a row instead of 104 would start row 1 in the white padding of
    // row 0: pixel 5 would come from byte 69 and be bright. Later rows would shift by 40 bytes
    // more each.
    for (int row : {1, 24, 46}) {
        SCOPED_TRACE(row);
        // Column 21 lies inside the bar, away from its edges. The limit of 200 is below the 219
        // that white reaches with this shader.
        EXPECT_GT(qGreen(g.pixel(21, row)), 200);
        EXPECT_LT(qGreen(g.pixel(40, row)), 30);
        EXPECT_LT(qGreen(g.pixel(5, row)), 30);
    }
}

TYPED_TEST(DISABLED_GlChild, UnusablePicturesPaintTheBackground) {
    Picture p(64, 48, [](int, int) { return kRed; });
    struct Row {
        const char* name;
        int width, height;
        bool nullPlane;
    };
    // The last row claims a width of 128 while the luma stride is still 64.
    for (const Row& row : {Row{"width 0", 0, 48, false}, Row{"height 0", 64, 0, false},
                           Row{"null chroma plane", 64, 48, true}, Row{"stride below the width", 128, 48, false}}) {
        SCOPED_TRACE(row.name);
        // Red is drawn first in each round, so a background seen afterwards comes from the refused
        // picture and not from an untouched widget.
        TypeParam::show(this->widget, p, 64, 48);
        ASSERT_TRUE(near(this->drawn().pixel(32, 24), solidOf(kRed)));
        TypeParam::show(this->widget, p, row.width, row.height, row.nullPlane);
        EXPECT_TRUE(isBackground(this->drawn().pixel(32, 24)));
    }
}

TYPED_TEST(DISABLED_GlChild, ClearAfterAPictureLeavesTheBackground) {
    Picture p(64, 48, [](int, int) { return kGreen; });
    TypeParam::show(this->widget, p, 64, 48);
    ASSERT_TRUE(near(this->drawn().pixel(10, 10), solidOf(kGreen)));
    this->widget.clear();
    const QImage g = this->drawn();
    EXPECT_TRUE(isBackground(g.pixel(10, 10)));
    EXPECT_TRUE(isBackground(g.pixel(63, 47)));
}

TYPED_TEST(DISABLED_GlChild, PlayReadsOnePicturePerTickAndFinishesAtTheEnd) {
    // One 4:2:0 picture takes 1280 * 720 * 3 / 2 = 1382400 bytes. The file holds three of them and
    // a third of another, 460800 bytes.
    constexpr int kWidth = 1280, kHeight = 720, kBytes = kWidth * kHeight * 3 / 2;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("pictures.yuv");
    const std::vector<Rgb> colours = {kRed, kGreen, kBlue};
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (Rgb c : colours) ASSERT_EQ(file.write(TypeParam::rawPicture(kWidth, kHeight, c)), kBytes);
        // A truncated last picture.
        ASSERT_EQ(file.write(TypeParam::rawPicture(kWidth, kHeight, kGrey).left(kBytes / 3)), kBytes / 3);
    }
    // The spy counts over all playbacks of this test, so the expected numbers below go 1, 2, 3.
    QSignalSpy finished(&this->widget, &TypeParam::Widget::playFinsh);

    // A file that cannot be opened changes nothing.
    this->widget.setFrameSize(kWidth, kHeight);
    this->widget.play(dir.filePath("missing.yuv"), 25);
    EXPECT_TRUE(isBackground(this->drawn().pixel(32, 24)));

    // Ticks by hand (no event loop runs in between, so the timer stays out).
    this->widget.play(path, 25);
    for (size_t i = 0; i < colours.size(); ++i) {
        SCOPED_TRACE(i);
        this->widget.read();
        EXPECT_TRUE(near(this->drawn().pixel(32, 24), solidOf(colours[i])));
    }
    // A partial read does not yet end playback. The signal comes with the next read, which finds
    // nothing left.
    this->widget.read();  // the truncated picture
    EXPECT_EQ(finished.count(), 0);
    this->widget.read();
    EXPECT_EQ(finished.count(), 1);

    // On the timer, to the end of the file.
    this->widget.play(path, 25);
    // Waiting for at least 2 and then requiring exactly 2 catches a playback that reports its end
    // twice.
    ASSERT_TRUE(ostrel::testsupport::waitUntilPumping([&] { return finished.count() >= 2; }, 60000));
    EXPECT_EQ(finished.count(), 2);

    // stop ends playback and leaves the background.
    this->widget.play(path, 25);
    // stop() emits the signal too, before it returns: no events are processed between the call and
    // the count.
    this->widget.stop();
    EXPECT_EQ(finished.count(), 3);
    EXPECT_TRUE(isBackground(this->drawn().pixel(32, 24)));
}

// Under OpenGL ES (the application attribute set, as the client does where
// only ES exists) both widgets' shaders compile and link.
TEST(DISABLED_GlEsChild, ShadersCompileAndLink) {
    // Without the attribute the shader texts would be the desktop ones, so a run lacking the
    // variable has to fail here.
    ASSERT_TRUE(openGlEs);
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGLES);
    format.setVersion(2, 0);
    QOffscreenSurface surface;
    surface.setFormat(format);
    surface.create();
    QOpenGLContext context;
    context.setFormat(format);
    // The skip leaves exit code 0 and a line in the output, by which the parent tells it from a
    // pass.
    if (!context.create() || !context.isOpenGLES()) GTEST_SKIP() << "Mesa gave no OpenGL ES context here";
    ASSERT_TRUE(context.makeCurrent(&surface));
    for (const glpicture::ShaderTexts& texts : {glpicture::yuvShaders(), glpicture::nv12Shaders()}) {
        // GLSL ES has no default float precision in fragment shaders, so these statements must
        // stand before any float declaration.
        EXPECT_TRUE(texts.fragment.startsWith("precision mediump int;precision mediump float;"));
        QOpenGLShaderProgram program;
        EXPECT_TRUE(program.addShaderFromSourceCode(QOpenGLShader::Vertex, texts.vertex)) << program.log().toStdString();
        EXPECT_TRUE(program.addShaderFromSourceCode(QOpenGLShader::Fragment, texts.fragment))
            << program.log().toStdString();
        // Linking also checks that the two stages agree on the variables passed between them,
        // which compiling each alone cannot show.
        EXPECT_TRUE(program.link()) << program.log().toStdString();
    }
    context.doneCurrent();
}

// The number of TYPED_TEST cases above, expected to pass for each widget. It has to change when a
// case is added or removed.
constexpr int kChildCases = 5;

helpertest::ChildResult runChild(const char* widget, const char* cases, QProcessEnvironment env) {
    return helpertest::runUnderXvfb(helpertest::findXvfbRun(), QStringLiteral("-screen 0 640x480x24"),
                                    helpertest::selfChildCommand(QStringLiteral("DISABLED_GlChild/%1.%2")
                                                                     .arg(QLatin1String(widget), QLatin1String(cases))),
                                    env, 240000);
}

class GlWidgetsUnderXvfb : public ::testing::TestWithParam<const char*> {};

TEST_P(GlWidgetsUnderXvfb, DrawClearAndPlay) {
    if (helpertest::findXvfbRun().isEmpty()) GTEST_SKIP() << "xvfb-run or Xvfb is not installed";
    const helpertest::ChildResult child = runChild(GetParam(), "*", helpertest::xvfbChildEnvironment("gl"));
    EXPECT_TRUE(helpertest::passedTests(child, kChildCases));
}

// The strings serve twice, as the type name in the child's filter and as the suffix of the
// parent's test name.
INSTANTIATE_TEST_SUITE_P(Widgets, GlWidgetsUnderXvfb, ::testing::Values("YuvWidget", "Nv12Widget"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST(GlWidgets, OpenGlEsShadersCompileUnderXvfb) {
    if (helpertest::findXvfbRun().isEmpty()) GTEST_SKIP() << "xvfb-run or Xvfb is not installed";
    QProcessEnvironment env = helpertest::xvfbChildEnvironment("gles");
    env.insert(QStringLiteral("MELTRA_TEST_OPENGL_ES"), QStringLiteral("1"));
    const helpertest::ChildResult child =
        helpertest::runUnderXvfb(helpertest::findXvfbRun(), QStringLiteral("-screen 0 640x480x24"),
                                 helpertest::selfChildCommand(QStringLiteral("DISABLED_GlEsChild.*")), env, 240000);
    // A skipped child also exits with 0, so its output is searched first and the skip is passed on
    // instead of being judged as a pass or failure.
    if (child.finished && child.exitCode == 0 && child.output.contains("[  SKIPPED ] 1 test"))
        GTEST_SKIP() << "Mesa gave no OpenGL ES context under Xvfb";
    EXPECT_TRUE(helpertest::passedOneTest(child));
}

TEST(GlWidgets, DesktopShadersCarryNoPrecisionLines) {
    EXPECT_FALSE(QCoreApplication::testAttribute(Qt::AA_UseOpenGLES));
    for (const glpicture::ShaderTexts& texts : {glpicture::yuvShaders(), glpicture::nv12Shaders()}) {
        EXPECT_FALSE(texts.fragment.contains("precision"));
        // GLSL fills a mat3 by columns: the first three numbers are the share of Y in red, green
        // and blue, the next three that of U, the last three that of V. They are the factors
        // shaderRgb() uses.
        EXPECT_TRUE(texts.fragment.contains("mat3(1.0, 1.0, 1.0,0.0, -0.39465, 2.03211,1.13983, -0.58060, 0.0)"));
    }
}

}  // namespace
