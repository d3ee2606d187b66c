// Message thread pool: pick rules, per-client order, life cycle.
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "streams_service_app/message_deal_threadpool.h"
#include "system/platform_os.h"
#include "testsupport/wait.h"

namespace {

using namespace std::chrono_literals;

using ostrel::testsupport::waitUntil;

// The pool dates each message by the tick count: a later post must see a
// later tick to be younger.
void nextTick() {
    const uint64_t now = sys_get_tickcount();
    waitUntil([&] { return sys_get_tickcount() > now; }, ostrel::testsupport::kDefaultWait, 1ms);
}

// What the handler saw, and gates that hold chosen clients in the handler.
class Recorder {
public:
    struct Call {
        uint32_t client;
        std::string data;
        uint8_t type;
        pthread_t thread;
    };

    static Recorder& get() {
        static Recorder r;
        return r;
    }

    void reset() {
        std::lock_guard<std::mutex> g(m_);
        calls_.clear();
        held_.clear();
    }
    void hold(uint32_t client) {
        std::lock_guard<std::mutex> g(m_);
        held_.insert(client);
    }
    void release(uint32_t client) {
        std::lock_guard<std::mutex> g(m_);
        held_.erase(client);
        cv_.notify_all();
    }
    bool waitCalls(size_t n, std::chrono::milliseconds limit = 5000ms) {
        std::unique_lock<std::mutex> l(m_);
        return cv_.wait_for(l, limit, [&] { return calls_.size() >= n; });
    }
    std::vector<Call> calls() {
        std::lock_guard<std::mutex> g(m_);
        return calls_;
    }
    pthread_t threadOf(uint32_t client) {
        std::lock_guard<std::mutex> g(m_);
        for (const auto& c : calls_)
            if (c.client == client) return c.thread;
        return pthread_t{};
    }

    static int handler(uint32_t client, uint8_t* data, int len, uint8_t type) {
        Recorder& r = get();
        std::unique_lock<std::mutex> l(r.m_);
        r.calls_.push_back({client, std::string(reinterpret_cast<char*>(data), len), type, pthread_self()});
        r.cv_.notify_all();
        r.cv_.wait(l, [&] { return r.held_.count(client) == 0; });
        return client % 2 ? -1 : 0;  // a failing handler must not stop its worker
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<Call> calls_;
    std::set<uint32_t> held_;
};

int post(uint32_t client, const std::string& text, uint8_t type = 2) {
    return messsage_deal_threadpool_post(client, reinterpret_cast<const uint8_t*>(text.data()),
                                         static_cast<int>(text.size()), type);
}

class ThreadPool : public ::testing::Test {
protected:
    void SetUp() override { Recorder::get().reset(); }
    void TearDown() override {
        for (uint32_t c = 0; c < 100; ++c) Recorder::get().release(c);
        messsage_deal_threadpool_destroy();
    }
};

}  // namespace

TEST_F(ThreadPool, ClientWithAPendingMessageStaysOnItsWorker) {
    Recorder& r = Recorder::get();
    ASSERT_EQ(messsage_deal_threadpool_create(2, Recorder::handler), 0);
    r.hold(1);
    r.hold(2);
    ASSERT_EQ(post(1, "a1"), 0);  // worker 1: both idle, the first wins
    ASSERT_TRUE(r.waitCalls(1));
    ASSERT_EQ(post(2, "b1"), 0);  // worker 2: worker 1 is busy
    ASSERT_TRUE(r.waitCalls(2));
    ASSERT_EQ(post(2, "b2"), 0);
    r.release(1);  // worker 1 becomes idle
    ASSERT_TRUE(waitUntil([] { return messsage_deal_threadpool_queued(0) == 0; }));
    ASSERT_EQ(post(2, "b3"), 0);  // b1 is still at worker 2's head
    r.release(2);
    ASSERT_TRUE(r.waitCalls(4));

    const auto calls = r.calls();
    const pthread_t w1 = r.threadOf(1);
    const pthread_t w2 = r.threadOf(2);
    EXPECT_FALSE(pthread_equal(w1, w2));
    std::vector<std::string> order;
    for (const auto& c : calls) {
        if (c.client != 2) continue;
        order.push_back(c.data);
        EXPECT_TRUE(pthread_equal(c.thread, w2)) << c.data;
    }
    EXPECT_EQ(order, (std::vector<std::string>{"b1", "b2", "b3"}));
}

TEST_F(ThreadPool, BusyWorkersGiveTheNewClientToTheYoungestBacklog) {
    Recorder& r = Recorder::get();
    ASSERT_EQ(messsage_deal_threadpool_create(3, Recorder::handler), 0);
    size_t started = 0;
    for (uint32_t c : {10u, 12u, 14u}) {
        r.hold(c);
        ASSERT_EQ(post(c, "head"), 0);
        ASSERT_TRUE(r.waitCalls(++started));
        nextTick();  // each head younger than the one before
    }
    ASSERT_EQ(post(16, "new"), 0);
    for (uint32_t c : {10u, 12u, 14u}) r.release(c);
    ASSERT_TRUE(r.waitCalls(4));
    EXPECT_TRUE(pthread_equal(r.threadOf(16), r.threadOf(14)));
    EXPECT_FALSE(pthread_equal(r.threadOf(10), r.threadOf(12)));
    EXPECT_FALSE(pthread_equal(r.threadOf(12), r.threadOf(14)));
}

TEST(ThreadPoolAgeRule, YoungestHeadWinsTiesGoToTheEarlier) {
    struct Worker {
        int empty;
        uint64_t head;
    };
    struct Row {
        const char* name;
        uint64_t now;
        std::vector<Worker> workers;
        int chosen;
    };
    const uint64_t ceiling = 4294967295ULL;
    const std::vector<Row> rows = {
        {"first empty", 10000, {{0, 9000}, {1, 0}, {1, 0}}, 1},
        {"youngest", 10000, {{0, 9000}, {0, 9900}, {0, 9500}}, 1},
        {"tie to the earlier", 10000, {{0, 9000}, {0, 9800}, {0, 9800}}, 1},
        {"all equal", 10000, {{0, 9800}, {0, 9800}}, 0},
        {"age zero", 10000, {{0, 9000}, {0, 10000}}, 1},
        {"empty after the youngest", 10000, {{0, 10000}, {1, 0}}, 1},
        {"age at the ceiling is never chosen", ceiling + 100, {{0, 100}}, -1},
        {"just below the ceiling", ceiling + 100, {{0, 101}}, 0},
        {"no workers", 10000, {}, -1},
    };
    for (const auto& row : rows) {
        threadpool_age_pick pick;
        threadpool_age_pick_init(&pick);
        int i = 0;
        for (const auto& w : row.workers)
            if (threadpool_age_pick_step(&pick, i++, w.empty, w.head, row.now)) break;
        EXPECT_EQ(pick.chosen, row.chosen) << row.name;
    }
}

TEST_F(ThreadPool, MessagesWithoutDataAreDroppedUnhandled) {
    Recorder& r = Recorder::get();
    ASSERT_EQ(messsage_deal_threadpool_create(1, Recorder::handler), 0);
    EXPECT_EQ(messsage_deal_threadpool_post(4, nullptr, 10, 1), 0);
    EXPECT_EQ(post(4, ""), 0);
    EXPECT_EQ(messsage_deal_threadpool_post(4, reinterpret_cast<const uint8_t*>("x"), -3, 1), 0);
    EXPECT_EQ(post(4, "kept", 7), 0);
    ASSERT_TRUE(r.waitCalls(1));
    // The posts without data were never queued: once the worker is empty,
    // nothing else can reach the handler.
    ASSERT_TRUE(waitUntil([] { return messsage_deal_threadpool_queued(0) == 0; }));
    const auto calls = r.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].data, "kept");
    EXPECT_EQ(calls[0].type, 7);
}

TEST_F(ThreadPool, LifeCycle) {
    EXPECT_EQ(post(1, "x"), -1);
    EXPECT_EQ(messsage_deal_threadpool_destroy(), -1);
    EXPECT_EQ(messsage_deal_threadpool_create(2, nullptr), -1);

    ASSERT_EQ(messsage_deal_threadpool_create(2, Recorder::handler), 0);
    EXPECT_EQ(messsage_deal_threadpool_create(3, Recorder::handler), -1);
    EXPECT_EQ(post(2, "still served"), 0);  // the first pool is untouched
    EXPECT_TRUE(Recorder::get().waitCalls(1));
    EXPECT_EQ(messsage_deal_threadpool_destroy(), 0);
    EXPECT_EQ(messsage_deal_threadpool_destroy(), -1);
    EXPECT_EQ(post(1, "x"), -1);

    for (int count : {0, -4}) {
        ASSERT_EQ(messsage_deal_threadpool_create(count, Recorder::handler), 0) << count;
        EXPECT_EQ(post(1, "x"), -2) << count;
        EXPECT_EQ(messsage_deal_threadpool_destroy(), 0) << count;
    }
}

TEST_F(ThreadPool, DestroyReleasesQueuedMessagesUnhandled) {
    Recorder& r = Recorder::get();
    ASSERT_EQ(messsage_deal_threadpool_create(1, Recorder::handler), 0);
    r.hold(6);
    ASSERT_EQ(post(6, "first"), 0);
    ASSERT_TRUE(r.waitCalls(1));
    for (int i = 0; i < 5; ++i) ASSERT_EQ(post(6, "queued"), 0);
    std::thread destroyer([] { EXPECT_EQ(messsage_deal_threadpool_destroy(), 0); });
    EXPECT_TRUE(waitUntil([] { return messsage_deal_threadpool_stopping(); }));  // the stop flag is set
    r.release(6);
    destroyer.join();
    EXPECT_EQ(r.calls().size(), 1u);
}

TEST_F(ThreadPool, ManyPostsKeepEachClientsOrder) {
    struct Seen {
        std::mutex m;
        std::map<uint32_t, std::vector<int>> order;
    };
    static Seen seen;
    {
        std::lock_guard<std::mutex> g(seen.m);
        seen.order.clear();
    }
    static std::atomic<int> handled{0};
    handled = 0;
    auto handler = [](uint32_t client, uint8_t* data, int len, uint8_t) -> int {
        std::lock_guard<std::mutex> g(seen.m);
        seen.order[client].push_back(std::stoi(std::string(reinterpret_cast<char*>(data), len)));
        handled++;
        return 0;
    };
    ASSERT_EQ(messsage_deal_threadpool_create(4, handler), 0);

    const int clients = 8;
    const int perClient = 10000 / clients;
    std::vector<std::thread> posters;
    for (int c = 0; c < clients; ++c)
        posters.emplace_back([c] {
            for (int i = 0; i < perClient; ++i) EXPECT_EQ(post(100 + c, std::to_string(i)), 0);
        });
    for (auto& t : posters) t.join();
    waitUntil([&] { return handled >= clients * perClient; }, 10s, 10ms);
    ASSERT_EQ(handled.load(), clients * perClient);

    std::lock_guard<std::mutex> g(seen.m);
    ASSERT_EQ(seen.order.size(), static_cast<size_t>(clients));
    for (const auto& kv : seen.order) {
        ASSERT_EQ(kv.second.size(), static_cast<size_t>(perClient)) << kv.first;
        for (int i = 0; i < perClient; ++i) ASSERT_EQ(kv.second[i], i) << kv.first;
    }
}
