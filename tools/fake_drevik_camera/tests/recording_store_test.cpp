// The fake camera's recordings, seen by a bare version-2 client: month and
// day answers, empty answers, the result script, and playbacks and downloads
// of a span with their description, position, pace and end.
#include "fake_drevik_camera/camera.h"

#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <map>
#include <thread>
#include <string>
#include <vector>

#include "camera_client.h"
#include "fake_media/media_check.h"

using fake_drevik::Camera;
using fake_drevik::localSeconds;
using fake_drevik::localText;
using fake_drevik::recording;
using fake_drevik::SentFrame;
using fake_drevik::StreamKind;
using fake_drevik_test::Bytes;
using fake_drevik_test::CameraClient;
using fake_drevik_test::le;
using fake_drevik_test::Received;

namespace {

constexpr uint32_t kQuery = 0x11021000;
constexpr uint32_t kQueryReply = 0x11031000;
constexpr uint32_t kStart = 0x11021001;
constexpr uint32_t kStop = 0x11021002;
constexpr uint32_t kPause = 0x11021003;
constexpr uint32_t kResume = 0x11021004;
constexpr uint32_t kSeek = 0x11021005;
constexpr uint32_t kDownload = 0x11021007;
constexpr uint32_t kSpeed = 0x11021009;

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string textOf(const Bytes& b) { return std::string(b.begin(), b.end()); }

class RecordingStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(client_.openSession()); }

    // The acknowledgement (token `token`) and every result up to `results`.
    std::vector<Received> ask(const std::string& query, uint32_t id, size_t results, uint8_t channel = 0) {
        client_.request(kQuery, 0, id, ++token_, text(query), channel);
        std::vector<Received> out;
        while (out.size() < results + 1) {
            auto r = client_.next(1500);
            if (!r) break;
            out.push_back(std::move(*r));
        }
        return out;
    }

    Camera camera_;
    CameraClient client_{camera_};
    uint64_t token_ = 0;
};

TEST(LocalTimes, TextsReadBackAndOnlyValidOnesParse) {
    const int64_t t = localSeconds(2024, 5, 5, 10, 30, 15);
    EXPECT_EQ(localText(t), "20240505T103015");
    EXPECT_EQ(fake_drevik::parseLocalText("20240505T103015"), t);
    for (const char* bad : {"", "20240505 103015", "20241305T103015", "20240230T000000", "20240505T103015Z",
                            "2024050T5103015"})
        EXPECT_FALSE(fake_drevik::parseLocalText(bad)) << bad;
}

TEST_F(RecordingStoreTest, MonthAndDayAnswers) {
    // The 1st, and a span from the 3rd into the 4th.
    camera_.recordings().add(0, recording(localSeconds(2024, 5, 1, 10), localSeconds(2024, 5, 1, 11)));
    camera_.recordings().add(0, recording(localSeconds(2024, 5, 3, 23, 50), localSeconds(2024, 5, 4, 0, 10)));
    camera_.recordings().add(1, recording(localSeconds(2024, 5, 9, 1), localSeconds(2024, 5, 9, 2)));
    auto got = ask("{\"QueryType\":1,\"Month\":202405}", 5, 1);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].head.token, token_) << "the acknowledgement first";
    EXPECT_EQ(got[0].head.result, 100u);
    EXPECT_EQ(got[1].head.command, kQueryReply);
    EXPECT_EQ(got[1].head.token, 0u);
    EXPECT_EQ(got[1].head.value, 5u);
    EXPECT_EQ(got[1].stream, 16);
    EXPECT_EQ(textOf(got[1].payload), "{\"Days\":13}");

    got = ask("{\"QueryType\":0,\"BeginTime\":\"20240503T000000\",\"EndTime\":\"20240503T235959\"}", 6, 1);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(textOf(got[1].payload),
              "{\"SumNum\":1,\"VodList\":[{\"BeginTime\":\"20240503T235000\",\"EndTime\":\"20240504T001000\"}]}");
    got = ask("{\"QueryType\":1,\"Month\":202405}", 7, 1, 1);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].channel, 1);
    EXPECT_EQ(textOf(got[1].payload), "{\"Days\":256}");
    // Not a query it knows.
    got = ask("{\"QueryType\":1,\"Month\":202413}", 8, 0);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].head.result, 111u);
}

TEST_F(RecordingStoreTest, ResultsFollowTheirScriptAndEmptyAnswersTheirCode) {
    for (int i = 0; i < 5; ++i) {
        const int64_t begin = localSeconds(2024, 5, 5, i);
        camera_.recordings().add(0, recording(begin, begin + 60));
    }
    const std::string day = "{\"QueryType\":0,\"BeginTime\":\"20240505T000000\",\"EndTime\":\"20240505T235959\"";
    auto got = ask(day + ",\"PageSize\":2}", 1, 3);
    ASSERT_EQ(got.size(), 4u);
    std::vector<size_t> sizes;
    for (size_t i = 1; i < got.size(); ++i) {
        cJSON* json = cJSON_ParseWithLength(reinterpret_cast<const char*>(got[i].payload.data()), got[i].payload.size());
        ASSERT_NE(json, nullptr);
        EXPECT_EQ(cJSON_GetObjectItem(json, "SumNum")->valueint, 5);
        sizes.push_back(static_cast<size_t>(cJSON_GetArraySize(cJSON_GetObjectItem(json, "VodList"))));
        cJSON_Delete(json);
    }
    EXPECT_EQ(sizes, (std::vector<size_t>{2, 2, 1}));

    camera_.recordings().script([](fake_drevik::QueryScript& s) {
        s.page_size = 4;
        s.messages = 1;
        s.sum_num = 9;
        s.gap_ms = 50;
    });
    got = ask(day + "}", 2, 2);
    ASSERT_EQ(got.size(), 2u) << "one result only";
    EXPECT_EQ(textOf(got[1].payload).rfind("{\"SumNum\":9,", 0), 0u);

    // Nothing there: the code, or an empty result.
    const std::string otherDay = "{\"QueryType\":0,\"BeginTime\":\"20240506T000000\",\"EndTime\":\"20240506T235959\"}";
    camera_.recordings().script([](fake_drevik::QueryScript& s) { s = {}; });
    got = ask(otherDay, 3, 0);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].head.result, 137u);
    camera_.recordings().script([](fake_drevik::QueryScript& s) { s.empty_code = 100; });
    got = ask(otherDay, 4, 1);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(textOf(got[1].payload), "{\"SumNum\":0}");
    got = ask("{\"QueryType\":1,\"Month\":202406}", 5, 1);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(textOf(got[1].payload), "{\"Days\":0}");

    // A scripted acknowledgement wins; then no result follows.
    camera_.script([](fake_drevik::CameraScript& s) { s.replies[kQuery].result = 140; });
    got = ask(day + "}", 6, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].head.result, 140u);
}

TEST_F(RecordingStoreTest, APlaybackRunsFromTheKeyFrameBeforeItsPositionToItsEnd) {
    const int64_t begin = localSeconds(2024, 5, 5, 10);
    fake_drevik::Recording r = recording(begin, begin + 3);
    r.media.fps = 100;
    camera_.recordings().add(0, r);
    // From 1.3 s in: the key frame at 1.25 s (frame 125 of 25 each).
    const std::string start = "{\"Stream\":0,\"LensID\":0,\"BeginTime\":\"" + localText(begin) + "\",\"EndTime\":\"" +
                              localText(begin + 2) + "\",\"SeekTime\":\"" + localText(begin + 1) + "\"}";
    client_.request(kStart, 0, 41, 1, text(start));
    ASSERT_TRUE(camera_.waitFor([](const Camera& c) {
        for (const SentFrame& f : c.sentFrames())
            if (f.empty) return true;
        return false;
    }));
    std::vector<SentFrame> sent = camera_.sentFrames();
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent.front().type, fake_drevik::kDataFrame) << "the description first";
    EXPECT_TRUE(sent.back().empty) << "the end last";
    std::vector<uint64_t> video;
    for (const SentFrame& f : sent)
        if (!f.empty && f.type != fake_drevik::kDataFrame && f.type != fake_drevik::kAudioFrame) video.push_back(f.timestamp);
    ASSERT_EQ(video.size(), 100u) << "from 1 s to the request's end at 2 s";
    EXPECT_EQ(video.front(), static_cast<uint64_t>(begin) * 1000 + 1000);
    EXPECT_EQ(video.back(), static_cast<uint64_t>(begin) * 1000 + 1990);
    const std::vector<Bytes>& media = *fake_drevik::recordingMedia().video;
    EXPECT_TRUE(fake_media::isH264KeyFrame(media[100 % media.size()]));

    // A position between key frames starts at the one before it.
    const std::string inside = "{\"BeginTime\":\"" + localText(begin) + "\",\"EndTime\":\"" + localText(begin + 3) +
                               "\",\"SeekTime\":\"" + localText(begin + 1) + "\"}";
    fake_drevik::Recording thirty = recording(begin, begin + 3);
    thirty.media.fps = 30;
    camera_.recordings().add(1, thirty);
    client_.request(kStart, 0, 42, 2, text(inside), 1);
    ASSERT_TRUE(camera_.waitFor([](const Camera& c) {
        for (const SentFrame& f : c.sentFrames())
            if (f.id == 42 && f.type == fake_drevik::kKeyFrame) return true;
        return false;
    }));
    for (const SentFrame& f : camera_.sentFrames())
        if (f.id == 42 && f.type == fake_drevik::kKeyFrame) {
            EXPECT_EQ(f.timestamp, static_cast<uint64_t>(begin) * 1000 + 833) << "frame 25 of 30 a second";
            EXPECT_EQ(f.channel, 1);
            break;
        }
    client_.request(kStop, 0, 42, 3, {}, 1);
    EXPECT_TRUE(camera_.waitFor([](const Camera& c) { return c.runningStreams() == 1; }))
        << "only the one that ended quietly is left";
}

TEST_F(RecordingStoreTest, PauseHoldsThePositionSeekMovesItSpeedPacesIt) {
    const int64_t begin = localSeconds(2024, 5, 5, 10);
    camera_.recordings().add(0, recording(begin, begin + 600));
    const std::string start = "{\"BeginTime\":\"" + localText(begin) + "\",\"EndTime\":\"" + localText(begin + 600) +
                              "\",\"SeekTime\":\"" + localText(begin) + "\"}";
    auto videoOf = [&](uint32_t id) {
        std::vector<SentFrame> out;
        for (const SentFrame& f : camera_.sentFrames())
            if (f.id == id && !f.empty && f.type < fake_drevik::kAudioFrame) out.push_back(f);
        return out;
    };
    client_.request(kStart, 0, 7, 1, text(start));
    ASSERT_TRUE(camera_.waitFor([&](const Camera&) { return videoOf(7).size() >= 5; }));
    client_.request(kPause, 0, 7, 2);
    ASSERT_TRUE(camera_.waitFor([](const Camera& c) { return c.requests().size() == 2; }));
    const size_t paused = videoOf(7).size();
    // Held for a while: one long gap in the sending, none in the time stamps.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // pacing: the resume comes that long after
    client_.request(kResume, 0, 7, 3);
    ASSERT_TRUE(camera_.waitFor([&](const Camera&) { return videoOf(7).size() > paused + 2; }));
    const std::vector<SentFrame> run = videoOf(7);
    size_t longGaps = 0;
    for (size_t i = 1; i < run.size(); ++i) {
        EXPECT_EQ(run[i].timestamp, run[i - 1].timestamp + 40) << i;
        longGaps += run[i].sent_at - run[i - 1].sent_at >= std::chrono::milliseconds(300);
    }
    EXPECT_GE(longGaps, 1u);

    client_.request(kSeek, 0, 7, 4, text("{\"SeekTime\":\"" + localText(begin + 300) + "\"}"));
    ASSERT_TRUE(camera_.waitFor([&](const Camera&) {
        return videoOf(7).back().timestamp >= static_cast<uint64_t>(begin + 300) * 1000;
    }));
    for (const SentFrame& f : videoOf(7))
        if (f.timestamp >= static_cast<uint64_t>(begin + 300) * 1000) {
            EXPECT_EQ(f.timestamp, static_cast<uint64_t>(begin + 300) * 1000);
            EXPECT_EQ(f.type, fake_drevik::kKeyFrame);
            break;
        }

    // Eight times as fast: 50 frames in far less than their 2 s.
    client_.request(kSpeed, 0, 7, 5, text("{\"Speed\":8}"));
    ASSERT_TRUE(camera_.waitFor([](const Camera& c) { return c.requests().size() == 5; }));
    const size_t from = videoOf(7).size() + 1;
    ASSERT_TRUE(camera_.waitFor([&](const Camera&) { return videoOf(7).size() >= from + 50; }));
    const std::vector<SentFrame> fast = videoOf(7);
    EXPECT_LT(fast[from + 49].sent_at - fast[from].sent_at, std::chrono::milliseconds(1500));
    EXPECT_EQ(fast[from + 49].timestamp - fast[from].timestamp, 49u * 40) << "the time stamps keep the media's rate";

    // Refused controls steer nothing.
    camera_.script([](fake_drevik::CameraScript& s) { s.replies[kPause].result = 140; });
    client_.request(kPause, 0, 7, 6);
    const size_t before = videoOf(7).size();
    ASSERT_TRUE(camera_.waitFor([&](const Camera&) { return videoOf(7).size() > before + 3; }));
}

TEST_F(RecordingStoreTest, DownloadsGoAtLinkSpeedAndOnlyServingStoresPlay) {
    const int64_t begin = localSeconds(2024, 5, 5, 10);
    camera_.recordings().add(0, recording(begin, begin + 20));
    const std::string span = "{\"Stream\":0,\"LensID\":0,\"BeginTime\":\"" + localText(begin) + "\",\"EndTime\":\"" +
                             localText(begin + 20) + "\"}";
    const auto start = std::chrono::steady_clock::now();
    client_.request(kDownload, 0, 9, 1, text(span));
    ASSERT_TRUE(camera_.waitFor(
        [](const Camera& c) {
            for (const SentFrame& f : c.sentFrames())
                if (f.empty) return true;
            return false;
        },
        15000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15)) << "20 s of media, not paced";
    size_t video = 0;
    for (const SentFrame& f : camera_.sentFrames()) video += !f.empty && f.type < fake_drevik::kAudioFrame;
    EXPECT_EQ(video, 500u);

    // Cleared and off: playbacks play the camera's script again.
    camera_.recordings().clear();
    camera_.recordings().serve(false);
    camera_.script([](fake_drevik::CameraScript& s) {
        s.playback.frame_limit = 3;
        s.playback.audio = false;
        s.playback.fps = 0;
    });
    client_.request(kStart, 0, 10, 2, text(span));
    ASSERT_TRUE(camera_.waitFor([](const Camera& c) {
        size_t n = 0;
        for (const SentFrame& f : c.sentFrames()) n += f.id == 10;
        return n == 3;
    }));
    for (const SentFrame& f : camera_.sentFrames())
        if (f.id == 10) {
            EXPECT_LT(f.timestamp, 1000u) << "script frames count from 0";
        }
}

}  // namespace
