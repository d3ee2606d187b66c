// One KCP stream pair driven the way the UDP transport drives it: a sender,
// a datagram receiver, a clock and a frame reader on their own threads, all
// meeting in the streams' recursive mutexes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim_harness.h"
#include "streams_service/streamkcp/stream_kcp.h"
#include "testsupport/wait.h"

namespace {

struct Wire {
    std::mutex m;
    std::deque<std::vector<char>> q;
    static int push(void* ctx, const char* data, uint32_t len) {
        auto* w = static_cast<Wire*>(ctx);
        std::lock_guard<std::mutex> g(w->m);
        w->q.emplace_back(data, data + len);
        return 0;
    }
    bool pop(std::vector<char>& out) {
        std::lock_guard<std::mutex> g(m);
        if (q.empty()) return false;
        out = std::move(q.front());
        q.pop_front();
        return true;
    }
};

TEST(StreamThreads, SenderReceiverClockAndReaderOnFourThreads) {
    Wire ab, ba;
    streams_kcp_s* a = streams_kcp_create(0);
    streams_kcp_s* b = streams_kcp_create(0);
    streams_kcp_set_output(a, Wire::push, &ab);
    streams_kcp_set_output(b, Wire::push, &ba);
    constexpr uint32_t kFrames = 1500;
    constexpr uint64_t kSeed = 9;
    std::atomic<bool> done{false};
    std::atomic<uint32_t> received{0};
    std::string fault;

    std::thread sender([&] {
        std::vector<char> msg;
        for (uint32_t i = 0; i < kFrames && !done; ++i) {
            msg.assign(12 + (i * 104729) % 60000, 0);
            ostrel::kcp::sim::fill_message(msg, i, 0, kSeed);
            if (kcp_sendkcpdata(a, 1, 0, 6, msg.data(), nullptr, nullptr, nullptr, static_cast<uint32_t>(msg.size()), 0,
                                0, 0) != 1 && fault.empty())
                fault = "send refused";
            while (i >= received.load() + 20 && !done) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::thread receiver([&] {
        std::vector<char> d;
        while (!done) {
            bool moved = false;
            while (ab.pop(d)) {
                streams_kcp_input(b, d.data(), static_cast<uint32_t>(d.size()));
                moved = true;
            }
            while (ba.pop(d)) {
                streams_kcp_input(a, d.data(), static_cast<uint32_t>(d.size()));
                moved = true;
            }
            if (!moved) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::thread clock([&] {
        while (!done) {
            streams_kcp_update(a);
            streams_kcp_update(b);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        streams_kcp_flush(a);  // as the close sweep does
    });
    std::string reader_fault;
    std::thread reader([&] {
        // Each look takes every frame there is.
        ostrel::testsupport::waitUntil(
            [&] {
                uint32_t len = 0;
                while (char* body = streams_kcp_get_frame(b, &len)) {
                    std::string err =
                        ostrel::kcp::sim::check_message(std::vector<char>(body, body + len), received, kSeed);
                    if (!err.empty() && reader_fault.empty()) reader_fault = err;
                    streams_kcp_pop_frame(b);
                    received.fetch_add(1);
                }
                return received >= kFrames;
            },
            std::chrono::seconds(90), std::chrono::milliseconds(1));
        done = true;
    });
    reader.join();
    sender.join();
    receiver.join();
    clock.join();
    EXPECT_EQ(received.load(), kFrames);
    EXPECT_TRUE(fault.empty()) << fault;
    EXPECT_TRUE(reader_fault.empty()) << reader_fault;
    streams_kcp_destroy(a);
    streams_kcp_destroy(b);
}

}  // namespace
