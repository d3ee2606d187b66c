// Many requesters and one transport thread: every request gets its own reply,
// whatever the order of replies, duplicates and forged tokens in between.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "mirv_common.h"
#include "msg_reply_support.h"
#include "utl_log.h"

using drevik_test::replyHead;

namespace {

void quietSink(uint8_t, const char*) {}

struct Request {
    uint64_t token;
    uint32_t id;
};

// Stands in for the camera and the receive thread: answers requests in a
// shuffled order, each reply twice, with forged tokens mixed in.
class FakeTransport {
public:
    void send(const Request& r) {
        std::lock_guard<std::mutex> guard(mutex_);
        queue_.push_back(r);
        cv_.notify_one();
    }
    void stop() {
        std::lock_guard<std::mutex> guard(mutex_);
        stopping_ = true;
        cv_.notify_one();
    }
    void run() {
        std::mt19937_64 rng(7);
        std::vector<Request> batch;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
                if (queue_.empty() && stopping_) return;
                batch.assign(queue_.begin(), queue_.end());
                queue_.clear();
            }
            std::shuffle(batch.begin(), batch.end(), rng);
            for (const Request& r : batch) {
                reply(r);
                forge(rng());
                reply(r);  // duplicate: must be dropped
            }
        }
    }
    std::atomic<int> delivered{0};

private:
    static std::string payloadOf(uint32_t id) { return "reply for " + std::to_string(id); }
    void reply(const Request& r) {
        const std::string text = payloadOf(r.id);
        const mirv_msg_head_s head = replyHead(r.token, 100 + r.id % 3, static_cast<uint32_t>(text.size()));
        if (mirv_msg_userdata_signal(r.token, &head, reinterpret_cast<const uint8_t*>(text.data()),
                                     static_cast<uint32_t>(text.size())) == 0)
            ++delivered;
    }
    void forge(uint64_t token) {
        const mirv_msg_head_s head = replyHead(token, 111, 4);
        mirv_msg_userdata_signal(token, &head, reinterpret_cast<const uint8_t*>("evil"), 4);
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Request> queue_;
    bool stopping_ = false;
};

}  // namespace

TEST(WaiterThreads, TwoHundredRequestsFromEightThreadsEachGetTheirOwnReply) {
    utl_log_set_callback(quietSink);
    constexpr int kThreads = 8;
    constexpr int kPerThread = 25;
    FakeTransport transport;
    std::thread receiver([&] { transport.run(); });
    std::atomic<int> ok{0}, unsent{0};
    std::vector<std::string> failures(kThreads);
    std::vector<std::thread> requesters;
    for (int t = 0; t < kThreads; ++t) {
        requesters.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                const uint32_t id = static_cast<uint32_t>(t * kPerThread + i);
                char buf[64];
                uint32_t len = sizeof buf;
                mirv_msg_head_s head{};
                mirv_msg_userdata_s* w = mirv_msg_userdata_new(&head, reinterpret_cast<uint8_t*>(buf), &len);
                if (!w) {
                    failures[t] += "no waiter; ";
                    continue;
                }
                if (id % 10 == 9) {  // a request that could not be sent
                    mirv_msg_userdata_free(w);
                    ++unsent;
                    continue;
                }
                const uint64_t token = mirv_msg_userdata_token(w);
                transport.send({token, id});
                const int rc = mirv_msg_userdata_wait_and_free(w, 30000);
                const std::string expected = "reply for " + std::to_string(id);
                if (rc != static_cast<int>(100 + id % 3) || len != expected.size() ||
                    std::string(buf, len) != expected || head.token != token) {
                    failures[t] += "request " + std::to_string(id) + " got " + std::to_string(rc) + " '" +
                                   std::string(buf, std::min<uint32_t>(len, sizeof buf)) + "'; ";
                } else {
                    ++ok;
                }
            }
        });
    }
    for (auto& r : requesters) r.join();
    transport.stop();
    receiver.join();
    utl_log_set_callback(nullptr);

    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], "") << "thread " << t;
    EXPECT_EQ(ok + unsent, kThreads * kPerThread);
    EXPECT_EQ(transport.delivered.load(), ok.load()) << "a duplicate or forged reply was taken";
    uint32_t busy = 99;
    mirv_msg_userdata_get_counts(nullptr, &busy);
    EXPECT_EQ(busy, 0u);
}
