// The lock of the agent's face: a writer, a clock and a reader on three
// threads, as the UDP client connection runs them, over an in-memory link.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "qerpc/ikcp/ikcp.h"
#include "sim_harness.h"
#include "testsupport/wait.h"

namespace pellwin::ikcp {
namespace {

// One direction of the link: datagrams queued by an output hook.
struct Wire {
    std::mutex m;
    std::deque<std::vector<uint8_t>> q;
    void push(const uint8_t* b, int n) {
        std::lock_guard<std::mutex> g(m);
        q.emplace_back(b, b + n);
    }
    bool pop(std::vector<uint8_t>& out) {
        std::lock_guard<std::mutex> g(m);
        if (q.empty()) return false;
        out = std::move(q.front());
        q.pop_front();
        return true;
    }
};

uint32_t clock_ms() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

TEST(IkcpThreads, SendInputUpdateAndRecvOnThreeThreads) {
    Wire ab, ba;
    std::atomic<int> hook_checks{0};
    std::atomic<bool> hook_unlocked{false};
    Ikcpcb* a = Ikcp_create(99, &ab);
    Ikcpcb* b = Ikcp_create(99, &ba);
    auto hook = [&](const uint8_t* buf, int n, Ikcpcb* k, void* user) {
        // The first few calls prove the hook runs with the block's lock held.
        if (hook_checks.fetch_add(1) < 5) {
            bool taken = std::async(std::launch::async, [k] {
                if (!k->lock.try_lock()) return false;
                k->lock.unlock();
                return true;
            }).get();
            if (taken) hook_unlocked = true;
        }
        static_cast<Wire*>(user)->push(buf, n);
        return n;
    };
    a->Output = hook;
    b->Output = hook;
    for (Ikcpcb* k : {a, b}) {
        Ikcp_nodelay(k, 1, 10, 2, 1);
        Ikcp_wndsize(k, 128, 128);
    }

    constexpr uint32_t kMessages = 3000;
    constexpr uint64_t kSeed = 5;
    std::atomic<bool> done{false};
    std::atomic<uint32_t> received{0};
    std::string fault;

    std::thread writer([&] {
        std::vector<char> msg;
        for (uint32_t i = 0; i < kMessages && !done; ++i) {
            msg.assign(12 + (i * 7919) % 4000, 0);
            ostrel::kcp::sim::fill_message(msg, i, 0, kSeed);
            while (Ikcp_send(a, reinterpret_cast<const uint8_t*>(msg.data()), static_cast<int>(msg.size())) != 0)
                std::this_thread::yield();
            // Stay roughly within the windows, so the link never holds much.
            (void)ostrel::testsupport::waitUntil([&] { return i < received.load() + 200 || done; }, 60000, 1);
        }
    });
    std::thread clock([&] {
        while (!done) {
            uint32_t now = clock_ms();
            Ikcp_update(a, now);
            Ikcp_update(b, now);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));  // pacing of the clock
        }
    });
    std::thread reader([&] {
        std::vector<uint8_t> d;
        std::vector<uint8_t> buf(1 << 16);
        // Moves what is on the wires and reads what arrived, until all did.
        (void)ostrel::testsupport::waitUntil(
            [&] {
                while (ab.pop(d)) Ikcp_input(b, d.data(), static_cast<long>(d.size()));
                while (ba.pop(d)) Ikcp_input(a, d.data(), static_cast<long>(d.size()));
                int n;
                while ((n = Ikcp_recv(b, buf.data(), static_cast<int>(buf.size()))) >= 0) {
                    std::vector<char> msg(buf.begin(), buf.begin() + n);
                    std::string err = ostrel::kcp::sim::check_message(msg, received, kSeed);
                    if (!err.empty() && fault.empty()) fault = err;
                    received.fetch_add(1);
                }
                return received >= kMessages;
            },
            60000, 1);
        done = true;
    });
    writer.join();
    reader.join();
    clock.join();
    EXPECT_EQ(received.load(), kMessages);
    EXPECT_TRUE(fault.empty()) << fault;
    EXPECT_FALSE(hook_unlocked.load()) << "the output hook ran without the lock";
    EXPECT_GE(hook_checks.load(), 5);
    Ikcp_release(a);
    Ikcp_release(b);
}

}  // namespace
}  // namespace pellwin::ikcp
