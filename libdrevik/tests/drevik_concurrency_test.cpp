// Many requests at once on one session while live media flows on it: each
// request gets its own reply (the camera answers some late, so replies come
// back out of order), and the media loses nothing meanwhile.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "drevik/mirv_client.h"
#include "drevik_command_fixture.h"
#include "drevik_media_recorder.h"
#include "fake_media/media_source.h"

using drevik_test::bytesOf;
using drevik_test::Delivered;
using drevik_test::Delivery;
using drevik_test::waitUntil;
using drevik_test::kChannel;
using drevik_test::MediaRecorder;
using drevik_test::sameFrames;
using drevik_test::sentOf;
using fake_drevik::Camera;
using fake_drevik::CameraScript;
using fake_drevik::SentFrame;
using fake_drevik::StreamKind;

namespace {

using ReadFn = int (*)(mirv_session_s*, uint8_t, uint8_t*, uint32_t*);

struct Reader {
    const char* name;
    ReadFn fn;
    uint32_t command;
    int delay_ms;  // the camera's answer time
};

const Reader kReaders[] = {
    {"system info", drevik_get_system_info, 0x10101000, 0},
    {"datetime", drevik_get_datetime, 0x10101004, 0},
    {"audio", drevik_get_audio, 0x10101006, 5},
    {"video", drevik_get_video, 0x10101008, 15},
    {"osd", drevik_get_video_osd, 0x1010100A, 40},
    {"ntp", drevik_get_ntp, 0x1010100E, 0},
    {"motion detect", drevik_get_motion_detect, 0x10101017, 80},
    {"base capability", drevik_get_base_capability, 0x100E1000, 2},
};

constexpr int kRounds = 12;
constexpr uint8_t kStreams[] = {0, 4};

// A reply of its own per command and a size of its own, so a reply handed to
// the wrong waiter shows.
std::vector<uint8_t> replyOf(const Reader& r, size_t index) {
    std::string text = std::string("{\"item\":\"") + r.name + "\",\"fill\":\"";
    text.append(40 + 97 * index, static_cast<char>('a' + index));
    text += "\"}";
    return bytesOf(text);
}

class Concurrency : public drevik_test::CommandSession {
protected:
    void SetUp() override {
        CommandSession::SetUp();
        MediaRecorder::install(init_);
        MediaRecorder::clear();
        MediaRecorder::keepBytes(false);
    }
};

}  // namespace

TEST_F(Concurrency, ConcurrentRequestsOnOneSessionWhileLiveMediaFlows) {
    start();
    Camera camera;
    camera.script([&](CameraScript& s) {
        for (size_t i = 0; i < std::size(kReaders); ++i) {
            s.replies[kReaders[i].command].payload = replyOf(kReaders[i], i);
            s.replies[kReaders[i].command].delay_ms = kReaders[i].delay_ms;
        }
        s.live_default.fps = 100;
        s.live_default.synthetic = {12000, 1200, 10};
        s.live_default.audio_frames =
            std::make_shared<const std::vector<fake_media::Bytes>>(fake_media::makeG711Frames(4, 320));
    });
    mirv_session_s* session = connect(camera, 0x00020002);
    ASSERT_NE(session, nullptr);
    for (uint8_t stream : kStreams) ASSERT_EQ(drevik_live_start(session, kChannel, stream), 100);
    ASSERT_TRUE(waitUntil([] { return MediaRecorder::count(Delivery::Live) >= 20; }));

    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    std::vector<std::vector<std::string>> problems(std::size(kReaders));
    for (size_t i = 0; i < std::size(kReaders); ++i) {
        threads.emplace_back([&, i] {
            const Reader& r = kReaders[i];
            const std::vector<uint8_t> want = replyOf(r, i);
            for (int round = 0; round < kRounds; ++round) {
                std::vector<uint8_t> buf(2048, 0xEE);
                uint32_t len = static_cast<uint32_t>(buf.size());
                const int result = r.fn(session, kChannel, buf.data(), &len);
                buf.resize(len <= buf.size() ? len : buf.size());
                if (result != 100 || buf != want) {
                    ++failures;
                    problems[i].push_back("round " + std::to_string(round) + ": result " + std::to_string(result) +
                                          ", " + std::to_string(len) + " bytes");
                }
            }
        });
    }
    const size_t during_start = MediaRecorder::count(Delivery::Live);
    for (auto& t : threads) t.join();
    const size_t during_end = MediaRecorder::count(Delivery::Live);
    EXPECT_EQ(failures.load(), 0);
    for (size_t i = 0; i < std::size(kReaders); ++i)
        for (const auto& p : problems[i]) ADD_FAILURE() << kReaders[i].name << " " << p;
    EXPECT_GT(during_end, during_start + 20) << "media kept flowing while the requests ran";

    for (uint8_t stream : kStreams) EXPECT_EQ(drevik_live_stop(session, kChannel, stream), 100);
    EXPECT_TRUE(waitUntil([&] { return camera.runningStreams() == 0; }));
    const std::vector<SentFrame> sent = camera.sentFrames();
    EXPECT_TRUE(waitUntil([&] { return MediaRecorder::count(Delivery::Live) >= sent.size(); }, 10000));
    ASSERT_TRUE(drevik_test::roundTrip(camera, session)) << "nothing more came before the marker's reply";
    for (uint8_t stream : kStreams) {
        SCOPED_TRACE("stream " + std::to_string(stream));
        EXPECT_TRUE(sameFrames(sentOf(sent, StreamKind::Live, stream), MediaRecorder::of(Delivery::Live, stream)));
    }

    // Every request went out once.
    for (const Reader& r : kReaders) {
        int seen = 0;
        for (const auto& q : camera.requests()) seen += q.head.command == r.command ? 1 : 0;
        EXPECT_EQ(seen, kRounds) << r.name;
    }
    EXPECT_EQ(mirv_client_online_count(), 1u);
}
