// The paced send queues against a sender that cannot keep up: what is
// dropped, what goes out and in which order.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "testsupport/wait.h"
#include "uauser/avqueue.h"

namespace pellwin::uauser {
namespace {

using ostrel::testsupport::waitUntil;

// A reader that takes nothing until it is let go; records what it got.
class GatedReader {
public:
    Status Send(const Bytes& frame) {
        std::unique_lock<std::mutex> l(mu_);
        ++inside_;
        cv_.notify_all();
        cv_.wait(l, [&] { return open_; });
        got_.push_back(frame.empty() ? -1 : frame[0]);
        return Ok();
    }
    void Open() {
        std::lock_guard<std::mutex> l(mu_);
        open_ = true;
        cv_.notify_all();
    }
    int Inside() const {
        std::lock_guard<std::mutex> l(mu_);
        return inside_;
    }
    std::vector<int> Got() const {
        std::lock_guard<std::mutex> l(mu_);
        return got_;
    }

private:
    mutable std::mutex mu_;
    std::condition_variable cv_;
    bool open_ = false;
    int inside_ = 0;
    std::vector<int> got_;
};

QueuedAV packet(int id, bool audio, bool key = false, int64_t ts = 0) {
    QueuedAV q;
    q.frame = Bytes{static_cast<uint8_t>(id)};
    q.audio = audio;
    q.keyFrame = key;
    q.timestamp = ts;
    return q;
}

TEST(AVSendQueue, FullVideoDropsUntilKeyFrameAudioDropsOne) {
    GatedReader reader;
    AVSendQueue q(25, 15, [&](const Bytes& f) { return reader.Send(f); }, "test");
    q.Start();
    ASSERT_TRUE(q.Push(packet(0, false, true)));
    ASSERT_TRUE(waitUntil([&] { return reader.Inside() == 1; }));
    std::vector<int> expected{0};
    int id = 1;
    for (int i = 0; i < 15; ++i, ++id) {
        ASSERT_TRUE(q.Push(packet(id, false))) << id;
        expected.push_back(id);
    }
    EXPECT_FALSE(q.Push(packet(id++, false))) << "the 16th video packet";
    EXPECT_FALSE(q.Push(packet(id++, false))) << "a P-frame after it";
    for (int i = 0; i < 25; ++i, ++id) {
        ASSERT_TRUE(q.Push(packet(id, true, false, i * 40))) << id;
        expected.push_back(id);
    }
    EXPECT_FALSE(q.Push(packet(id++, true, false, 25 * 40))) << "the 26th audio packet";
    EXPECT_EQ(q.Dropped(), 3u);

    reader.Open();
    ASSERT_TRUE(waitUntil([&] { return q.Sent() == expected.size(); }, 20000));
    EXPECT_FALSE(q.Push(packet(id++, false))) << "still no key frame";
    ASSERT_TRUE(q.Push(packet(id, false, true)));
    expected.push_back(id++);
    ASSERT_TRUE(q.Push(packet(id, false)));
    expected.push_back(id++);
    ASSERT_TRUE(waitUntil([&] { return q.Sent() == expected.size(); }));
    EXPECT_EQ(reader.Got(), expected);
    EXPECT_EQ(q.Dropped(), 4u);
    q.Stop();
    EXPECT_FALSE(q.Push(packet(id, true))) << "a stopped queue takes nothing";
}

TEST(AVSendQueue, StopEndsAPacedWait) {
    std::mutex mu;
    std::vector<int> got;
    AVSendQueue q(25, 15, [&](const Bytes& f) {
        std::lock_guard<std::mutex> l(mu);
        got.push_back(f[0]);
        return Ok();
    }, "test");
    q.Start();
    ASSERT_TRUE(q.Push(packet(1, true, false, 0)));
    // A time stamp far ahead: the wait is capped, and Stop ends it anyway.
    ASSERT_TRUE(q.Push(packet(2, true, false, 100000000)));
    ASSERT_TRUE(waitUntil([&] { return q.Sent() >= 1; }));
    q.Stop();
    std::lock_guard<std::mutex> l(mu);
    ASSERT_GE(got.size(), 1u);
    EXPECT_EQ(got[0], 1);
}

}  // namespace
}  // namespace pellwin::uauser
