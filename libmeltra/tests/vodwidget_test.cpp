// The playback widget over a real playback thread, the scripted device and
// real FFmpeg: the stream's colour on the widget, positions, the end of the
// recording and refusals bringing it back to idle, play finishes of other
// threads ignored, seek and speed by name, the connections that stay after a
// stop, stopping and destroying while frames flow, snapshots and init.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>

#include <tarvlog/captureappender.h>

#include <atomic>
#include <memory>
#include <thread>

#include "core_videobase/recordfilelayout.h"
#include "core_vod/vodthread.h"
#include "core_vod/vodwidget.h"
#include "support/recordings.h"
#include "support/scopedclock.h"
#include "support/vodrig.h"
#include "videowidget/liveplayback.h"
#define MELTRA_TEST_WIDGET_APPLICATION
#include "support/testapplication.h"

namespace {

using meltra_test::LiveFrame;
using meltra_test::near;
using meltra_test::serveUntil;
using meltra_test::VodRig;
using Queue = ScriptedDevice::Queue;
using Slot = ScriptedDevice::Slot;

::testing::Environment* const widgetApplication =
    ::testing::AddGlobalTestEnvironment(new meltra_test::TestApplicationOf<QApplication>);

// The same red, green and blue as in plumVideo below; change both together, or no test will find
// the picture on the widget.
const QColor kPlum(150, 40, 120);
const VodStartPara kStart{QDateTime(QDate(2024, 3, 9), QTime(0, 0)), QDateTime(QDate(2024, 3, 9), QTime(18, 30)),
                          QDateTime(QDate(2024, 3, 9), QTime(9, 15))};

// 20 solid plum pictures of 160 x 120, key frames every 10, made once.
const std::vector<fake_media::Bytes>& plumVideo() {
    // Made on the first call and kept until the program ends. Feeder threads call this too; the
    // language lets one thread build a local static while others wait for it.
    static const std::vector<fake_media::Bytes> frames =
        fake_media::makeVideoFrames({fake_media::VideoCodec::H264, 160, 120, 10, fake_media::Rgb{150, 40, 120}}, 20);
    return frames;
}

// Video without sound. The stamps begin at the given value, so a test that passes 10000 expects
// 10000 as its first position.
std::vector<LiveFrame> plumPictures(int64_t start) {
    return meltra_test::liveFrames(fake_media::VideoCodec::H264, plumVideo(), 160, 120, {}, 3, start);
}

// Draws the widget into an image and takes the middle pixel. The middle comes from the image's
// size, not the widget's, since a scaled screen gives the image more pixels. If there is no image,
// the colour returned is an invalid one.
QColor centreOf(QWidget& w) {
    const QImage g = w.grab().toImage();
    if (g.isNull()) return QColor();
    return g.pixelColor(g.width() / 2, g.height() / 2);
}

// Keeps the recorded order, so [0] is the first call of the slot and back() the latest.
std::vector<ScriptedDevice::Call> callsOf(const ScriptedDevice& device, Slot slot) {
    std::vector<ScriptedDevice::Call> out;
    for (const auto& c : device.calls())
        if (c.slot == slot) out.push_back(c);
    return out;
}

// Keeps the playback queue supplied with plum pictures, stamps rising, until
// destroyed; it never waits on the widget.
class Feeder {
public:
    explicit Feeder(ScriptedDevice& device) : device_(device), thread_([this] { run(); }) {}
    // The flag has to be set before the join, because run leaves its loop only when it sees it.
    // The device is held by reference, so the tests declare the feeder after the rig and it goes
    // first.
    ~Feeder() {
        stop_ = true;
        thread_.join();
    }

private:
    void run() {
        const std::vector<LiveFrame> frames = plumPictures(0);
        // The stamps are counted here and those of the frames are not used, so they go on rising
        // when the 20 pictures repeat: the first pass covers 10000 to 10760 and the second begins
        // at 10800.
        int64_t stamp = 10000;
        while (!stop_) {
            // Each push waits until fewer than 40 packets are queued, so a slow reader holds the
            // feeder back and the queue does not grow without end.
            for (const LiveFrame& f : frames) {
                while (!stop_ && device_.vodQueued(Queue::Playback, 0) >= 40) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                // The wait above also ends when the feeder is being stopped, possibly with the
                // queue still full, so nothing more is pushed then.
                if (stop_) return;
                device_.pushVodVideo(Queue::Playback, 0, f.codec, *f.bytes, f.width, f.height, stamp);
                stamp += 40;
            }
        }
    }
    ScriptedDevice& device_;
    std::atomic<bool> stop_{false};
    // Declared last because members are initialised in this order: the thread begins run at once
    // and already uses device_ and stop_.
    std::thread thread_;
};

// Set up as the client's playback screen does, with short waits.
void setUpCell(VodWidget& widget, const VodRig& rig, VideoMode mode) {
    // All of this has to be in place before start, which hands the values on to the new thread;
    // the first test reads the 50 ms and the video mode back from it.
    VideoPara v;
    v.readTimeout = 50;
    widget.setVideoPara(v);
    // Read, changed and written back, so that the other widget settings stay as they were.
    WidgetPara p = widget.getWidgetPara();
    p.videoMode = mode;
    widget.setWidgetPara(p);
    widget.init(rig.facade, 0);
    widget.setVodStartPara(kStart);
}

// A playback cell with painted pictures.
struct Cell {
    // Tests that only look at calls and signals pass false and do without a window; those that
    // check colours need the widget shown at a size.
    explicit Cell(bool showIt = true) : widget(std::make_unique<VodWidget>()) {
        setUpCell(*widget, rig, VIDEO_PAINTER);
        if (showIt) {
            widget->resize(320, 240);
            widget->show();
        }
    }
    // Finds the thread as a child of the widget, or null if there is none. A stopped thread
    // remains a child until the event loop deletes it, so tests wait for that before they look for
    // the next one.
    VodThread* thread() const { return widget->findChild<VodThread*>(); }
    bool showsPlum() { return near(centreOf(*widget), kPlum); }

    // Declared before the widget, so the device is there first and is destroyed last; a widget
    // that goes while playing still sends its stop to it.
    VodRig rig;
    std::unique_ptr<VodWidget> widget;
};

TEST(VodWidgetPlay, ShowsTheRecordingReportsPositionsAndGoesIdleAtItsEnd) {
    Cell cell;
    QSignalSpy positions(cell.widget.get(), &StandardVideoWidget::receivePosition);
    QSignalSpy started(cell.widget.get(), &AbstractVideoWidget::sig_receivePlayStart);
    QSignalSpy finished(cell.widget.get(), &AbstractVideoWidget::sig_receivePlayFinsh);
    meltra_test::pushVodFrames(*cell.rig.device, Queue::Playback, plumPictures(10000));
    // An idle widget counts as timed out, both before the first start and after the end.
    EXPECT_TRUE(cell.widget->isReadStreamTimeout());

    ASSERT_TRUE(cell.widget->start());
    EXPECT_TRUE(cell.widget->isPlaying());
    // The thread object is deleted behind the test's back, so a plain pointer would dangle; this
    // one turns null.
    QPointer<VodThread> thread = cell.thread();
    ASSERT_FALSE(thread.isNull());
    ASSERT_TRUE(serveUntil([&] { return cell.showsPlum(); })) << centreOf(*cell.widget).name().toStdString();
    ASSERT_TRUE(serveUntil([&] { return positions.count() >= 1; }));
    EXPECT_EQ(positions.at(0).at(0).toLongLong(), 10000);
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(thread->getVideoMode(), VIDEO_PAINTER);
    EXPECT_EQ(thread->getReadTimeout(), 50);

    const auto starts = callsOf(*cell.rig.device, Slot::VodStart);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].channel, 0);
    EXPECT_EQ(starts[0].start.begin, kStart.begin);
    EXPECT_EQ(starts[0].start.end, kStart.end);
    EXPECT_EQ(starts[0].start.seek, kStart.seek);

    // Pushed only now: with the end already in the queue, the widget could go idle and clear the
    // picture before the checks above had seen it.
    cell.rig.device->pushVodEnd(Queue::Playback, 0);
    ASSERT_TRUE(serveUntil([&] { return finished.count() == 1; }));
    EXPECT_FALSE(cell.widget->isPlaying());
    EXPECT_TRUE(cell.widget->isReadStreamTimeout());
    // Deleted through the event loop once it has finished running.
    ASSERT_TRUE(serveUntil([&] { return thread.isNull(); }));
    EXPECT_FALSE(near(centreOf(*cell.widget), kPlum)) << "the picture is cleared";
}

TEST(VodWidgetPlay, ASecondStartChangesNothingAndAStartAfterStopPlaysOnANewThread) {
    Cell cell(false);
    QSignalSpy finished(cell.widget.get(), &AbstractVideoWidget::sig_receivePlayFinsh);
    ASSERT_TRUE(cell.widget->start());
    QPointer<VodThread> first = cell.thread();
    // A start while playing returns true as well, but keeps the running thread.
    ASSERT_TRUE(cell.widget->start());
    EXPECT_EQ(cell.widget->findChildren<VodThread*>().size(), 1);
    EXPECT_EQ(cell.thread(), first.data());
    ASSERT_TRUE(serveUntil([&] { return cell.rig.device->count(Slot::VodStart) == 1; }));

    cell.widget->stop();
    // The finish is counted straight after stop, with no event loop turning in between, so it is
    // sent within the call.
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(cell.widget->isPlaying());
    // The old thread has to be gone before the next start, or thread() could find it in place of
    // the new one.
    ASSERT_TRUE(serveUntil([&] { return first.isNull(); }));
    cell.widget->stop();  // idle: nothing
    EXPECT_EQ(finished.count(), 1);

    ASSERT_TRUE(cell.widget->start());
    EXPECT_TRUE(cell.widget->isPlaying());
    ASSERT_NE(cell.thread(), nullptr);
    ASSERT_TRUE(serveUntil([&] { return cell.rig.device->count(Slot::VodStart) == 2; }));
    cell.widget->stop();
    EXPECT_EQ(finished.count(), 2);
}

TEST(VodWidgetControls, SeekAndSpeedReachTheRunningThreadByNamePauseAndResumeDirectly) {
    Cell cell(false);
    // Before a start nothing reaches the device.
    const QDateTime to(QDate(2024, 3, 9), QTime(11, 0, 5));
    cell.widget->seekFile(to);
    cell.widget->setSpeed(2.0);
    cell.widget->pause();
    cell.widget->resume();
    EXPECT_TRUE(cell.rig.device->calls().empty());

    QSignalSpy finished(cell.widget.get(), &AbstractVideoWidget::sig_receivePlayFinsh);
    ASSERT_TRUE(cell.widget->start());
    // The handle is known only after the device has answered the start, so controls sent earlier
    // could not be expected to carry handle 1.
    ASSERT_TRUE(serveUntil([&] { return cell.rig.device->count(Slot::VodStart) == 1; }));
    cell.widget->seekFile(to);
    cell.widget->setSpeed(0.5);
    cell.widget->setSpeed(2.0);
    cell.widget->pause();
    EXPECT_TRUE(cell.thread()->getIsPause());
    cell.widget->resume();
    EXPECT_FALSE(cell.thread()->getIsPause());

    // Read without waiting: the calls above have reached the device by the time they return.
    const auto seeks = callsOf(*cell.rig.device, Slot::VodSeek);
    ASSERT_EQ(seeks.size(), 1u);
    EXPECT_EQ(seeks[0].time, to);
    EXPECT_EQ(seeks[0].handle, 1u);
    const auto speeds = callsOf(*cell.rig.device, Slot::VodSetSpeed);
    ASSERT_EQ(speeds.size(), 2u);
    EXPECT_EQ(speeds[0].speed, 0);
    EXPECT_EQ(speeds[1].speed, 2);
    EXPECT_EQ(cell.rig.device->count(Slot::VodPause), 1);
    EXPECT_EQ(cell.rig.device->count(Slot::VodResume), 1);

    // After the end of the recording nothing more goes out.
    cell.rig.device->pushVodEnd(Queue::Playback, 0);
    ASSERT_TRUE(serveUntil([&] { return finished.count() == 1; }));
    // Counts calls of all slots, so a late stop or any other stray call would show as well as a
    // control that slipped through.
    const size_t before = cell.rig.device->calls().size();
    cell.widget->seekFile(to);
    cell.widget->setSpeed(4.0);
    cell.widget->pause();
    cell.widget->resume();
    EXPECT_EQ(cell.rig.device->calls().size(), before);
}

TEST(VodWidgetEnd, ARefusedStartIsForwardedThenTheWidgetIsIdle) {
    struct Row {
        const char* name;
        WyvRetError answer;
        const char* signal;
    };
    for (const Row& row : {Row{"stream limit", ConnLimitReached, "exceed"}, Row{"other", DeviceError, "other"}}) {
        SCOPED_TRACE(row.name);
        Cell cell(false);
        cell.rig.device->script(Slot::VodStart, {row.answer});
        QStringList order;
        // Receiver of the four connections below. Declared after order, it is destroyed first and
        // takes them along, so no lambda writes to a list that is gone.
        QObject context;
        QObject::connect(cell.widget.get(), &AbstractVideoWidget::sig_connExceedMax, &context,
                         [&] { order << "exceed"; });
        QObject::connect(cell.widget.get(), &AbstractVideoWidget::sig_otherError, &context, [&] { order << "other"; });
        QObject::connect(cell.widget.get(), &AbstractVideoWidget::sig_receivePlayFinsh, &context,
                         [&] { order << "finish"; });
        QObject::connect(cell.widget.get(), &AbstractVideoWidget::sig_receivePlayStart, &context,
                         [&] { order << "start"; });
        ASSERT_TRUE(cell.widget->start());
        QPointer<VodThread> thread = cell.thread();
        ASSERT_TRUE(serveUntil([&] { return order.contains("finish"); }));
        // Compared as a whole list: the refusal comes first, then one finish, and no start at all.
        // A widget that went idle before passing on the error would fail here.
        EXPECT_EQ(order, QStringList({row.signal, "finish"}));
        EXPECT_FALSE(cell.widget->isPlaying());
        EXPECT_TRUE(cell.widget->isReadStreamTimeout());
        ASSERT_TRUE(serveUntil([&] { return thread.isNull(); }));
    }
}

TEST(VodWidgetEnd, APlayFinishOfAnotherThreadIsIgnored) {
    Cell cell(false);
    QSignalSpy finished(cell.widget.get(), &AbstractVideoWidget::sig_receivePlayFinsh);
    ASSERT_TRUE(cell.widget->start());
    ASSERT_TRUE(serveUntil([&] { return cell.rig.device->count(Slot::VodStart) == 1; }));
    VodThread other;
    // The argument names the thread that finished. Neither a thread the widget does not own, nor
    // null, nor an object that is no thread may end the current playback.
    cell.widget->receivePlayFinsh(&other);
    cell.widget->receivePlayFinsh(nullptr);
    cell.widget->receivePlayFinsh(cell.widget.get());
    EXPECT_TRUE(cell.widget->isPlaying());
    EXPECT_EQ(finished.count(), 0);
    ASSERT_NE(cell.thread(), nullptr);

    // The current thread's own end is taken.
    cell.rig.device->pushVodEnd(Queue::Playback, 0);
    ASSERT_TRUE(serveUntil([&] { return finished.count() == 1; }));
    EXPECT_FALSE(cell.widget->isPlaying());
}

TEST(VodWidgetWiring, ErrorsAndPositionsStayConnectedAfterAStopTheRestDoesNot) {
    Cell cell(false);
    QSignalSpy exceed(cell.widget.get(), &AbstractVideoWidget::sig_connExceedMax);
    QSignalSpy other(cell.widget.get(), &AbstractVideoWidget::sig_otherError);
    QSignalSpy positions(cell.widget.get(), &StandardVideoWidget::receivePosition);
    QSignalSpy started(cell.widget.get(), &AbstractVideoWidget::sig_receivePlayStart);
    QSignalSpy snaps(cell.widget.get(), &AbstractVideoWidget::snapImage);
    ASSERT_TRUE(cell.widget->start());
    ASSERT_TRUE(serveUntil([&] { return started.count() == 1; }));
    QPointer<VodThread> thread = cell.thread();
    // While playing, from the widget's own thread these arrive directly.
    emit thread->sig_otherError();
    // The empty image is enough, since only the number of arrivals counts.
    emit thread->snapImage(QImage(), QStringLiteral("a.jpg"));
    EXPECT_EQ(other.count(), 1);
    EXPECT_EQ(snaps.count(), 1);

    cell.widget->stop();
    // The signals below need the object alive, so nothing between stop and the last of them may
    // turn the event loop, which would delete it.
    ASSERT_FALSE(thread.isNull()) << "deleted through the event loop, not at once";
    EXPECT_TRUE(thread->isFinished());
    emit thread->sig_connExceedMax();
    emit thread->sig_otherError();
    emit thread->receivePosition(4321);
    emit thread->snapImage(QImage(), QStringLiteral("b.jpg"));
    EXPECT_EQ(exceed.count(), 1);
    // One from before the stop and one from after it.
    EXPECT_EQ(other.count(), 2);
    // No pictures were queued in this test, so the one position is the 4321 sent by hand.
    ASSERT_EQ(positions.count(), 1);
    EXPECT_EQ(positions.at(0).at(0).toLongLong(), 4321);
    EXPECT_EQ(snaps.count(), 1) << "the stream connections are gone";
    // The finished notice still reaches the widget base.
    ASSERT_TRUE(serveUntil([&] { return !cell.widget->getIsRunning(); }));
    ASSERT_TRUE(serveUntil([&] { return thread.isNull(); }));
}

TEST(VodWidgetStop, StoppingWhileFramesFlowReturnsAndTheWidgetPlaysAgain) {
    Cell cell;
    QSignalSpy finished(cell.widget.get(), &AbstractVideoWidget::sig_receivePlayFinsh);
    // Feeds across all rounds, so each stop meets a full flow and each new start finds pictures
    // waiting.
    Feeder feeder(*cell.rig.device);
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(cell.widget->start());
        QPointer<VodThread> thread = cell.thread();
        ASSERT_TRUE(serveUntil([&] { return cell.showsPlum(); }));
        cell.widget->stop();
        EXPECT_EQ(finished.count(), round);
        EXPECT_FALSE(cell.widget->isPlaying());
        ASSERT_TRUE(serveUntil([&] { return thread.isNull(); }));
        // Each start gets the next handle, so the last stop of round 2 has to carry 2; a stop with
        // the old handle would show here.
        EXPECT_EQ(callsOf(*cell.rig.device, Slot::VodStop).back().handle, static_cast<unsigned>(round));
    }
    EXPECT_EQ(cell.rig.device->count(Slot::VodStart), 3);
}

TEST(VodWidgetStop, ClosingThePlayingWidgetStopsIt) {
    Cell cell;
    QSignalSpy finished(cell.widget.get(), &AbstractVideoWidget::sig_receivePlayFinsh);
    Feeder feeder(*cell.rig.device);
    ASSERT_TRUE(cell.widget->start());
    ASSERT_TRUE(serveUntil([&] { return cell.showsPlum(); }));
    cell.widget->close();
    // The count is there as soon as close returns, so closing goes through the same stop.
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(cell.widget->isPlaying());
}

TEST(VodWidgetStop, DestroyingAPlayingWidgetStopsItsThreadFirst) {
    Cell cell;
    Feeder feeder(*cell.rig.device);
    ASSERT_TRUE(cell.widget->start());
    ASSERT_TRUE(serveUntil([&] { return cell.showsPlum(); }));
    // Starting has already sent one stop of its own before the device's start, so the destructor's
    // stop is measured against this count.
    const int stopsBefore = cell.rig.device->count(Slot::VodStop);
    // The thread may be handing over a picture right now; Qt would abort on
    // deleting it running, and waiting for it while wired would never end.
    cell.widget.reset();
    ASSERT_EQ(cell.rig.device->count(Slot::VodStop), stopsBefore + 1);
    EXPECT_EQ(callsOf(*cell.rig.device, Slot::VodStop).back().handle, 1u);
}

// Picture planes reach the widget over blocking calls, one per decoded
// picture; the count shows they flow.
class PlaneCountingWidget : public VodWidget {
public:
    using VodWidget::receiveFrame;
    using VodWidget::VodWidget;
    // Counts first, then passes the planes on unchanged, so the widget still does its normal work
    // with them.
    void receiveFrame(int width, int height, quint8* dataY, quint8* dataU, quint8* dataV, uint linesizeY,
                      uint linesizeU, uint linesizeV) override {
        ++planes;
        VodWidget::receiveFrame(width, height, dataY, dataU, dataV, linesizeY, linesizeU, linesizeV);
    }
    std::atomic<int> planes{0};
};

TEST(VodWidgetStop, WithPicturesOverBlockingCallsNeitherStopNorDestructionWaitsForEver) {
    // Decoding runs ahead of the GUI thread, so when the widget stops or goes
    // the decode thread is almost always waiting inside such a call.
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroy" : "stop");
        VodRig rig;
        auto widget = std::make_unique<PlaneCountingWidget>();
        // Set up by hand because Cell uses the painter mode; this mode delivers the planes through
        // receiveFrame.
        setUpCell(*widget, rig, VIDEO_OPENGL);
        Feeder feeder(*rig.device);
        for (int round = 1; round <= 3; ++round) {
            SCOPED_TRACE(round);
            // The count runs on over the rounds, so each round waits for three planes beyond what
            // was there before.
            const int before = widget->planes;
            ASSERT_TRUE(widget->start());
            ASSERT_TRUE(serveUntil([&] { return widget->planes >= before + 3; }));
            // Leaves the widget playing, so that the reset below has to end a running playback.
            if (destroy) break;
            widget->stop();
            EXPECT_FALSE(widget->isPlaying());
        }
        widget.reset();
        // Each playback sends two stops, one before its start and one at its close. Three stopped
        // rounds give 3 starts and 6 stops; the destroyed one gives 1 and 2.
        EXPECT_EQ(rig.device->count(Slot::VodStop), rig.device->count(Slot::VodStart) * 2);
    }
}

TEST(VodWidgetSnap, AnEmptyPathNamesAFileInTheApplicationFolderWithoutPreview) {
    // The second of the day comes from the process id, so two runs of this
    // program never write the same file of the application folder.
    const QDateTime now =
        QDateTime(QDate(2031, 5, 6), QTime(0, 0)).addSecs(QCoreApplication::applicationPid() % 86400);
    meltra_test::ScopedClock clock(now);
    meltra_test::RecordFolder folder;
    Cell cell;
    QSignalSpy snaps(cell.widget.get(), &AbstractVideoWidget::snapImage);
    cell.widget->snap();  // idle: nothing
    const QString appFolder = QCoreApplication::applicationDirPath();
    const QString relative = RecordFileLayout::defaultSnapPath() + QStringLiteral("/2031-05-06/tfcard");
    const QString fileName = RecordFileLayout::timeStamp(now) + QStringLiteral("_0.jpg");
    const QString quiet = appFolder + '/' + relative + '/' + fileName;
    // A file left by an earlier run with the same process id would otherwise satisfy the wait for
    // the snapshot at once.
    QFile::remove(quiet);

    auto feeder = std::make_unique<Feeder>(*cell.rig.device);
    ASSERT_TRUE(cell.widget->start());
    ASSERT_TRUE(serveUntil([&] { return cell.showsPlum(); }));
    cell.widget->snap();
    // Written by the decode path, then finished on this thread. The decode
    // path saves every picture until the finish has read a whole file, so
    // the pictures stop first.
    ASSERT_TRUE(serveUntil([&] { return QFile::exists(quiet); })) << quiet.toStdString();
    feeder.reset();
    ASSERT_TRUE(serveUntil([&] { return !cell.thread()->getIsSnap(); }));
    // The file was written, but a snapshot asked for without preview sends no signal.
    EXPECT_EQ(snaps.count(), 0);

    feeder = std::make_unique<Feeder>(*cell.rig.device);
    // With its own folder and preview on, the path arrives as the second argument of snapImage.
    // The clock stands still, so the file name is the same as before and only the folder differs.
    cell.widget->snap(folder.file("shots"), true);
    ASSERT_TRUE(serveUntil([&] { return snaps.count() >= 1; }));
    // A slow GUI thread lets the decode path save the picture more than once
    // before the finish clears the request; each time it is the preview one.
    for (const QList<QVariant>& seen : snaps)
        EXPECT_EQ(seen.at(1).toString(), folder.file("shots/2031-05-06/tfcard/") + fileName);
    const QImage shot(quiet);
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(near(shot.pixelColor(shot.width() / 2, shot.height() / 2), kPlum));
    // The playback ends before the clean-up, so no late picture can write the file again.
    cell.widget->stop();
    QFile::remove(quiet);
    // Removes the folders from the innermost outwards and stops at the first that is not empty, so
    // other content of the application folder stays.
    QDir(appFolder).rmpath(relative);
}

TEST(VodWidgetInit, BadArgumentsFailAndKeepTheDeviceAndChannel) {
    ScopedLogCapture log({QStringLiteral("meltr")});
    Cell cell(false);
    // A second device that must stay untouched: had the failed init taken it over, the start below
    // would be counted here.
    VodRig second;
    EXPECT_FALSE(cell.widget->init(second.facade, -1));
    EXPECT_FALSE(cell.widget->init(QSharedPointer<WyvNetDevice>(), 0));
    EXPECT_EQ(log->count(QStringLiteral("(dkvodwgt) init param err (0x"), Logger::Error), 2);
    // The device's address varies from run to run, so only the end of the line with the bad
    // channel is matched. The null device has a fixed text and is matched in full below.
    EXPECT_EQ(log->count(QStringLiteral(":-1)"), Logger::Error), 1);
    EXPECT_EQ(log->count(QStringLiteral("(dkvodwgt) init param err (0x0:0)"), Logger::Error), 1);
    EXPECT_TRUE(cell.widget->isReadStreamTimeout());

    ASSERT_TRUE(cell.widget->start());
    ASSERT_TRUE(serveUntil([&] { return cell.rig.device->count(Slot::VodStart) == 1; }));
    EXPECT_EQ(callsOf(*cell.rig.device, Slot::VodStart)[0].channel, 0);
    EXPECT_EQ(second.device->count(Slot::VodStart), 0);
    EXPECT_EQ(cell.thread()->getChannel(), 0);
    EXPECT_EQ(cell.thread()->getStream(), 0);
    cell.widget->stop();
}

}  // namespace
