// A GUI thread held busy must not hold up the video: the fake Drevik camera
// streams 25 pictures a second into a live widget that records, while a
// slot on the GUI thread blocks for two seconds of stream. The recording
// keeps every picture the camera sent, the decoder goes on through the
// stall, and afterwards the widget paints the newest picture and counts the
// ones it never painted as skipped for display.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDirIterator>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <mutex>

#include <tarvlog/captureappender.h>

#include "cameras/drevikcamerarig.h"
#include "core_codec/hwdecodeprobe.h"
#include "core_codec/hwdecodesolution.h"
#include "core_live/livevideowidget.h"
#include "core_videobase/abstractvideothread.h"
#include "meltra.h"
#include "support/ffprobeframes.h"
#include "testsupport/wait_qt.h"
#define MELTRA_TEST_WIDGET_APPLICATION
#include "support/testapplication.h"

namespace {

::testing::Environment* const widgetApplication =
    ::testing::AddGlobalTestEnvironment(new meltra_test::TestApplicationOf<QApplication>);

using ostrel::testsupport::waitUntil;
using ostrel::testsupport::waitUntilPumping;

constexpr int kFrames = 150;        // six seconds of stream
constexpr int kStallPictures = 50;  // two seconds of it

class NoProbe : public HwDecodeProbe {
public:
    bool probe(const QList<QSize>&, const Found&) override { return false; }
};

// Numbers every picture the shown thread decodes (on the decode thread) and
// notes, for every picture the widget is handed, which number it had.
class CountingLive : public LiveVideoWidget {
public:
    using LiveVideoWidget::LiveVideoWidget;

    void watch(AbstractVideoThread* thread) {
        QObject::connect(
            thread, &AbstractVideoThread::receiveImage, thread,
            [this](const QImage& image, int) {
                std::lock_guard<std::mutex> lock(mutex_);
                numberOf_[image.cacheKey()] = decoded_.fetch_add(1);
            },
            Qt::DirectConnection);
    }
    AbstractVideoThread* thread0() const { return channelThreads.empty() ? nullptr : channelThreads[0].data(); }
    std::vector<QSharedPointer<AbstractVideoThread>> threads() const { return channelThreads; }

    void receiveImage(const QImage& image, int time) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const auto it = numberOf_.find(image.cacheKey());
            shownNumbers.push_back(it == numberOf_.end() ? -1 : it->second);
        }
        LiveVideoWidget::receiveImage(image, time);
    }

    std::atomic<int> decoded_{0};
    std::vector<int> shownNumbers;  // GUI thread only

private:
    std::mutex mutex_;
    std::map<qint64, int> numberOf_;
};

QString onlyRecording(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, {"*.mp4"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    return files.size() == 1 ? files[0] : QString();
}

TEST(DrevikCameraGuiStall, ABusyGuiThreadSkipsPaintsButNeitherDecodingNorRecording) {
    HwDecodeSolution::setProbe(std::make_shared<NoProbe>());
    ASSERT_TRUE(Meltra::init());
    ScopedLogCapture log({QStringLiteral("meltr")});
    meltra_test::DrevikCameraStream stream;
    stream.video = fake_media::makeH264Frames(kFrames, stream.width, stream.height, 25);
    stream.fps = 25;
    meltra_test::DrevikCameraRig rig(stream);
    ASSERT_TRUE(rig.facade());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());

    {
        CountingLive w(TransDrevik);
        WidgetPara p = w.getWidgetPara();
        p.videoMode = VIDEO_PAINTER;
        w.setWidgetPara(p);
        w.resize(320, 240);
        w.show();
        ASSERT_TRUE(w.init(rig.facade(), 0, 1));
        ASSERT_TRUE(w.start()) << log->messages().join('\n').toStdString();
        w.recordStart(folder.path());
        ASSERT_NE(w.thread0(), nullptr);
        w.watch(w.thread0());
        w.playStart(0);

        ASSERT_TRUE(waitUntilPumping([&] { return w.shownNumbers.size() >= 5; }, 60000))
            << w.decoded_ << " decoded\n" << log->messages().join('\n').toStdString();
        ASSERT_LT(w.decoded_.load(), kFrames - kStallPictures) << "the stall must fall inside the stream";

        // The stall: one slot that keeps the GUI thread until two more
        // seconds of pictures were decoded (a hang guard of a minute).
        int decodedBefore = 0, decodedAfter = 0;
        size_t shownBefore = 0, shownDuring = 0;
        bool stallEnded = false;
        QTimer::singleShot(0, &w, [&] {
            decodedBefore = w.decoded_;
            shownBefore = w.shownNumbers.size();
            stallEnded = waitUntil([&] { return w.decoded_ >= decodedBefore + kStallPictures; }, 60000);
            decodedAfter = w.decoded_;
            shownDuring = w.shownNumbers.size() - shownBefore;
        });
        const std::uint64_t skippedBefore = w.framesSkippedForDisplay();
        ASSERT_TRUE(waitUntilPumping([&] { return decodedAfter > 0; }, 120000));
        EXPECT_TRUE(stallEnded) << "decoding stopped while the GUI thread was busy: " << w.decoded_ - decodedBefore
                                << " pictures";
        EXPECT_EQ(shownDuring, 0u) << "nothing is painted while the GUI thread is held";

        // After the stall: the first picture painted is the newest one, not
        // the oldest one that waited.
        const size_t shownAtEnd = w.shownNumbers.size();
        ASSERT_TRUE(waitUntilPumping([&] { return w.shownNumbers.size() > shownAtEnd; }, 60000));
        EXPECT_GE(w.shownNumbers[shownAtEnd], decodedAfter - 1)
            << "painted picture " << w.shownNumbers[shownAtEnd] << " of " << decodedAfter;
        const std::uint64_t skippedInStall = w.framesSkippedForDisplay() - skippedBefore;
        EXPECT_GE(skippedInStall, static_cast<std::uint64_t>(kStallPictures - 1));
        EXPECT_LE(skippedInStall, static_cast<std::uint64_t>(w.decoded_.load() - decodedBefore));

        // Every picture of the stream reaches the decoder and the recording.
        ASSERT_TRUE(waitUntilPumping([&] { return w.decoded_ >= kFrames; }, 120000))
            << w.decoded_ << " of " << kFrames << " decoded";
        EXPECT_EQ(rig.sentVideoFrames(), static_cast<size_t>(kFrames));
        w.recordStop();
        const auto threads = w.threads();
        w.playStop(true);
        w.stop(true);
        for (const auto& t : threads) EXPECT_TRUE(waitUntilPumping([&] { return !t->isRunning(); }, 60000));
        // Each decoded picture was painted or counted as skipped; at most the
        // one waiting when the widget stopped was neither.
        const std::uint64_t accounted = w.shownNumbers.size() + w.framesSkippedForDisplay();
        EXPECT_LE(accounted, static_cast<std::uint64_t>(kFrames));
        EXPECT_GE(accounted, static_cast<std::uint64_t>(kFrames - 1));
    }

    const QString file = onlyRecording(folder.path());
    ASSERT_FALSE(file.isEmpty()) << "one recording in " << folder.path().toStdString();
    const meltra_test::ProbedFrames probed = meltra_test::probeFrames(file.toStdString());
    ASSERT_TRUE(probed.ran);
    EXPECT_EQ(probed.of("video"), static_cast<int>(rig.sentVideoFrames())) << probed.errors;

    Meltra::release();
    HwDecodeSolution::setProbe(nullptr);
}

}  // namespace
