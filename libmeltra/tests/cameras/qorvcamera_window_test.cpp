// The cloud live view's picture: a live video widget of a cloud device, in a
// real window (a child of this program under Xvfb), shows the four-quarter
// picture that a camera of the qerpc peer's camera mode sends through the
// built agent, reached the UPnP way. The screen grab goes as PNG into
// screenshots/ beside this program. The program moves into a network
// namespace of its own before anything starts; the child inherits it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>

#include <tarvlog/captureappender.h>

#include "cloud/agentrig.h"
#include "cloud/cloudtest.h"
#include "core_cloud/qorv/qorvnetsdk.h"
#include "core_codec/hwdecodeprobe.h"
#include "core_codec/hwdecodesolution.h"
#include "core_facade/wyvnetdevice.h"
#include "core_live/livevideowidget.h"
#include "fake_media/media_source.h"
#include "meltra.h"
#include "cameras/windowrun.h"
#include "testgui/pixel_checks.h"
#include "testgui/xvfbchild.h"
#include "testnet.h"
#define MELTRA_TEST_WIDGET_APPLICATION
#include "support/testapplication.h"
#include "testsupport/wait_qt.h"

namespace {

using meltra_test::LibraryScope;
using meltra_test::serveUntil;
using meltra_test::ShownLive;

using namespace std::chrono_literals;
using cloudtest::AgentRig;

// Names this child to the harness: the parent puts it into the child's environment, and isChild()
// tells the two processes apart by it.
const char kChild[] = "qorvcamera_window";
const char kShot[] = "qorvcamera_live_window.png";
const QSize kWidget(320, 240);

// Registered ahead of the application's environment below, and googletest sets environments up in
// the order they were registered. Swapping the two globals would create the QApplication before
// the move into the namespace.
class NamespaceEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // A problem is kept as text rather than failing here: empty means isolated, and the parent
        // test skips with the text when it is not.
        if (!helpertest::isChild(kChild)) testnet::isolate(&cloudtest::namespaceProblem());
    }
};
::testing::Environment* const namespaceFirst = ::testing::AddGlobalTestEnvironment(new NamespaceEnvironment);
::testing::Environment* const widgetApplication =
    ::testing::AddGlobalTestEnvironment(new meltra_test::TestApplicationOf<QApplication>);

// Whether each quarter of `area` holds mostly its colour of the picture.
bool showsQuarters(const QImage& shot, const QRect& area) {
    // A grab that failed and a file that did not load both count as not showing the picture.
    if (shot.isNull()) return false;
    const auto colours = fake_media::quadrantColours();
    for (int q = 0; q < 4; ++q) {
        // Takes the middle of the quarter, half its width and height, so blurred borders between
        // colours do not count. For a 320 x 240 area, q = 3 starts at 160 + 40 = 200 and 120 + 30
        // = 150 and is 80 x 60.
        const QRect quarter(area.x() + (q % 2) * area.width() / 2 + area.width() / 8,
                            area.y() + (q / 2) * area.height() / 2 + area.height() / 8, area.width() / 4,
                            area.height() / 4);
        const QColor colour(colours[q].r, colours[q].g, colours[q].b);
        // Nine tenths must match: of 80 x 60 = 4800 pixels, 4320 pass and 4319 fail.
        if (helpertest::countPixelsNear(shot, quarter, colour, 12) < quarter.width() * quarter.height() * 9 / 10) return false;
    }
    return true;
}

// The camera's live description, an IoT command of kind 0.
std::string liveDescription() {
    // The backslashes are literal in a raw string. They keep the inner quotes escaped, because
    // Param is a JSON text carried as a string value inside another JSON object.
    const std::string param =
        R"({\"Channel\":0,\"Video\":{\"Encoder\":\"H.264\",\"Width\":320,\"Height\":240,\"FramerateNum\":25,)"
        R"(\"FramerateDen\":1},\"AudioEnable\":0})";
    // Base64 leaves no quotes or backslashes, so the command can be pasted into the outer JSON
    // without a second round of escaping.
    const std::string pbs = QByteArray::fromStdString(R"({"Cmd":16777268,"Param":")" + param + R"("})")
                                .toBase64()
                                .toStdString();
    return std::string(R"({"iot_cmds":{"t":0,"did":")") + AgentRig::kDid + R"(","cmds":[{"cid":1,"pbs":")" + pbs +
           R"("}]}})";
}

// A thread that sends the pictures over and over, 25 a second, until stopped
// (at the latest when it goes).
class StreamingCamera {
public:
    // The thread copies the pictures but refers to the camera, which must outlive this object. It
    // also reads on_, which is declared before thread_ and so is initialised before the thread
    // starts.
    StreamingCamera(qerpc_peer::CameraMode& camera, const std::vector<fake_media::Bytes>& pictures)
        : thread_([this, &camera, pictures] {
              for (uint64_t i = 0; on_.load(); ++i) {
                  qerpc_peer::AvOut f;
                  f.format = 1;
                  // Marks pictures 0 and 25 of a list of 50. The list wraps at a multiple of 25,
                  // so i = 50 sends picture 0 marked again; another length would put marks and
                  // pictures out of step.
                  f.keyFrame = i % 25 == 0;
                  // Number and timestamp follow i and not the list index, so they keep rising when
                  // the list starts over.
                  f.seq = i + 1;
                  f.timestamp = 1700000000000ull + 40 * i;
                  f.payload = pictures[i % pictures.size()];
                  camera.SendAV(f);
                  std::this_thread::sleep_for(40ms);  // pacing: the camera's 25 frames a second
              }
          }) {}
    ~StreamingCamera() { stop(); }
    // May be called twice, as the test and then the destructor do: after the join the thread is no
    // longer joinable. It can wait for the send and the sleep in progress.
    void stop() {
        on_.store(false);
        if (thread_.joinable()) thread_.join();
    }

private:
    std::atomic<bool> on_{true};
    std::thread thread_;
};

// The DISABLED_ prefix keeps this out of an ordinary run; the parent test below starts it by its
// full name in a process of its own.
TEST(QorvCameraWindowChild, DISABLED_Live) {
    ASSERT_TRUE(helpertest::isChild(kChild));
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ASSERT_EQ(cloudtest::namespaceProblem(), "");
    auto rig = std::make_unique<AgentRig>();
    ASSERT_EQ(rig->startError(), "");
    QorvNetSDK* sdk = QorvNetSDK::Instance();
    ASSERT_EQ(rig->createSession(), 0);
    ASSERT_EQ(sdk->openWS(), 0);
    ASSERT_EQ(sdk->bindSession(), 0);
    ASSERT_TRUE(serveUntil([&] { return sdk->isReady(); }));

    auto device = QSharedPointer<WyvNetDevice>::create(ProtoQorv, 1, 1);
    QorvDeviceParam param;
    param.did = QString::fromLatin1(AgentRig::kDid);
    device->setParam(param);
    ASSERT_EQ(device->connect(20, 0), Success);
    auto described = rig->camera().Request(2780, liveDescription());
    ASSERT_TRUE(described.ok());
    std::optional<qerpc_peer::CameraFrame> answer;
    // A zero wait makes each look return at once, so the waiting is done by serveUntil(), which
    // keeps the event loop running meanwhile.
    ASSERT_TRUE(serveUntil([&] { return (answer = rig->camera().WaitAnswer(described.value(), 0ms)).has_value(); }));

    // The camera streams the still picture at its own pace until the test ends.
    const auto pictures = fake_media::makeQuadrantFrames({fake_media::VideoCodec::H264, 320, 240, 25, {}}, 50);
    ASSERT_EQ(pictures.size(), 50u);
    StreamingCamera streaming(rig->camera(), pictures);

    {
        // Declared first in the block, so it goes last: the widget and the log capture are gone
        // before the library is released.
        LibraryScope library;
        ASSERT_TRUE(library.ok);
        ScopedLogCapture log({QStringLiteral("meltr")});
        ShownLive w(TransQorv);
        WidgetPara p = w.getWidgetPara();
        p.videoMode = VIDEO_PAINTER;
        w.setWidgetPara(p);
        w.setWindowFlag(Qt::FramelessWindowHint);
        w.resize(kWidget);
        w.move(0, 0);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        ASSERT_TRUE(w.init(device, 0, 1)) << log->messages().join('\n').toStdString();
        ASSERT_TRUE(w.start()) << log->messages().join('\n').toStdString();
        // Counted on whichever thread emits the signal, because the connections are direct; hence
        // the atomic.
        std::atomic<int> decoded{0};
        for (const auto& t : w.threads())
            QObject::connect(t.data(), &AbstractVideoThread::receiveImage, t.data(),
                             [&decoded](const QImage&, int) { ++decoded; }, Qt::DirectConnection);
        w.playStart(0);

        QImage grabbed;
        // Each turn grabs anew, and the last grab stays in `grabbed` even when the wait times out.
        const bool shown = serveUntil([&] {
            grabbed = helpertest::showAndGrab(&w).convertToFormat(QImage::Format_RGB32);
            return decoded.load() >= 20 && showsQuarters(grabbed, QRect(QPoint(0, 0), kWidget));
        });
        // Saved whether or not the quarters matched, so a failed run leaves its picture to look
        // at.
        if (!grabbed.isNull()) {
            EXPECT_TRUE(grabbed.save(helpertest::screenshotPath(QLatin1String(kShot))));
        }
        EXPECT_TRUE(shown) << decoded.load() << " pictures decoded\n" << log->messages().join('\n').toStdString();
        EXPECT_GE(decoded.load(), 20);
        // These shared pointers keep the threads alive to be asked after stop(). They must have
        // ended before the block does, as their lambda refers to `decoded`.
        const auto threads = w.threads();
        w.stop(true);
        for (const auto& t : threads) EXPECT_TRUE(serveUntil([&] { return !t->isRunning(); }));
    }
    streaming.stop();
    device->disconnect();
    sdk->closeWS();
}

TEST(QorvCameraWindow, TheCloudCamerasPictureReachesTheScreen) {
    if (!cloudtest::namespaceProblem().empty())
        GTEST_SKIP() << "no network namespace: " << cloudtest::namespaceProblem();
    const QString xvfbRun = helpertest::findXvfbRun();
    if (xvfbRun.isEmpty()) GTEST_SKIP() << "xvfb-run or Xvfb is not installed";
    const QString shots = helpertest::screenshotDir();
    ASSERT_FALSE(shots.isEmpty());
    const QString file = shots + QLatin1Char('/') + QLatin1String(kShot);
    // A screenshot left by an earlier run must not pass for this one's.
    QFile::remove(file);

    const helpertest::ChildResult child = helpertest::runUnderXvfb(
        xvfbRun, QStringLiteral("-screen 0 800x600x24"),
        helpertest::selfChildCommand(QStringLiteral("QorvCameraWindowChild.DISABLED_Live")),
        helpertest::xvfbChildEnvironment(kChild, shots), 240000);
    ASSERT_TRUE(helpertest::passedOneTest(child));

    // Judges the PNG as written, so saving is tested along with the picture.
    const QImage image(file);
    ASSERT_FALSE(image.isNull()) << "no screenshot at " << file.toStdString();
    EXPECT_EQ(image.size(), kWidget);
    EXPECT_TRUE(showsQuarters(image.convertToFormat(QImage::Format_RGB32), QRect(QPoint(0, 0), kWidget)));
}

}  // namespace
