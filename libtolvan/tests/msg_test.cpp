// Message header check, the two dispatchers, the waiter list and the send ring.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "fake_tolvan_camera.h"
#include "support/tolvan_test_support.h"
#include "tcp_client/send_ring.h"
#include "tcp_client/tolv_conn_head.h"
#include "tolvan_sdk/tolv_msg.h"
#include "tolvan_sdk/tolv_waiter.h"
#include "tolvan_sdk/tolvan_state.h"

using namespace tolvan;
using fake_tolvan::Bytes;
using fake_tolvan::FakeTolvanCamera;
using tolvan_test::LogCapture;
using tolvan_test::Recorder;

namespace {

// The message part (without the 16-byte frame header) of a fake-built frame.
Bytes message(uint8_t major, uint8_t minor, uint32_t param, uint64_t cookie, const Bytes& body) {
    // The dispatchers take a message without its connection framing. What is left starts with the
    // 40-byte message header, so the tests can reach the flag at byte 0, the result at byte 18 and
    // the length at byte 36.
    Bytes f = FakeTolvanCamera::messageFrame(major, minor, param, cookie, body);
    return Bytes(f.begin() + 16, f.end());
}

// Feeds single messages straight to the TCP dispatcher, with no socket or camera. The fixture's
// own address fills the first argument, with no connection behind it, and rec collects what the
// callbacks receive.
class Dispatch : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(tolvan_test::initLibrary(), 100); }
    void TearDown() override { TOLVAN_Release(); }
    // Taking the message by value gives the dispatcher a writable copy and leaves the caller's
    // bytes alone. The tests expect the message's major back, or 255 if the message fails the
    // header check.
    int dispatch(Bytes m) { return _func_recv_data_callback(this, m.data(), static_cast<int>(m.size()), &rec); }
    Recorder rec;
};

}  // namespace

// A message is valid if it has at least 40 bytes, the right flag, and a length field equal to the
// bytes behind the header.
TEST(CheckMsgValid, Table) {
    Bytes ok = message(52, 128, 0, 0, Bytes{'{', '}'});
    Bytes exact = message(52, 128, 0, 0, {});
    Bytes badFlag = ok;
    // The flag is stored low byte first as E8 FF, so changing byte 0 to E9 makes the log report
    // ffe9.
    badFlag[0] = 0xE9;
    Bytes longer = ok;
    // The length field still says 2, but 43 bytes are handed in where 40 + 2 = 42 are due. The
    // last row errs the other way, passing 41 for the unchanged message.
    longer.push_back(0);
    struct Row {
        const char* name;
        const Bytes* msg;
        int len;
        int valid;
        const char* log;
    } rows[] = {
        {"body", &ok, static_cast<int>(ok.size()), 1, nullptr},
        {"exactly 40", &exact, 40, 1, nullptr},
        {"39 bytes", &exact, 39, 0, "invalid msg "},
        {"null", nullptr, 40, 0, "invalid msg "},
        {"bad flag", &badFlag, static_cast<int>(badFlag.size()), 0, "invalid msg flag ffe9"},
        {"length short", &longer, static_cast<int>(longer.size()), 0, "invalid msg length 40, 2, 43"},
        {"length long", &ok, 41, 0, "invalid msg length 40, 2, 41"},
    };
    for (const Row& r : rows) {
        // A new capture for each row, so a line from an earlier row can neither satisfy nor spoil
        // this row's check.
        LogCapture log;
        EXPECT_EQ(_check_msg_valid(r.msg ? r.msg->data() : nullptr, r.len), r.valid) << r.name;
        if (r.log) EXPECT_TRUE(log.contains(r.log)) << r.name;
        else EXPECT_TRUE(log.lines().empty()) << r.name;
    }
}

TEST(CheckMsgValid, HugeLengthFieldDoesNotWrap) {
    Bytes m = message(52, 128, 0, 0, {});
    // In 32 bits, 40 + 0xFFFFFFF0 wraps to 24. That is below the 40 bytes handed in, so a check
    // that only looked for a sum beyond them would accept it.
    uint32_t huge = 0xFFFFFFF0u;
    std::memcpy(&m[36], &huge, 4);
    LogCapture log;
    EXPECT_EQ(_check_msg_valid(m.data(), 40), 0);
}

TEST_F(Dispatch, MediaReachesCallbacksWithDescriptorFields) {
    fake_tolvan::MediaHeader h;
    // Eight bytes more than the 32 that hold the fields. The frame has to be found behind all 40,
    // or the data comparison below fails.
    h.header_len = 40;
    // Gives 0x101, 0x202 and so on up to 0x606, so each field has its own value and a mix-up of
    // two shows.
    for (int i = 0; i < 6; ++i) h.v[i] = static_cast<uint16_t>(0x101 * (i + 1));
    h.extra = 0xA1B2C3D4;
    h.timestamp = 0x1122334455667788ull;
    Bytes frame = {1, 2, 3, 4, 5};
    EXPECT_EQ(dispatch(message(16, 0, 0, 0, FakeTolvanCamera::mediaBody(true, frame, h))), 16);
    auto video = rec.video();
    ASSERT_EQ(video.size(), 1u);
    const tolv_video_frame_s& d = video[0].desc;
    EXPECT_EQ(video[0].data, frame);
    EXPECT_EQ(d.len, 5u);
    EXPECT_EQ(d.codec, 0x101u);
    EXPECT_EQ(d.width, 0x202u);
    EXPECT_EQ(d.height, 0x303u);
    EXPECT_EQ(d.param1, 0x404u);
    EXPECT_EQ(d.param2, 0x505u);
    EXPECT_EQ(d.frame_type, 0x606u);
    EXPECT_EQ(d.extra, 0xA1B2C3D4u);
    EXPECT_EQ(d.timestamp, 0x1122334455667788ull);

    fake_tolvan::MediaHeader a;
    a.a32[0] = 7;
    a.a32[1] = 8000;
    a.a32[2] = 2;
    a.extra = 9;
    a.timestamp = 123456789;
    EXPECT_EQ(dispatch(message(17, 0, 0, 0, FakeTolvanCamera::mediaBody(false, Bytes(160, 0x55), a))), 17);
    auto audio = rec.audio();
    ASSERT_EQ(audio.size(), 1u);
    const tolv_audio_frame_s& ad = audio[0].desc;
    EXPECT_EQ(ad.len, 160u);
    EXPECT_EQ(ad.codec, 7u);
    EXPECT_EQ(ad.sample_rate, 8000u);
    EXPECT_EQ(ad.sample_width, 2u);
    EXPECT_EQ(ad.extra, 9u);
    EXPECT_EQ(ad.timestamp, 123456789u);
}

// A frame is delivered only if H is at least 32 and H + F equals the 42 body bytes. The rows give
// 32 + 11 = 43, 32 + 9 = 41, 22 + 20 = 42 with H too small, 200 with no frame, and 32 +
// 0xFFFFFFF6, which wraps to 22 in 32 bits.
TEST_F(Dispatch, InconsistentMediaHeadersReachNoCallback) {
    // A 42-byte body: a 32-byte media header and 10 frame bytes, with H and F set per row.
    struct Row {
        const char* name;
        uint16_t h;
        uint32_t f;
    } rows[] = {
        {"frame length too big", 32, 11}, {"frame length too small", 32, 9}, {"header below 32", 22, 20},
        {"header beyond body", 200, 0},   {"sum wraps", 32, 0xFFFFFFF6u},
    };
    for (const Row& r : rows) {
        Bytes body = FakeTolvanCamera::mediaBody(true, Bytes(10, 1), fake_tolvan::MediaHeader{});
        // H lies at the start of the body, low byte first, so 200 becomes C8 00. F lies at byte
        // 16.
        body[0] = static_cast<uint8_t>(r.h);
        body[1] = static_cast<uint8_t>(r.h >> 8);
        std::memcpy(&body[16], &r.f, 4);
        // The major comes back even though the frame is dropped, so the return value does not tell
        // whether a callback ran.
        EXPECT_EQ(dispatch(message(16, 0, 0, 0, body)), 16) << r.name;
        EXPECT_EQ(dispatch(message(17, 0, 0, 0, body)), 17) << r.name;
    }
    EXPECT_EQ(dispatch(message(16, 0, 0, 0, {})), 16);
    // One byte short of the smallest media header.
    EXPECT_EQ(dispatch(message(16, 0, 0, 0, Bytes(31, 0))), 16);
    EXPECT_TRUE(rec.video().empty());
    EXPECT_TRUE(rec.audio().empty());
}

TEST_F(Dispatch, OtherMajors) {
    LogCapture log;
    EXPECT_EQ(dispatch(message(18, 0, 0, 0, Bytes{'{', '}'})), 18);
    EXPECT_EQ(dispatch(message(18, 0, 0, 0, {})), 18);
    // An 18 without a body still reaches its callback and is recorded as "<null>", unlike the
    // empty 66 further down, which is dropped.
    EXPECT_EQ(rec.encodes(), (std::vector<std::string>{"{}", "<null>"}));
    for (uint8_t m : {19, 20, 21}) EXPECT_EQ(dispatch(message(m, 0, 0, 0, Bytes{1})), m);
    // Checked before 47 and 200 are dispatched, because those do log.
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(dispatch(message(66, 0, 0, 0, Bytes{'e', 'v'})), 66);
    EXPECT_EQ(dispatch(message(66, 0, 0, 0, {})), 66);  // needs a body
    EXPECT_EQ(rec.events(), (std::vector<std::string>{"ev"}));
    EXPECT_EQ(dispatch(message(57, 130, 42, 0, {})), 57);
    EXPECT_EQ(rec.diskFormats(), (std::vector<int>{42}));
    EXPECT_EQ(dispatch(message(78, 128, 7, 0, {})), 78);
    EXPECT_EQ(rec.notices(), (std::vector<int>{7}));
    EXPECT_EQ(dispatch(message(47, 3, 0, 0, {})), 47);
    EXPECT_TRUE(log.contains("unknown msg 0x2f03"));
    EXPECT_EQ(dispatch(message(200, 0, 0, 0, {})), 200);
    EXPECT_TRUE(log.contains("unknown msg 0xc800"));
    Bytes bad = message(52, 0, 0, 0, {});
    // Clears the second flag byte alone. The message is then refused as a whole, and 255 comes
    // back in place of 52.
    bad[1] = 0;
    EXPECT_EQ(dispatch(bad), 255);
}

TEST_F(Dispatch, RepliesFindTheirWaiterByCookie) {
    LogCapture log;
    // Cookie 0: dropped without a line. An unknown cookie: "found no userdata".
    EXPECT_EQ(dispatch(message(52, 128, 0, 0, {})), 52);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(dispatch(message(52, 128, 0, 0x5151, {})), 52);
    EXPECT_TRUE(log.contains("found no userdata"));
    // 57 and 78 with other minors are replies too.
    EXPECT_EQ(dispatch(message(57, 128, 0, 0x5152, {})), 57);
    EXPECT_EQ(dispatch(message(78, 1, 0, 0x5153, {})), 78);
    // One line each for 0x5151, 0x5152 and 0x5153.
    EXPECT_EQ(log.count("found no userdata"), 3);

    // A body whose length is a multiple of 4 gets its terminating zero inside the allocation.
    tolv_msg_userdata_s* w = tolv_waiter_enter();
    ASSERT_NE(w, nullptr);
    Bytes body = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    // The cookie is the link between the two: the dispatcher uses it to find w and stores the
    // reply's header and body there.
    Bytes reply = message(56, 128, 77, w->cookie, body);
    // messageFrame has no argument for the result, so it is written into the header by hand.
    reply[18] = 104;  // result
    EXPECT_EQ(dispatch(reply), 56);
    // The dispatcher ran on this thread, so the answer is already stored and the wait returns
    // without using its 1000 ms.
    EXPECT_TRUE(tolv_waiter_wait(w, 1000));
    EXPECT_EQ(w->rsp.result, 104);
    EXPECT_EQ(w->rsp.param, 77u);
    ASSERT_EQ(w->body_len, 8u);
    // Building the string from a bare pointer reads up to the first zero byte, so without the
    // terminator it would run past the eight bytes.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(w->body)), "abcdefgh");
    // Leaving takes the waiter off the list and freeing ends its life, so whatever is needed from
    // w must be read before this.
    tolv_waiter_leave(w);
    tolv_waiter_free(w);
    EXPECT_EQ(tolv_waiter_count(), 0);
}

TEST(Waiters, CookiesAreDistinctAndNonZero) {
    std::vector<tolv_msg_userdata_s*> ws;
    // All hundred are held at the same time, so the cookies are compared among live waiters.
    for (int i = 0; i < 100; ++i) ws.push_back(tolv_waiter_enter());
    for (size_t i = 0; i < ws.size(); ++i) {
        // Zero has to stay unused: the dispatcher drops a reply with cookie 0, and a waiter with
        // that cookie would get no answer.
        EXPECT_NE(ws[i]->cookie, 0u);
        for (size_t j = i + 1; j < ws.size(); ++j) EXPECT_NE(ws[i]->cookie, ws[j]->cookie);
    }
    EXPECT_EQ(tolv_waiter_count(), 100);
    for (auto* w : ws) {
        tolv_waiter_leave(w);
        tolv_waiter_free(w);
    }
    EXPECT_EQ(tolv_waiter_count(), 0);
}

TEST(Waiters, ReplyBeforeWaitAndLateReply) {
    tolv_msg_userdata_s* w = tolv_waiter_enter();
    tolv_msg_head_s h = tolv_msg_head(52, 128, 0, w->cookie);
    h.result = 100;
    // Answered before anyone waits: the wait ends at once.
    EXPECT_EQ(tolv_waiter_answer(w->cookie, h, nullptr, 0), TOLV_FILL_OK);
    EXPECT_TRUE(tolv_waiter_wait(w, 0));
    // A duplicate finds nothing to fill.
    EXPECT_EQ(tolv_waiter_answer(w->cookie, h, nullptr, 0), TOLV_FILL_NOT_FOUND);
    // Saved because w may not be read after it is freed, while the late reply still needs the
    // cookie.
    uint64_t cookie = w->cookie;
    tolv_waiter_leave(w);
    tolv_waiter_free(w);
    // Late: the waiter has left.
    EXPECT_EQ(tolv_waiter_answer(cookie, h, nullptr, 0), TOLV_FILL_NOT_FOUND);
}

TEST(Waiters, ConcurrentRequestsAndReplies) {
    constexpr int kThreads = 8, kEach = 200;
    std::vector<std::thread> threads;
    std::atomic<int> answered{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                tolv_msg_userdata_s* w = tolv_waiter_enter();
                // The replier gets a copy of the cookie and never touches w itself, just as a
                // reply from the network knows nothing but the number.
                uint64_t cookie = w->cookie;
                std::thread replier([cookie] {
                    tolv_msg_head_s h = tolv_msg_head(52, 128, 5, cookie);
                    uint8_t b[3] = {1, 2, 3};
                    tolv_waiter_answer(cookie, h, b, 3);
                });
                // The reply may come before the wait or during it, and both have to count. The
                // body length shows that the answer arrived complete.
                if (tolv_waiter_wait(w, 5000) && w->body_len == 3) ++answered;
                // Joined before the waiter is freed, so no answer can still be on its way to it.
                replier.join();
                tolv_waiter_leave(w);
                tolv_waiter_free(w);
            }
        });
    }
    for (auto& t : threads) t.join();
    // 8 threads with 200 requests each make 1600, so a single lost or misdirected reply fails the
    // test.
    EXPECT_EQ(answered, kThreads * kEach);
    EXPECT_EQ(tolv_waiter_count(), 0);
}

// The library's release while a request still waits: the waiter is woken
// and left to its owner, who frees it (freeing it under the wait was a
// use-after-free at shutdown).
TEST(Waiters, ReleaseWakesAWaitingRequestWithoutFreeingItsWaiter) {
    tolv_msg_userdata_s* w = tolv_waiter_enter();
    ASSERT_NE(w, nullptr);
    std::atomic<bool> waiting{false};
    // Starts as true, so the false expected below can come only from the wait. It needs no atomic,
    // being read after the join.
    bool answered = true;
    std::thread request([&] {
        // Set just before the wait, so the release may still overtake it. Either order passes,
        // because a waiter released first ends its wait at once, as the second half checks.
        waiting = true;
        // Ten minutes, so a release that fails to wake the waiter shows as a hang and not as a
        // time-out that looks like success.
        answered = tolv_waiter_wait(w, 600000);
        tolv_waiter_leave(w);
        tolv_waiter_free(w);
    });
    while (!waiting) std::this_thread::yield();
    tolv_waiters_release_all();
    request.join();
    EXPECT_FALSE(answered);
    EXPECT_EQ(tolv_waiter_count(), 0);

    // Released before the wait began: the wait ends at once, unanswered.
    w = tolv_waiter_enter();
    tolv_waiters_release_all();
    EXPECT_FALSE(tolv_waiter_wait(w, 600000));
    tolv_waiter_leave(w);
    tolv_waiter_free(w);
}

TEST(LanDispatch, SearchAnswersAndReplies) {
    static std::vector<std::string> seen;
    static tolv_lan_peer_s peerSeen;
    static int kindSeen = 0, sizeSeen = 0;
    // The callback captures nothing and reports through these statics. They outlive the test body,
    // so a repeated run in the same process has to start from an empty list.
    seen.clear();
    tolvan_sdk().on_lan_search = [](tolv_lan_srv_e kind, char* data, int len, void* peer, int size) {
        kindSeen = kind;
        sizeSeen = size;
        std::memcpy(&peerSeen, peer, sizeof(peerSeen));
        // The text is built from pointer and length, with null data kept apart from an empty text.
        seen.emplace_back(data ? std::string(data, static_cast<size_t>(len)) : "<null>");
    };
    tolv_lan_peer_s peer {};
    peer.kind = 2;
    peer.channel = 17;
    peer.addr[0] = 127;
    Bytes answer = message(33, 0, 0, 0, Bytes{'{', '}'});
    _func_lan_data_callback(&peer, answer.data(), static_cast<int>(answer.size()));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "{}");
    EXPECT_EQ(kindSeen, 2);
    EXPECT_EQ(sizeSeen, 32);
    EXPECT_EQ(peerSeen.channel, 17u);
    EXPECT_EQ(peerSeen.addr[0], 127);

    LogCapture log;
    Bytes bad = answer;
    // The length field still says 2 with one body byte left, so the message fails the header check
    // and the count of answers stays at one.
    bad.pop_back();
    _func_lan_data_callback(&peer, bad.data(), static_cast<int>(bad.size()));
    EXPECT_EQ(seen.size(), 1u);

    // A peer record of no known transport kind reaches no callback.
    for (uint32_t kind : {0u, 3u, 8u, 0xFFFFFFFFu}) {
        // The message is the one accepted above and only the kind changes, so the kind alone
        // causes the drop. Kinds 1, 2 and 4 are accepted; 3 has the bits of both 1 and 2 and still
        // counts as unknown.
        tolv_lan_peer_s odd = peer;
        odd.kind = kind;
        _func_lan_data_callback(&odd, answer.data(), static_cast<int>(answer.size()));
        EXPECT_EQ(seen.size(), 1u) << kind;
        EXPECT_TRUE(log.contains("lan answer from unknown transport kind " + std::to_string(kind) + " dropped"))
            << kind;
    }
    for (uint32_t kind : {1u, 4u}) {
        tolv_lan_peer_s known = peer;
        known.kind = kind;
        _func_lan_data_callback(&known, answer.data(), static_cast<int>(answer.size()));
        EXPECT_EQ(kindSeen, static_cast<int>(kind));
    }
    // One answer of kind 2 at the start, then one each of kinds 1 and 4.
    EXPECT_EQ(seen.size(), 3u);
    tolv_msg_userdata_s* w = tolv_waiter_enter();
    // A 33 goes to the search callback, while a 34 that carries a waiter's cookie goes to that
    // waiter, as on the TCP side.
    Bytes reply = message(34, 0, 0, w->cookie, Bytes{'x'});
    reply[18] = 105;
    _func_lan_data_callback(&peer, reply.data(), static_cast<int>(reply.size()));
    EXPECT_TRUE(tolv_waiter_wait(w, 1000));
    EXPECT_EQ(w->rsp.result, 105);
    tolv_waiter_leave(w);
    tolv_waiter_free(w);
    // The callback sits in state shared by the whole library, so it would otherwise stay set for
    // later tests.
    tolvan_sdk().on_lan_search = nullptr;
}

TEST(SendRing, CapacityRoundsUpToPowerOfTwo) {
    struct Row {
        int requested;
        uint32_t capacity;
    } rows[] = {{0, 1048576}, {-5, 1048576}, {1000, 1024}, {1024, 1024}, {1025, 2048}, {1048576, 1048576}, {1, 1}};
    // Zero and negative requests get 1048576. Others go up to the next power of two, 1025 to 2048,
    // and exact powers stay as they are.
    for (const Row& r : rows) EXPECT_EQ(tolv_send_ring_s::capacity_for(r.requested), r.capacity) << r.requested;
}

TEST(SendRing, FrameSpaceAndExactFit) {
    // A frame takes 16 + 40 bytes of headers plus the body, rounded up to a multiple of 8: 57
    // becomes 64 for one body byte, and 65 becomes 72 for nine.
    EXPECT_EQ(tolv_send_ring_s::frame_space(1), 64u);
    EXPECT_EQ(tolv_send_ring_s::frame_space(8), 64u);
    EXPECT_EQ(tolv_send_ring_s::frame_space(9), 72u);
    EXPECT_EQ(tolv_send_ring_s::frame_space(0), 56u);
    tolv_msg_head_s h = tolv_msg_head(52, 128, 0, 0);
    uint8_t body[8] = {};
    // 128 bytes: a 64-byte frame, then an internal command, then 48 bytes free.
    tolv_send_ring_s ring(128);
    uint32_t free = 0;
    EXPECT_TRUE(ring.put_data(h, body, 8, &free));
    EXPECT_TRUE(ring.put_internal_cmd(3, &free));
    // 128 less the 64-byte frame and the 16 bytes of a command without a body.
    EXPECT_EQ(ring.free_space(), 48u);
    EXPECT_FALSE(ring.put_data(h, body, 1, &free));  // needs 64
    // The free space is reported on a refusal too, and the refused frame has used none of it.
    EXPECT_EQ(free, 48u);
    std::vector<uint8_t> out;
    uint32_t have, want;
    ASSERT_EQ(ring.take(out, &have, &want), tolv_send_ring_s::TAKE_FRAME);
    EXPECT_EQ(out.size(), 16u + 48u);
    // Taking the frame gives back its 64 bytes: 48 + 64.
    EXPECT_EQ(ring.free_space(), 112u);
    // Exactly the free space fits (a frame of 112 = 16 + 96: body 56), one byte less does not.
    tolv_send_ring_s exact(64);
    EXPECT_TRUE(exact.put_data(h, body, 8, &free));
    EXPECT_EQ(exact.free_space(), 0u);
    tolv_send_ring_s less(64);
    EXPECT_TRUE(less.put_internal_cmd(0, &free));
    // The command leaves 48 of the 64 bytes, and even a one-byte body needs 64.
    EXPECT_FALSE(less.put_data(h, body, 1, &free));
    EXPECT_EQ(free, 48u);
}

TEST(SendRing, FramesSurviveWrapAround) {
    tolv_send_ring_s ring(256);
    std::vector<uint8_t> out;
    uint32_t have, want, free;
    tolv_conn_head_s ch;
    // One command always stays queued, so the counters never meet and frames wrap.
    ASSERT_TRUE(ring.put_internal_cmd(999, &free));
    for (int i = 0; i < 100; ++i) {
        uint8_t body[37];
        // The pattern shifts by one each round, so bytes left over from an earlier round do not
        // match.
        for (int k = 0; k < 37; ++k) body[k] = static_cast<uint8_t>(i + k);
        tolv_msg_head_s h = tolv_msg_head(25, 0, static_cast<uint32_t>(i), 0);
        // This frame takes 93 bytes rounded up to 96, and the command 16, so a round moves on by
        // 112. Counted from 0, the data frame of round 2 starts at 240 and runs over the end of
        // the 256 bytes.
        ASSERT_TRUE(ring.put_data(h, body, 37, &free));
        ASSERT_TRUE(ring.put_internal_cmd(static_cast<uint16_t>(i), &free));
        ASSERT_EQ(ring.take(out, &have, &want), tolv_send_ring_s::TAKE_FRAME);
        std::memcpy(&ch, out.data(), 16);
        EXPECT_EQ(ch.type, TOLV_CONN_INTERNAL_CMD);
        // The command at the front is the one queued in the round before: 999 in round 0, and 4 in
        // round 5.
        EXPECT_EQ(ch.value, i == 0 ? 999 : i - 1);
        ASSERT_EQ(ring.take(out, &have, &want), tolv_send_ring_s::TAKE_FRAME);
        // The frame comes out at its true 93 bytes, without the padding it had in the ring.
        ASSERT_EQ(out.size(), 16u + 40u + 37u);
        std::memcpy(&ch, out.data(), 16);
        EXPECT_EQ(ch.type, TOLV_CONN_DATA);
        // The connection header counts the message header and the body, 40 + 37, but not its own
        // 16 bytes.
        EXPECT_EQ(ch.length, 77u);
        tolv_msg_head_s mh;
        std::memcpy(&mh, out.data() + 16, 40);
        EXPECT_EQ(mh.param, static_cast<uint32_t>(i));
        EXPECT_EQ(mh.length, 37u);
        // The last body byte, at index 92, is the one a frame cut short at the wrap would lose.
        EXPECT_EQ(out[56 + 36], static_cast<uint8_t>(i + 36));
        // Just the one command is left, 256 - 16. A smaller number would mean that space leaks
        // from round to round.
        EXPECT_EQ(ring.free_space(), 240u);
    }
    // Drops the command that is still queued, so the next take finds nothing.
    ring.reset();
    EXPECT_EQ(ring.take(out, &have, &want), tolv_send_ring_s::TAKE_EMPTY);
}
