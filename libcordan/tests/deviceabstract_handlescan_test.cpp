// ctest-labels: tsan
// Frames delivered by stream handle. The "can not find handle" lines are
// limited per process, so this runs in a test program of its own.
#include <gtest/gtest.h>

#include <cstring>

#include <tarvlog/captureappender.h>

#include "core_base/avpacketqueue.h"
#include "core_base/wyvavpacket.h"
#include "support/stubdevice.h"

namespace {

TEST(DeviceAbstractHandles, UnknownHandleIsReportedFourTimesPerEntryPoint) {
    ScopedLogCapture log({"cordan"});
    StubDevice d(1, 2, false);
    int known = 0, unknown = 0;
    d.setStreamHandle(1, &known);
    d.setStreamEnabled(1, true);
    uint8_t bytes[16] = {};
    WyvVideoFrame v;
    v.data = bytes;
    v.length = sizeof bytes;
    WyvAudioFrame a;
    a.data = bytes;
    a.length = sizeof bytes;
    const WyvVideoEncPara vp;
    const WyvAudioEncPara ap;
    for (int i = 0; i < 5; ++i) {
        d.onLiveVideoData(&unknown, -1, -1, &v);
        d.onLiveAudioData(&unknown, -1, 0, &a);
        d.onCodecChanged(&unknown, vp, ap, -1);
    }
    const QString line = QString::asprintf("(dvastt) can not find handle %p", static_cast<void*>(&unknown));
    EXPECT_EQ(log->messages().count(line), 12);  // four for each of the three entry points
    EXPECT_EQ(log->count("can not find handle", Logger::Error), 12);
    EXPECT_EQ(d.getLiveAVQueue(0)->size() + d.getLiveAVQueue(1)->size(), 0);

    // A known handle finds its slot whatever channel and stream say.
    d.onLiveVideoData(&known, -1, -1, &v);
    d.onLiveAudioData(&known, 0, -1, &a);
    EXPECT_EQ(d.getLiveAVQueue(1)->size(), 2);
    EXPECT_EQ(d.findSlotByHandle(&known), 1);
    EXPECT_EQ(d.findSlotByHandle(nullptr), 0);  // slot 0 has no handle yet
    EXPECT_EQ(d.findSlotByHandle(&unknown), -1);
}

}  // namespace
