// The live video widget over the scripted device behind a real WyvNetDevice,
// with the manager's shared thread sets and real FFmpeg: which streams start
// and when play start is reported, the refusals, switching the shown stream
// and its preview reference, stopping with and without other users, talk,
// snapshots, the stream limit, two widgets sharing one stream and the
// stream's picture painted in its quarters.
// Threads meet through Qt's event loop here: ASan/UBSan only.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <tarvlog/captureappender.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "core_codec/hwdecodesolution.h"
#include "core_codec/hwdecodesolutiontable.h"
#include "core_live/dreviklivethread.h"
#include "core_live/livevideowidget.h"
#include "core_live/videothrmux/devlivethrsetmanager.h"
#include "core_runtime/meltraruntime.h"
#include "core_videobase/previewreference.h"
#include "fake_media/media_source.h"
#include "meltra.h"
#include "support/callgate.h"
#include "support/livethreads.h"
#define MELTRA_TEST_WIDGET_APPLICATION
#include "support/testapplication.h"
#include "testsupport/wait_qt.h"

namespace {

using meltra_test::LiveFrame;
using meltra_test::LiveRig;
using Slot = ScriptedDevice::Slot;

::testing::Environment* const widgetApplication =
    ::testing::AddGlobalTestEnvironment(new meltra_test::TestApplicationOf<QApplication>);

bool serveUntil(const std::function<bool()>& done) { return ostrel::testsupport::waitUntilPumping(done, 30000); }

// Opens the widget's state to the tests.
class OpenLiveWidget : public LiveVideoWidget {
public:
    using LiveVideoWidget::LiveVideoWidget;
    AbstractVideoThread* shown() const { return qobject_cast<AbstractVideoThread*>(videoThread); }
    AbstractVideoThread* recording() const { return recordThread; }
    const std::vector<QSharedPointer<AbstractVideoThread>>& threads() const { return channelThreads; }
    AbstractVideoThread* thread(int index) const { return channelThreads.at(static_cast<size_t>(index)).data(); }
    bool running() const { return isRunning; }
    QImage held() const { return image; }
    int resizes = 0;

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::Resize) ++resizes;
        return LiveVideoWidget::event(e);
    }
};

// Feeds a stream with a still picture from a thread of its own until stopped.
class Feeder {
public:
    Feeder(ScriptedDevice& device, int stream, const std::vector<fake_media::Bytes>& video, int width, int height)
        : frames_(meltra_test::liveFrames(fake_media::VideoCodec::H264, video, width, height)) {
        thread_ = std::thread([this, &device, stream] {
            while (!stop_) {
                meltra_test::pushFrames(device, 0, stream, frames_, 0, frames_.size());
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait_for(lock, std::chrono::milliseconds(40), [&] { return stop_.load(); });
            }
        });
    }
    ~Feeder() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
            changed_.notify_all();
        }
        thread_.join();
    }

private:
    std::vector<LiveFrame> frames_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
};

class NoProbe : public HwDecodeProbe {
public:
    bool probe(const QList<QSize>&, const Found&) override { return true; }
};

class LiveWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        HwDecodeSolution::setProbe(std::make_shared<NoProbe>());
        ASSERT_TRUE(Meltra::init());
        rig.device->setTransport(TransDrevik);
    }
    void TearDown() override {
        // Widgets are stopped by each test; what is left winds down here.
        Meltra::release();
        HwDecodeSolution::setProbe(nullptr);
        HwDecodeSolution::clearSolutions();
    }
    void setShortWaits(LiveVideoWidget& w) {
        VideoPara v;
        v.readTimeout = 50;
        v.connectTimeout = 200;  // polled in 100 ms steps
        w.setVideoPara(v);
        WidgetPara p = w.getWidgetPara();
        p.videoMode = VIDEO_PAINTER;
        w.setWidgetPara(p);
    }
    // Stops the widget and serves the threads' last calls until they ended.
    void stopAndServe(OpenLiveWidget& w, bool force) {
        const auto threads = w.threads();
        w.stop(force);
        for (const auto& t : threads) {
            if (t->referenceCount() == 0) serveUntil([&] { return !t->isRunning(); });
        }
    }
    LiveRig rig{1, 2};
    std::vector<fake_media::Bytes> picture = fake_media::makeQuadrantFrames({fake_media::VideoCodec::H264, 320, 240, 5, {}}, 5);
};

TEST_F(LiveWidgetTest, RefusalsAndCallsOutOfOrder) {
    ScopedLogCapture log({QStringLiteral("meltr")});
    OpenLiveWidget w(TransDrevik);
    EXPECT_FALSE(w.start());
    EXPECT_EQ(log->count(QStringLiteral("(lvvdwgt) start not inited"), Logger::Error), 1);
    w.playStart(0);
    EXPECT_EQ(log->count(QStringLiteral("(lvvdwgt) play not started"), Logger::Error), 1);

    EXPECT_FALSE(w.init({}, 0, -1));
    EXPECT_EQ(log->count(QStringLiteral("(lvvdwgt) init invalid param (0x0:-1)"), Logger::Error) +
                  log->count(QStringLiteral("(lvvdwgt) init invalid param ((nil):-1)"), Logger::Error),
              1)
        << log->messages().join('\n').toStdString();
    EXPECT_FALSE(w.init(rig.facade, 0, 0));
    EXPECT_EQ(log->count(QStringLiteral(":0)"), Logger::Error), 1);
    EXPECT_FALSE(w.start()) << "still not initialised";
    // No stream shown: a snapshot is refused with a line, not left to a
    // picture that never comes.
    {
        QTemporaryDir shots;
        ASSERT_TRUE(shots.isValid());
        QSignalSpy snaps(&w, &AbstractVideoWidget::snapImage);
        EXPECT_FALSE(w.snap(shots.path(), true));
        EXPECT_EQ(log->count(QStringLiteral("(lvvdwgt) snapshot of channel 0 refused: no stream shown"),
                             Logger::Warning),
                  1);
        EXPECT_TRUE(QDir(shots.path()).isEmpty());
        EXPECT_EQ(snaps.count(), 0);
    }
    // Neither a query nor talk needs a started widget.
    EXPECT_FALSE(w.isOpenStreamTimeout());
    EXPECT_TRUE(w.isReadStreamTimeout());
    EXPECT_FALSE(w.isStreamExceedMax());
    w.talkStop();
    EXPECT_EQ(rig.device->count(Slot::StopTalk), 0);
}

TEST_F(LiveWidgetTest, BothStreamsStartAndPlayStartWaitsForBoth) {
    OpenLiveWidget w(TransDrevik);
    setShortWaits(w);
    QSignalSpy playStart(&w, &AbstractVideoWidget::sig_receivePlayStart);
    ASSERT_TRUE(w.init(rig.facade, 0, -1));
    {
        meltra_test::CallGate gate(*rig.device, [](const ScriptedDevice::Call& call) {
            return call.slot == Slot::MediaStart && call.stream == 1;
        });
        ASSERT_TRUE(w.start());
        ASSERT_EQ(w.threads().size(), 2u);
        EXPECT_TRUE(w.thread(0)->isOwned());
        EXPECT_TRUE(w.thread(1)->isOwned());
        EXPECT_EQ(w.recording(), w.thread(0));
        EXPECT_EQ(dynamic_cast<DeviceInterface*>(w.thread(1))->getStream(), 1);
        EXPECT_EQ(w.thread(0)->getReadTimeout(), 50);
        EXPECT_EQ(w.thread(0)->getVideoMode(), VIDEO_PAINTER);
        // Stream 0 has reported its play start; stream 1 is held in its start.
        ASSERT_TRUE(serveUntil([&] { return w.thread(0)->getIsOk(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(playStart.count(), 0);
        gate.open();
        ASSERT_TRUE(serveUntil([&] { return playStart.count() == 1; }));
    }
    EXPECT_EQ(playStart.at(0).at(0).toInt(), 0);
    EXPECT_TRUE(serveUntil([&] { return w.running(); }));

    // A second start changes nothing.
    const int starts = rig.device->count(Slot::MediaStart);
    const auto before = w.threads();
    EXPECT_TRUE(w.start());
    EXPECT_EQ(w.threads(), before);
    EXPECT_EQ(rig.device->count(Slot::MediaStart), starts);
    stopAndServe(w, false);
    EXPECT_TRUE(DevLiveThrSetManager::Instance()->getVideoThreadSet(rig.facade).isNull());
}

TEST_F(LiveWidgetTest, MaskTwoSelectsOnlyTheSubStream) {
    OpenLiveWidget w(TransDrevik);
    setShortWaits(w);
    ASSERT_TRUE(w.init(rig.facade, 0, 2));
    ASSERT_TRUE(w.start());
    EXPECT_FALSE(w.thread(0)->isRunning());
    EXPECT_TRUE(w.thread(1)->isRunning());
    EXPECT_FALSE(w.thread(0)->isOwned());
    EXPECT_EQ(w.recording(), w.thread(0)) << "the record thread is the main stream's";
    QSignalSpy playStart(&w, &AbstractVideoWidget::sig_receivePlayStart);
    ASSERT_TRUE(serveUntil([&] { return playStart.count() == 1; }));
    stopAndServe(w, false);
}

TEST_F(LiveWidgetTest, FewerThreadsThanStreamsIsAMismatch) {
    auto* manager = DevLiveThrSetManager::Instance();
    ASSERT_TRUE(manager->newVideoThreadSet(rig.facade, TransDrevik));
    rig.device->setCounts(1, 2, 3);  // the record now claims a third stream
    ScopedLogCapture log({QStringLiteral("meltr")});
    OpenLiveWidget w(TransDrevik);
    ASSERT_TRUE(w.init(rig.facade, 0, -1));
    EXPECT_FALSE(w.start());
    EXPECT_EQ(log->count(QStringLiteral("(lvvdwgt) param mismatch (2:3)"), Logger::Error), 1);
    EXPECT_TRUE(manager->getVideoThreadSet(rig.facade).isNull()) << "nobody held it, so it was released";
}

TEST_F(LiveWidgetTest, ReplaySwitchesThePreviewReference) {
    OpenLiveWidget w(TransDrevik);
    setShortWaits(w);
    w.resize(320, 240);
    ASSERT_TRUE(w.init(rig.facade, 0, -1));
    ASSERT_TRUE(w.start());
    w.playStart(0);
    EXPECT_EQ(w.shown(), w.thread(0));
    EXPECT_EQ(w.thread(0)->previewRef(), 1);

    QCoreApplication::processEvents();
    int resizes = w.resizes;
    w.replay(0);
    EXPECT_EQ(w.thread(0)->previewRef(), 1) << "no second reference for the shown stream";
    ASSERT_TRUE(serveUntil([&] { return w.resizes > resizes; }));

    resizes = w.resizes;
    w.replay(1);
    EXPECT_EQ(w.shown(), w.thread(1));
    EXPECT_EQ(w.thread(0)->previewRef(), 0);
    EXPECT_EQ(w.thread(1)->previewRef(), 1);
    ASSERT_TRUE(serveUntil([&] { return w.resizes > resizes; }));

    w.replay(7);  // beyond the channel's threads: nothing
    EXPECT_EQ(w.shown(), w.thread(1));
    w.playStop(true);
    EXPECT_EQ(w.shown(), nullptr);
    EXPECT_EQ(w.thread(1)->previewRef(), 0);
    stopAndServe(w, false);
}

TEST_F(LiveWidgetTest, StopLeavesAThreadOthersUseUntilForced) {
    auto* manager = DevLiveThrSetManager::Instance();
    {
        OpenLiveWidget w(TransDrevik);
        setShortWaits(w);
        ASSERT_TRUE(w.init(rig.facade, 0, 1));
        ASSERT_TRUE(w.start());
        AbstractVideoThread* thread = w.thread(0);
        // The schedule records the same stream.
        thread->recordStart(AbstractVideoThread::AUTO_RECORD);
        w.stop(false);
        EXPECT_TRUE(thread->isRunning());
        EXPECT_FALSE(thread->isOwned());
        EXPECT_FALSE(manager->getVideoThreadSet(rig.facade).isNull()) << "still referenced";
        // The next start takes the same running thread again.
        ASSERT_TRUE(w.start());
        EXPECT_EQ(w.thread(0), thread);
        w.stop(true);
        EXPECT_TRUE(serveUntil([&] { return !thread->isRunning(); }));
        thread->recordStop(AbstractVideoThread::AUTO_RECORD);
    }
}

TEST_F(LiveWidgetTest, TalkStopSendsOnlyAfterTalkStartEvenWhenBusy) {
    rig.device->script(Slot::StartTalk, {DeviceBusy});
    OpenLiveWidget w(TransDrevik);
    setShortWaits(w);
    QSignalSpy busy(&w, &AbstractVideoWidget::sig_startTalkDeviceBusy);
    ASSERT_TRUE(w.init(rig.facade, 0, 1));
    ASSERT_TRUE(w.start());
    w.talkStop();
    w.talkStart();
    ASSERT_TRUE(serveUntil([&] { return busy.count() == 1; }));
    EXPECT_EQ(rig.device->count(Slot::StopTalk), 0);
    w.talkStop();
    EXPECT_TRUE(rig.device->waitForCalls(Slot::StopTalk, 1));
    w.talkStop();  // talking is over: nothing more
    stopAndServe(w, false);
    EXPECT_EQ(rig.device->count(Slot::StopTalk), 1);
}

TEST_F(LiveWidgetTest, SnapshotAndThePaintedPicture) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    OpenLiveWidget w(TransDrevik);
    setShortWaits(w);
    w.resize(320, 240);
    w.show();
    QSignalSpy snaps(&w, &AbstractVideoWidget::snapImage);
    ASSERT_TRUE(w.init(rig.facade, 0, 1));
    ASSERT_TRUE(w.start());
    w.playStart(0);
    Feeder feed(*rig.device, 0, picture, 320, 240);
    ASSERT_TRUE(serveUntil([&] { return !w.held().isNull(); }));

    // Each colour in its quarter of the painted widget. The picture's size
    // reaches the widget as a queued call of its own, which may come after
    // the first picture: until then that picture is not laid out yet.
    const auto colours = fake_media::quadrantColours();
    const QPoint centres[4] = {{80, 60}, {240, 60}, {80, 180}, {240, 180}};
    QImage shot;
    serveUntil([&] {
        shot = w.grab().toImage();
        for (int q = 0; q < 4; ++q) {
            const QColor got = shot.pixelColor(centres[q]);
            if (std::abs(got.red() - colours[q].r) > 8 || std::abs(got.green() - colours[q].g) > 8 ||
                std::abs(got.blue() - colours[q].b) > 8)
                return false;
        }
        return true;
    });
    for (int q = 0; q < 4; ++q) {
        const QColor got = shot.pixelColor(centres[q]);
        const QColor want(colours[q].r, colours[q].g, colours[q].b);
        EXPECT_LE(std::abs(got.red() - want.red()), 8) << q;
        EXPECT_LE(std::abs(got.green() - want.green()), 8) << q;
        EXPECT_LE(std::abs(got.blue() - want.blue()), 8) << q;
    }

    // The picture comes back as a signal only when asked for a preview.
    EXPECT_TRUE(w.snap(dir.path(), true));
    ASSERT_TRUE(serveUntil([&] { return snaps.count() == 1; }));
    const QString name = snaps.at(0).at(1).toString();
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    EXPECT_TRUE(name.startsWith(dir.path() + "/" + day + "/live/")) << name.toStdString();
    EXPECT_TRUE(name.endsWith(QStringLiteral("_0.jpg"))) << name.toStdString();
    EXPECT_TRUE(serveUntil([&] { return QFileInfo(name).size() > 0; })) << name.toStdString();
    stopAndServe(w, false);
}

TEST_F(LiveWidgetTest, ARefusalForTooManyConnectionsIsReported) {
    rig.device->script(Slot::MediaStart, std::vector<WyvRetError>(10000, ConnLimitReached));
    OpenLiveWidget w(TransDrevik);
    setShortWaits(w);
    QSignalSpy exceed(&w, &AbstractVideoWidget::sig_connExceedMax);
    ASSERT_TRUE(w.init(rig.facade, 0, 1));
    ASSERT_TRUE(w.start());
    w.playStart(0);
    ASSERT_TRUE(serveUntil([&] { return exceed.count() >= 1; }));
    EXPECT_TRUE(w.isStreamExceedMax());
    stopAndServe(w, false);
}

TEST_F(LiveWidgetTest, TwoWidgetsShareOneStream) {
    auto* manager = DevLiveThrSetManager::Instance();
    OpenLiveWidget a(TransDrevik), b(TransDrevik);
    setShortWaits(a);
    setShortWaits(b);
    a.resize(160, 120);
    b.resize(160, 120);
    a.show();
    b.show();
    for (OpenLiveWidget* w : {&a, &b}) {
        ASSERT_TRUE(w->init(rig.facade, 0, 1));
        ASSERT_TRUE(w->start());
        w->playStart(0);
    }
    EXPECT_EQ(a.thread(0), b.thread(0));
    EXPECT_EQ(a.thread(0)->previewRef(), 2);
    Feeder feed(*rig.device, 0, picture, 320, 240);
    ASSERT_TRUE(serveUntil([&] { return !a.held().isNull() && !b.held().isNull(); }));
    // One stream request for both (no time-out happened while frames flow).
    int starts = 0;
    for (const auto& c : rig.device->calls()) starts += c.slot == Slot::MediaStart && c.stream == 0;
    EXPECT_EQ(starts, 1);

    AbstractVideoThread* shared = a.thread(0);
    a.playStop(true);
    a.close();
    EXPECT_TRUE(shared->isRunning());
    EXPECT_FALSE(manager->getVideoThreadSet(rig.facade).isNull());
    b.playStop(false);
    // b's image keeps coming from the thread until it lets go.
    b.playStart(0);
    EXPECT_TRUE(serveUntil([&] { return !b.held().isNull(); }));
    b.playStop(true);
    b.close();
    EXPECT_TRUE(manager->getVideoThreadSet(rig.facade).isNull());
}

// A widget made with a runtime of its own takes its thread set from that
// runtime's manager, never from the default one; the runtime's release ends
// the widget's threads while it still plays, and after a second init the
// widget starts again.
TEST_F(LiveWidgetTest, AWidgetTakesItsSetsFromItsRuntime) {
    MeltraRuntime own;
    own.hwDecodeSolutions().setProbe(std::make_shared<NoProbe>());
    ASSERT_TRUE(own.init());
    DevLiveThrSetManager& manager = own.liveThrSetManager();
    {
        OpenLiveWidget w(manager, TransDrevik);
        setShortWaits(w);
        ASSERT_TRUE(w.init(rig.facade, 0, 1));
        ASSERT_TRUE(w.start());
        ASSERT_EQ(w.threads().size(), 2u);
        EXPECT_FALSE(manager.getVideoThreadSet(rig.facade).isNull());
        EXPECT_TRUE(DevLiveThrSetManager::Instance()->getVideoThreadSet(rig.facade).isNull());
        ASSERT_TRUE(serveUntil([&] { return w.thread(0)->getIsOk(); }));

        // Off the GUI thread, as the library asks: the threads' last calls
        // to the widget block until this thread serves them.
        std::atomic<bool> released{false};
        std::thread releasing([&] {
            own.release();
            released = true;
        });
        const bool down = serveUntil([&] { return released.load(); });
        releasing.join();
        ASSERT_TRUE(down);
        EXPECT_TRUE(manager.getDevLiveThrs().isEmpty());
        const auto before = w.threads();
        EXPECT_TRUE(std::none_of(before.begin(), before.end(), [](const auto& t) { return t->isRunning(); }));
        stopAndServe(w, true);

        ASSERT_TRUE(own.init());
        ASSERT_TRUE(w.start());
        ASSERT_EQ(w.threads().size(), 2u);
        EXPECT_NE(w.thread(0), before[0].data());
        EXPECT_FALSE(manager.getVideoThreadSet(rig.facade).isNull());
        ASSERT_TRUE(serveUntil([&] { return w.thread(0)->getIsOk(); }));
        stopAndServe(w, true);
        EXPECT_TRUE(manager.getVideoThreadSet(rig.facade).isNull());
    }
}

// A widget stopped while its stream thread has just opened and waits in the
// blocking play-start call to it, with a manager that has no worker: the set
// is taken down by the stop itself, on the GUI thread, which waits for the
// stream thread. The stop serves the call on its way, so the thread ends.
TEST_F(LiveWidgetTest, AStopServesAPlayStartItsThreadWaitsIn) {
    DevLiveThrSetManager manager;  // never started: a release waits in its caller
    const PtrDevLiveThrSet set = manager.newVideoThreadSet(rig.facade, TransDrevik);
    ASSERT_FALSE(set.isNull());
    const auto threads = set->getChannelThreads();
    ASSERT_EQ(threads.size(), 2u);
    // Connected before the widget's own connection, so called on the stream
    // thread just before that one posts its blocking call to the widget.
    std::atomic<bool> announced{false};
    QObject::connect(threads[0].data(), &AbstractVideoThread::receivePlayStart, [&] { announced = true; });

    OpenLiveWidget w(manager, TransDrevik);
    setShortWaits(w);
    ASSERT_TRUE(w.init(rig.facade, 0, 1));
    ASSERT_TRUE(w.start());
    ASSERT_EQ(w.thread(0), threads[0].data());
    // Without serving the GUI thread's events: the play start stays posted.
    ASSERT_TRUE(ostrel::testsupport::waitUntil([&] { return announced.load(); }, 30000));

    // Without the served call the stop below never returns: a hang guard
    // that names the fault instead of the test runner's time-out.
    std::atomic<bool> returned{false};
    std::thread guard([&] {
        if (!ostrel::testsupport::waitUntil([&] { return returned.load(); }, 120000)) {
            std::fprintf(stderr, "the widget's stop waits for a stream thread that waits for the widget\n");
            std::_Exit(1);
        }
    });
    w.stop(false);
    returned = true;
    guard.join();

    EXPECT_FALSE(threads[0]->isRunning()) << "the set was taken down by the stop";
    EXPECT_TRUE(manager.getVideoThreadSet(rig.facade).isNull());
    EXPECT_TRUE(w.threads().empty());
    EXPECT_TRUE(serveUntil([&] { return !w.running(); })) << "the thread's end reaches the widget";
}

}  // namespace

namespace {

// 32 threads raise and lower the shown stream's preview counter while four
// widgets start, show, hide and stop on the GUI thread: the counter never
// goes below zero, the thread set stays while anybody shows the stream and
// is taken down once when nobody does.
TEST_F(LiveWidgetTest, ThePreviewCounterHoldsUnderThirtyTwoThreads) {
    auto* manager = DevLiveThrSetManager::Instance();
    std::vector<std::unique_ptr<OpenLiveWidget>> widgets;
    for (int i = 0; i < 4; ++i) {
        widgets.push_back(std::make_unique<OpenLiveWidget>(TransDrevik));
        setShortWaits(*widgets.back());
        ASSERT_TRUE(widgets.back()->init(rig.facade, 0, 1));
        ASSERT_TRUE(widgets.back()->start());
        widgets.back()->playStart(0);
    }
    AbstractVideoThread* source = widgets[0]->thread(0);
    QWeakPointer<DevLiveThrSet> set = manager->getVideoThreadSet(rig.facade);
    ASSERT_FALSE(set.isNull());
    std::atomic<int>& ref = source->previewRef();
    Feeder feed(*rig.device, 0, picture, 320, 240);

    std::atomic<bool> done{false};
    std::atomic<int> lowest{0};
    std::atomic<int> refused{0};
    std::vector<std::thread> users;
    for (int t = 0; t < 32; ++t) {
        users.emplace_back([&] {
            for (int i = 0; i < 3000; ++i) {
                ++ref;
                if (!lowerPreviewRefIfAboveZero(ref)) ++refused;
                const int now = ref.load();
                if (now < lowest.load()) lowest = now;
            }
        });
    }
    std::thread watcher([&] {
        while (!done) {
            const int now = ref.load();
            if (now < lowest.load()) lowest = now;
        }
    });
    for (int round = 0; round < 40; ++round) {
        OpenLiveWidget& w = *widgets[static_cast<size_t>(round % 4)];
        w.playStop(round % 2 == 0);
        if (round % 3 == 0) {
            w.stop(false);
            EXPECT_TRUE(w.start());
        }
        w.playStart(0);
        QCoreApplication::processEvents();
        EXPECT_FALSE(manager->getVideoThreadSet(rig.facade).isNull()) << "round " << round;
    }
    for (std::thread& u : users) u.join();
    done = true;
    watcher.join();

    EXPECT_EQ(lowest.load(), 0);
    EXPECT_EQ(refused.load(), 0) << "a thread's own raise is there for its lower";
    EXPECT_EQ(ref.load(), 4) << "one reference per showing widget";
    for (auto& w : widgets) w->playStop(true);
    EXPECT_EQ(ref.load(), 0);
    // Nobody previews or records: the first stop takes the set down, the
    // later ones find it gone and leave the manager alone.
    stopAndServe(*widgets[0], false);
    EXPECT_TRUE(manager->getVideoThreadSet(rig.facade).isNull());
    for (size_t i = 1; i < widgets.size(); ++i) stopAndServe(*widgets[i], false);
    EXPECT_TRUE(manager->getVideoThreadSet(rig.facade).isNull());
    EXPECT_TRUE(serveUntil([&] { return set.isNull(); })) << "the set was taken down";
}

}  // namespace
