// Everything driven by the clock: flush pacing, time-out back-off by profile,
// fast retransmission and its limit, window probes, the dead-link mark.
#include <gtest/gtest.h>

#include "kcp_test_support.h"

namespace kcptest {
namespace {

// Transmission times of data segment sn in the captured output.
std::vector<uint32_t> sends_of(const Capture& cap, uint32_t sn) {
    // A retransmission adds another entry, so the size tells how often sn went out and the
    // differences are the waits between sends.
    std::vector<uint32_t> out;
    for (size_t i = 0; i < cap.datagrams.size(); ++i)
        for (const auto& s : parse(cap.datagrams[i]))
            if (s.h.cmd == ostrel::kcp::kCmdPush && s.h.sn == sn) out.push_back(cap.times[i]);
    return out;
}

// Ties one block with conversation number 3 to its own capture and clock. The block holds a
// pointer to cap, so a Driven has to stay at one address while it is in use.
struct Driven {
    Capture cap;
    Control* kcp;
    explicit Driven(const Profile& p) {
        kcp = Control::create(3, &cap, p);
        kcp->output = capture_output;
    }
    ~Driven() { Control::destroy(kcp); }
    void tick(uint32_t t) {
        // Set before the update, because the output hook runs inside it and stamps datagrams with
        // this value.
        cap.now = t;
        kcp->update(t);
    }
    void run(uint32_t from, uint32_t to, uint32_t step) {
        for (uint32_t t = from; t <= to; t += step) tick(t);
    }
    void input(const SegmentHeader& h) {
        auto d = encode(h);
        ASSERT_EQ(kcp->input(d.data(), static_cast<long>(d.size())), 0);
    }
};

// conv has to match the 3 in Driven. The header also announces a window of 128, so the block can
// go on sending; ts echoes the send time of the segment, from which the round trip is measured.
SegmentHeader ack_of(uint32_t sn, uint32_t ts) {
    SegmentHeader h;
    h.conv = 3;
    h.cmd = ostrel::kcp::kCmdAck;
    h.wnd = 128;
    h.sn = sn;
    h.ts = ts;
    return h;
}

struct BackoffRow {
    const char* name;
    Profile p;
    std::vector<uint32_t> gaps;  // between transmissions, after the 225 ms first wait
};

// The first wait is the rto plus an eighth, 200 + 25 = 225. After that agent adds 200 per
// time-out, while drevik doubles: 400, 800, 1600, up to 204,800. Time-outs are noticed only in a
// flush, which comes every 100 ms, hence the tolerance of 100 on the gaps.
TEST(KcpTiming, TimeoutBackoffByProfile) {
    const BackoffRow table[] = {
        {"agent", agent_profile(), {400, 600, 800, 1000, 1200, 1400, 1600, 1800, 2000, 2200, 2400, 2600}},
        {"drevik", drevik_profile(), {400, 800, 1600, 3200, 6400, 12800, 25600, 51200, 102400, 204800}},
    };
    for (const auto& row : table) {
        Driven d(row.p);
        ASSERT_EQ(d.kcp->rx_rto, 200);
        ASSERT_EQ(d.kcp->nodelay, 0u);
        ASSERT_EQ(d.kcp->send("lost", 4), 0);
        uint32_t end = 0;
        for (uint32_t g : row.gaps) end += g;
        d.run(0, end + 2000, 10);
        auto sends = sends_of(d.cap, 0);
        // The listed gaps begin after the first wait, so n of them need n + 2 transmissions.
        ASSERT_GE(sends.size(), row.gaps.size() + 2) << row.name;
        EXPECT_GE(sends[1] - sends[0], 225u) << row.name;
        EXPECT_LT(sends[1] - sends[0], 325u) << row.name;
        for (size_t i = 0; i < row.gaps.size(); ++i) {
            uint32_t gap = sends[i + 2] - sends[i + 1];
            EXPECT_GE(gap, row.gaps[i]) << row.name << " retransmission " << i + 2;
            EXPECT_LT(gap, row.gaps[i] + 100) << row.name << " retransmission " << i + 2;
        }
        // The block's xmit counts time-out retransmissions, and the first send is not one of them.
        EXPECT_EQ(d.kcp->xmit, sends.size() - 1) << row.name;
    }
}

TEST(KcpTiming, GradedBackoffInNoDelayModes) {
    // nodelay 1 grows by half the segment's own rto, nodelay 2 by half of rx_rto.
    const std::pair<int, std::vector<uint32_t>> table[] = {{1, {300, 450, 675}}, {2, {300, 400, 500}}};
    for (const auto& [mode, gaps] : table) {
        Driven d(drevik_profile());
        // An interval of 10 ms narrows the tolerance from 100 to 10, and without the congestion
        // window the segment goes out at the first tick.
        d.kcp->set_nodelay(mode, 10, 0, 1);
        d.kcp->rx_rto = 200;  // no acknowledgement ever lowers it
        ASSERT_EQ(d.kcp->send("x", 1), 0);
        d.run(0, 4000, 10);
        auto sends = sends_of(d.cap, 0);
        ASSERT_GE(sends.size(), gaps.size() + 2);
        EXPECT_GE(sends[1] - sends[0], 200u) << "no extra first wait in no-delay mode";
        EXPECT_LT(sends[1] - sends[0], 210u);
        // From 200, mode 1 grows to 300, 450 and 675, half as much again each time, while mode 2
        // adds a fixed 100: 300, 400, 500.
        for (size_t i = 0; i < gaps.size(); ++i) {
            EXPECT_GE(sends[i + 2] - sends[i + 1], gaps[i]) << mode;
            EXPECT_LT(sends[i + 2] - sends[i + 1], gaps[i] + 10) << mode;
        }
    }
}

// A segment counts as skipped once per datagram that acknowledges a later one, and two skips
// trigger a resend here. So 1 and 2 in separate datagrams resend segment 0, both in one datagram
// count once, and a segment 0 that was itself acknowledged has nothing left to resend.
TEST(KcpTiming, FastRetransmitCountsDatagramsNotAcknowledgements) {
    struct Row {
        const char* name;
        std::vector<std::vector<uint32_t>> datagrams;  // acknowledged sns per datagram
        bool resent;
    };
    const Row table[] = {
        {"one datagram", {{1}}, false},
        {"two datagrams", {{1}, {2}}, true},
        {"two acknowledgements in one datagram", {{1, 2}}, false},
        {"the segment itself acknowledged", {{0}, {0}}, false},
    };
    for (const auto& row : table) {
        Driven d(agent_profile());
        d.kcp->set_nodelay(-1, -1, 2, 1);
        for (const char* m : {"a", "b", "c"}) ASSERT_EQ(d.kcp->send(m, 1), 0);
        d.tick(0);  // all three go out; the first time-out is 225 ms away
        for (const auto& sns : row.datagrams) {
            std::vector<char> dg;
            for (uint32_t sn : sns) {
                auto one = encode(ack_of(sn, 0));
                dg.insert(dg.end(), one.begin(), one.end());
            }
            ASSERT_EQ(d.kcp->input(dg.data(), static_cast<long>(dg.size())), 0);
        }
        // This flush comes well before the time-out at 225, so a second send of segment 0 can only
        // be a fast retransmission.
        d.tick(100);
        EXPECT_EQ(sends_of(d.cap, 0).size(), row.resent ? 2u : 1u) << row.name;
    }
}

// drevik resends this way while a segment's xmit is at most 5, so the count stops at 6; agent has
// no limit and climbs by one in every round.
TEST(KcpTiming, FastRetransmitLimitByProfile) {
    const std::pair<Profile, std::vector<uint32_t>> table[] = {
        {drevik_profile(), {2, 3, 4, 5, 6, 6, 6, 6, 6}},
        {agent_profile(), {2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const auto& [profile, xmits] : table) {
        Driven d(profile);
        d.kcp->set_nodelay(-1, -1, 2, 1);
        d.kcp->rx_rto = 5000;  // keep time-outs out of the way
        for (const char* m : {"a", "b", "c"}) ASSERT_EQ(d.kcp->send(m, 1), 0);
        d.tick(0);
        uint32_t t = 0;
        for (uint32_t want : xmits) {
            // Segment 2 is acknowledged twice per round. The repeats still count as skips, so
            // segment 0 gets the two it needs before the next flush.
            d.input(ack_of(2, t));
            d.input(ack_of(2, t));
            t += 100;
            d.tick(t);
            ASSERT_FALSE(d.kcp->snd_buf.empty());
            EXPECT_EQ(ostrel::kcp::Segment::of(d.kcp->snd_buf.first())->xmit, want)
                << (profile.fastlimit > 0 ? "drevik" : "agent") << " at " << t;
        }
    }
}

// The first wait starts at the first flush, at 1000, and lasts 7000 ms, giving 8000. Later waits
// are half as long again, 10,500, 15,750, 23,625 and so on, until 120,000 caps them; a probe
// leaves with the next flush, up to 100 ms late.
TEST(KcpTiming, WindowProbesWhileTheRemoteWindowIsClosed) {
    Driven d(agent_profile());
    SegmentHeader closed = ack_of(0, 0);
    closed.cmd = ostrel::kcp::kCmdWins;
    closed.wnd = 0;
    d.input(closed);
    d.run(1000, 500000, 100);
    std::vector<uint32_t> probes;
    for (size_t i = 0; i < d.cap.datagrams.size(); ++i)
        for (const auto& s : parse(d.cap.datagrams[i]))
            if (s.h.cmd == ostrel::kcp::kCmdWask) probes.push_back(d.cap.times[i]);
    ASSERT_GE(probes.size(), 8u);
    EXPECT_EQ(probes[0], 8000u);
    const uint32_t waits[] = {10500, 15750, 23625};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_GE(probes[i + 1] - probes[i], waits[i]);
        EXPECT_LT(probes[i + 1] - probes[i], waits[i] + 100);
    }
    for (size_t i = 1; i < probes.size(); ++i) EXPECT_LE(probes[i] - probes[i - 1], 120100u);
    EXPECT_GE(probes.back() - probes[probes.size() - 2], 120000u) << "the wait stops growing at 120 s";

    // An open window ends the probing.
    SegmentHeader open = closed;
    open.wnd = 16;
    d.input(open);
    d.cap.clear();
    // These 300 s are more than twice the longest wait, so a probe still scheduled would show up.
    d.run(500100, 800000, 100);
    for (const auto& dg : d.cap.datagrams)
        for (const auto& s : parse(dg)) EXPECT_NE(s.h.cmd, ostrel::kcp::kCmdWask);
}

TEST(KcpTiming, NothingLeavesBeforeTheFirstUpdate) {
    Driven d(agent_profile());
    d.kcp->set_nodelay(-1, -1, -1, 1);
    ASSERT_EQ(d.kcp->send("early", 5), 0);
    SegmentHeader push = ack_of(0, 0);
    push.cmd = ostrel::kcp::kCmdPush;
    d.input(push);
    // Even an explicit flush() sends nothing until update() has run once. Until then check()
    // returns the time it was given, asking for an update right away.
    d.kcp->flush();
    EXPECT_TRUE(d.cap.datagrams.empty());
    EXPECT_EQ(d.kcp->check(1234), 1234u);
    d.tick(50);
    ASSERT_EQ(d.cap.datagrams.size(), 1u);
    EXPECT_EQ(parse(d.cap.datagrams[0]).size(), 2u);  // the acknowledgement and the data
}

TEST(KcpTiming, FlushPacedByTheIntervalNotByUpdates) {
    Driven d(agent_profile());
    SegmentHeader push = ack_of(0, 0);
    push.cmd = ostrel::kcp::kCmdPush;
    // 101 updates give only 11 flushes, at 5000, 5100 and so on to 6000.
    for (uint32_t t = 5000; t <= 6000; t += 10) {
        d.input(push);  // a repeated segment: an acknowledgement waits at every step
        d.tick(t);
    }
    ASSERT_EQ(d.cap.times.size(), 11u);
    for (size_t i = 1; i < d.cap.times.size(); ++i) EXPECT_EQ(d.cap.times[i] - d.cap.times[i - 1], 100u);

    // A clock jump of 10 s or more either way flushes at once.
    for (uint32_t t : {20000u, 5000u}) {
        d.cap.clear();
        d.input(push);
        d.tick(t);
        EXPECT_EQ(d.cap.datagrams.size(), 1u) << t;
    }
}

TEST(KcpTiming, CheckGivesTheNextUpdateTime) {
    Driven d(agent_profile());
    d.kcp->set_interval(1000);
    // This first flush also opens the congestion window, so that the message below can leave at
    // 1000.
    d.tick(0);
    // check() returns a point in time, not a wait: 1000 whether asked at 0 or at 600.
    EXPECT_EQ(d.kcp->check(0), 1000u);
    EXPECT_EQ(d.kcp->check(600), 1000u);
    ASSERT_EQ(d.kcp->send("x", 1), 0);
    d.tick(1000);  // sent; time-out at 1225, next flush at 2000
    // The nearest time-out wins over the later flush, 1225 before 2000. Once it has passed, the
    // answer is the time asked about, meaning at once.
    EXPECT_EQ(d.kcp->check(1100), 1225u);
    EXPECT_EQ(d.kcp->check(1225), 1225u);
    EXPECT_EQ(d.kcp->check(1500), 1500u);
}

// The mark is set by the transmission that brings a segment to dead_link sends, the 20th for
// drevik and the 10th for agent, whose dead_state of 0 leaves state looking unchanged.
TEST(KcpTiming, DeadLinkMarkByProfile) {
    const std::tuple<const char*, Profile, uint32_t> table[] = {
        {"drevik", drevik_profile(), 0xFFFFFFFFu},
        {"agent", agent_profile(), 0u},
    };
    for (const auto& [name, profile, dead] : table) {
        Driven d(profile);
        d.kcp->set_nodelay(2, 10, 0, 1);
        d.kcp->rx_rto = 200;
        ASSERT_EQ(d.kcp->send("x", 1), 0);
        uint32_t t = 0;
        while (sends_of(d.cap, 0).size() < profile.dead_link - 1) d.tick(t += 10);
        EXPECT_EQ(d.kcp->state, 0u) << name;
        while (sends_of(d.cap, 0).size() < profile.dead_link) d.tick(t += 10);
        EXPECT_EQ(d.kcp->state, dead) << name;
        const size_t before = sends_of(d.cap, 0).size();
        // The mark stops nothing by itself. drevik's waits in mode 2 have grown by 100 ms a time
        // to about 2100 here, so 20 s has room for several more sends.
        d.run(t, t + 20000, 10);
        EXPECT_GT(sends_of(d.cap, 0).size(), before) << name << ": retransmission goes on";
    }
}

}  // namespace
}  // namespace kcptest
