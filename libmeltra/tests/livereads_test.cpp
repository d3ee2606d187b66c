// The read loop of the device live threads over the scripted device: read
// results and when they end the thread, the media start and its refusals,
// the connection check, switching transmission off, stop, and bad packets.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <chrono>
#include <string>

#include <tarvlog/captureappender.h>

#include "core_live/dreviklivethread.h"
#include "core_live/qorvlivevideothread.h"
#include "core_live/tolvanlivethread.h"
#include "support/framepackets.h"
#include "support/livethreads.h"
#include "support/returnsintime.h"
#include "support/testapplication.h"
#include "testsupport/wait.h"

namespace {

using fake_media::VideoCodec;
using meltra_test::HookedLive;
using meltra_test::LiveRig;
using Slot = ScriptedDevice::Slot;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;
using meltra_test::kHourMs;

const std::vector<fake_media::Bytes>& frames() {
    static const std::vector<fake_media::Bytes> f = fake_media::makeH264Frames(10, 64, 48, 5);
    return f;
}

// Before each read: 'E' the device is not connected (the read answers 4 at
// once), 'T' connected with nothing queued (a time-out), 'P' connected with
// a picture queued. Reads past the end of the script are time-outs.
void scriptReads(HookedLive<DrevikLiveThread>& thread, LiveRig& rig, const std::string& script) {
    thread.beforeRead = [&rig, script](int k) {
        const char step = k <= static_cast<int>(script.size()) ? script[static_cast<size_t>(k - 1)] : 'T';
        rig.device->setConnectStatus(step == 'E' ? Connecting : ConnectSucceed);
        if (step == 'P') rig.device->pushVideo(0, 0, VideoCodec::H264, frames()[0], 64, 48, 1000 + k);
    };
}

TEST(LiveReads, ReadResultsEndTheThreadOnlyAtTheFourthErrorInARow) {
    struct Row {
        const char* name;
        std::string script;
        bool ends;
        int errors;  // "read frame error" lines
        int reads;   // made before the thread ended
    };
    const Row rows[] = {
        {"three errors, then a packet", "EEEP", false, 3, 0},
        {"four in a row", "EEEE", true, 4, 4},
        {"time-outs between errors neither count nor reset", "ETETETE", true, 4, 7},
        {"a packet resets the count", "EEEPEEET", false, 6, 0},
        {"a device that is not connected", "EEEEEEEE", true, 4, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LiveRig rig;
        ScopedLogCapture log({"meltr"});
        HookedLive<DrevikLiveThread> thread;
        meltra_test::setUp(thread, rig, 0, 0, 30);
        scriptReads(thread, rig, row.script);
        thread.play();
        const int reads = static_cast<int>(row.script.size());
        if (row.ends) {
            ASSERT_TRUE(thread.waitForEnd(std::chrono::seconds(30)));
            EXPECT_EQ(thread.reads, row.reads);
        } else {
            // Two idle time-outs after the script: the thread still reads.
            ASSERT_TRUE(ostrel::testsupport::waitUntil([&] { return thread.reads >= reads + 2; },
                                                       std::chrono::seconds(60)));
            EXPECT_FALSE(thread.ended());
            thread.stop();
            ASSERT_TRUE(thread.waitForEnd(std::chrono::seconds(30)));
        }
        EXPECT_EQ(log->count("(pvptvthr) 127.0.0.7:0 --> read frame error", Logger::Error), row.errors);
        EXPECT_EQ(log->count("(dklvthr) 127.0.0.7:0 --> read live frame err 4", Logger::Error), row.errors);
        EXPECT_EQ(log->count("(pvptvthr) 127.0.0.7:0 --> exit thread", Logger::Info), 1);
        // Each time-out re-requests the stream; the open asked once.
        const int timeouts = log->count("(dklvthr) 127.0.0.7:0 --> read live frame timeout(30 ms) ", Logger::Info);
        EXPECT_GE(timeouts, static_cast<int>(std::count(row.script.begin(), row.script.end(), 'T')));
        EXPECT_EQ(rig.device->count(Slot::MediaStart), 1 + timeouts);
        // The stream is switched off before each open and when the thread
        // leaves, then only while the device is connected.
        EXPECT_EQ(rig.device->count(Slot::MediaStop), row.ends ? 1 : 2);
    }
}

TEST(LiveReads, StopReturnsABlockedReadAtOnceAndDoesNothingOnAStoppedThread) {
    LiveRig rig;
    HookedLive<DrevikLiveThread> thread;
    meltra_test::setUp(thread, rig, 0, 1, kHourMs);
    thread.stop();
    EXPECT_EQ(rig.device->queued(1), 0);  // no wake-up entry for a thread that never ran
    thread.play();
    // Asleep in the read's wait of an hour.
    ASSERT_TRUE(ostrel::testsupport::waitUntil(
        [&] { return thread.reads >= 1 && ostrel::testsupport::isAsleep(thread.readerTid); }, std::chrono::seconds(60)));
    thread.stop();
    // Ending at all shows the read was woken; the wake-up entry is never
    // missed, so a stop before the wait began ends it just as well.
    ASSERT_TRUE(thread.waitForEnd(std::chrono::seconds(30)));
    EXPECT_EQ(thread.reads, 1);
    thread.wait();
    thread.stop();
    EXPECT_EQ(rig.device->queued(1), 0);
}

TEST(LiveReads, BadPacketsAreDroppedWithOneLineAndTheStreamGoesOn) {
    LiveRig rig;
    ScopedLogCapture log({"meltr"});
    HookedLive<DrevikLiveThread> thread;
    meltra_test::setUp(thread, rig, 0, 0);
    WyvFrameHeader h;
    h.kind = 0;
    h.length = 500;
    h.field16 = 64;
    h.field20 = 48;
    const fake_media::Bytes junk(40, 0x42);
    std::vector<meltra_test::PacketPtr> bad;
    bad.push_back(meltra_test::headerPacket(h, junk, 100));  // length past the packet
    bad.push_back(meltra_test::headerPacket(h, junk, 100));
    WyvFrameHeader audio = h;
    audio.kind = 4;
    audio.length = 40;
    audio.codec = 9;
    bad.push_back(meltra_test::headerPacket(audio, junk));
    bad.push_back(meltra_test::bytesPacket(junk.data(), 20));
    thread.play();
    for (size_t i = 0; i < frames().size(); ++i) {
        rig.device->pushVideo(0, 0, VideoCodec::H264, frames()[i], 64, 48, 1000 + 40 * int64_t(i));
        if (i < bad.size()) {
            ASSERT_TRUE(rig.device->pushRaw(0, bad[i].get()));
        }
    }
    ASSERT_TRUE(thread.waitForRecorded(static_cast<int>(frames().size())));
    EXPECT_EQ(log->count("(pvptvthr) 127.0.0.7:0 --> drop packet", Logger::Warning), 3);
    EXPECT_EQ(log->count("drop packet: payload length 500 beyond the packet of 100 bytes"), 1);
    EXPECT_EQ(log->count("drop packet: unknown audio codec 9"), 1);
    EXPECT_EQ(log->count("drop packet: 20 bytes hold no frame header"), 1);
    EXPECT_FALSE(thread.ended());
}

}  // namespace
