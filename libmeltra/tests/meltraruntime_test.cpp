// The library's runtime: a runtime of its own keeps its parts (manager,
// codec registries, hardware answers, clock, sound seam, video widget parts)
// apart from the default one that the process-wide calls reach; it survives
// a release with live threads still running and starts again after it, and
// going away with threads running takes them down.
// Threads meet through Qt's event loop here: ASan/UBSan only.
#include <gtest/gtest.h>

#include <algorithm>

#include "core_audio/audioseam.h"
#include "core_codec/ffmpeg_registry.h"
#include "core_codec/hwdecodesolution.h"
#include "core_codec/hwdecodesolutiontable.h"
#include "core_live/videothrmux/devlivethrsetmanager.h"
#include "core_runtime/meltraruntime.h"
#include "core_video/deviceinterface.h"
#include "core_videobase/meltraclock.h"
#include "core_videobase/videowidgetparts.h"
#include "support/fakeaudioseam.h"
#include "support/livethreads.h"
#include "support/testapplication.h"

namespace {

using meltra_test::LiveRig;
using Slot = ScriptedDevice::Slot;

// Finds H.264 at 1280×720 whatever it is asked, without touching hardware.
class FoundProbe : public HwDecodeProbe {
public:
    bool probe(const QList<QSize>&, const Found& found) override {
        found(QStringLiteral("H264"), QSize(1280, 720));
        return true;
    }
};

void startAll(const PtrDevLiveThrSet& set) {
    const auto threads = set->getChannelThreads();
    for (size_t i = 0; i < threads.size(); ++i) {
        dynamic_cast<DeviceInterface*>(threads[i].data())->setStreamChannel(0, static_cast<int>(i));
        threads[i]->setReadTimeout(50);
        threads[i]->setOpenSleepTime(200);
        threads[i]->play();
    }
}

bool allEnded(const DevLiveThrSet::Threads& threads) {
    return std::none_of(threads.begin(), threads.end(), [](const auto& t) { return t->isRunning(); });
}

int stopsOf(const ScriptedDevice& device) {
    const auto calls = device.calls();
    return static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                          [](const ScriptedDevice::Call& c) { return c.slot == Slot::MediaStop; }));
}

TEST(MeltraRuntime, TheProcessWideCallsReachTheDefaultRuntime) {
    MeltraRuntime& runtime = MeltraRuntime::defaultRuntime();
    EXPECT_EQ(&MeltraRuntime::defaultRuntime(), &runtime);
    EXPECT_EQ(DevLiveThrSetManager::Instance(), &runtime.liveThrSetManager());
    EXPECT_EQ(&defaultHwDecodeSolutionTable(), &runtime.hwDecodeSolutions());
    EXPECT_EQ(&defaultMeltraClock(), &runtime.clock());
    EXPECT_EQ(&defaultAudioSeamChoice(), &runtime.audioSeam());
    EXPECT_EQ(&videoDecoderRegistry(), &runtime.codecRegistries().videoDecoders);
    EXPECT_EQ(&defaultVideoWidgetParts(), &runtime.videoWidgetParts());
}

TEST(MeltraRuntime, PartsOfAnotherRuntimeStayApart) {
    MeltraRuntime own;
    EXPECT_NE(&own.liveThrSetManager(), DevLiveThrSetManager::Instance());

    // Clock: the own runtime's stands still, the default one stays the system's.
    const QDateTime fixed(QDate(2001, 2, 3), QTime(4, 5, 6));
    own.clock().setSource([fixed] { return fixed; });
    EXPECT_EQ(own.clock().now(), fixed);
    EXPECT_NE(MeltraClock::now().date(), fixed.date());
    own.clock().setSource({});
    EXPECT_NE(own.clock().now().date(), fixed.date());

    // Sound seam: installed on one, the other keeps Qt's calls.
    meltra_test::FakeAudioSeam fake;  // installs itself on the default runtime
    EXPECT_EQ(AudioSeam::current(), &fake);
    EXPECT_NE(own.audioSeam().current(), &fake);
    own.audioSeam().setCurrent(&fake);
    EXPECT_EQ(own.audioSeam().current(), &fake);
    own.audioSeam().setCurrent(nullptr);
    EXPECT_NE(own.audioSeam().current(), &fake);

    // Codec registries: a handle added to one is unknown to the other. The
    // sets link their handles in place, so each gets a handle of its own.
    vdec_handle_s handle{};
    vdec_handle_s sameContext{};
    int context = 0;
    handle.ctx = reinterpret_cast<AVCodecContext*>(&context);
    sameContext.ctx = handle.ctx;
    auto known = [](FfmpegRegistry<vdec_handle_s>& r, const AVCodecContext* ctx) {
        return r.withHandle(ctx, false, [](vdec_handle_s&) { return true; });
    };
    ASSERT_TRUE(own.codecRegistries().videoDecoders.add(&handle));
    EXPECT_FALSE(own.codecRegistries().videoDecoders.add(&handle));
    EXPECT_TRUE(known(own.codecRegistries().videoDecoders, handle.ctx));
    EXPECT_FALSE(known(videoDecoderRegistry(), handle.ctx));
    EXPECT_TRUE(videoDecoderRegistry().add(&sameContext)) << "the default registry had no such context";
    videoDecoderRegistry().remove(&sameContext);
    own.codecRegistries().videoDecoders.remove(&handle);
    EXPECT_FALSE(known(own.codecRegistries().videoDecoders, handle.ctx));

    // Hardware answers: found by the own runtime's probe only.
    own.hwDecodeSolutions().setProbe(std::make_shared<FoundProbe>());
    ASSERT_TRUE(own.init());
    EXPECT_TRUE(own.liveThrSetManager().isRunning());
    EXPECT_FALSE(DevLiveThrSetManager::Instance()->isRunning());
    EXPECT_TRUE(own.hwDecodeSolutions().hasSolution(QStringLiteral("H264"), 1280, 720));
    EXPECT_FALSE(HwDecodeSolution::hasSolution(QStringLiteral("H264"), 1280, 720));
    // The video widgets' parts answer from their runtime's table.
    EXPECT_TRUE(own.videoWidgetParts().hwDecodeSupported(QStringLiteral("H264"), 1280, 720, 1));
    EXPECT_FALSE(own.videoWidgetParts().hwDecodeSupported(QStringLiteral("H264"), 1280, 720, 2));
    own.release();
    EXPECT_FALSE(own.liveThrSetManager().isRunning());
}

TEST(MeltraRuntime, ReleaseWithThreadsRunningThenInitAgain) {
    LiveRig rig{1, 2};
    rig.device->setTransport(TransDrevik);
    auto own = std::make_unique<MeltraRuntime>();
    own->hwDecodeSolutions().setProbe(std::make_shared<FoundProbe>());
    DevLiveThrSetManager& manager = own->liveThrSetManager();
    ASSERT_TRUE(own->init());

    auto first = manager.newVideoThreadSet(rig.facade, TransDrevik);
    ASSERT_TRUE(first);
    startAll(first);
    ASSERT_TRUE(rig.device->waitForCalls(Slot::MediaStart, 2));
    const auto firstThreads = first->getChannelThreads();
    // The set is still held here, its threads running.
    own->release();
    EXPECT_FALSE(manager.isRunning());
    EXPECT_TRUE(allEnded(firstThreads));
    EXPECT_TRUE(first->getChannelThreads().empty());
    EXPECT_TRUE(manager.getDevLiveThrs().isEmpty());
    EXPECT_FALSE(DevLiveThrSetManager::Instance()->isRunning());

    ASSERT_TRUE(own->init());
    EXPECT_TRUE(manager.isRunning());
    auto second = manager.newVideoThreadSet(rig.facade, TransDrevik);
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(manager.getVideoThreadSet(rig.facade), second);
    EXPECT_TRUE(DevLiveThrSetManager::Instance()->getVideoThreadSet(rig.facade).isNull());
    startAll(second);
    ASSERT_TRUE(rig.device->waitForCalls(Slot::MediaStart, 4));
    const auto secondThreads = second->getChannelThreads();
    const int stopsBefore = stopsOf(*rig.device);

    // Going away with the second set's threads running stops them first.
    own.reset();
    EXPECT_TRUE(allEnded(secondThreads));
    EXPECT_TRUE(second->getChannelThreads().empty());
    EXPECT_EQ(stopsOf(*rig.device), stopsBefore + 2);
    // A set held past its runtime is an empty object, nothing more.
    EXPECT_TRUE(second->getDevPtr().isNull());
}

}  // namespace
