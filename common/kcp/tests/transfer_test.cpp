// Two blocks over the simulated link: every message arrives intact and in
// order, whatever the loss, reordering and duplication.
#include <gtest/gtest.h>

#include "kcp_test_support.h"

namespace kcptest {
namespace {

using ostrel::kcp::sim::Duplex;
using ostrel::kcp::sim::LinkConfig;
using ostrel::kcp::sim::TransferPlan;

struct LinkRow {
    const char* name;
    double loss;
    double duplicate;
    uint32_t delay_min, delay_max;
};

const LinkRow kLinks[] = {
    {"clean", 0.0, 0.0, 10, 10},
    {"lossy, reordering, duplicating", 0.10, 0.05, 5, 60},
};

struct SetupRow {
    const char* name;
    Profile profile;
    void (*configure)(Control*);
};

// Configures the widest setup in the table. rx_minrto is assigned after set_nodelay, so 80 stands
// whatever minimum that call leaves behind; with the order swapped, the test could run with
// another value.
void stream_settings(Control* k) {
    k->wndsize(1024, 1024);
    k->set_nodelay(1, 20, 2, 1);
    k->rx_minrto = 80;
}
void defaults(Control*) {}
void fast_mode(Control* k) { k->set_nodelay(1, 10, 2, 1); }

TEST(KcpTransfer, MessagesArriveIntactAndInOrder) {
    const SetupRow setups[] = {
        {"drevik, stream settings", drevik_profile(), stream_settings},
        {"agent, defaults", agent_profile(), defaults},
        {"agent, no-delay", agent_profile(), fast_mode},
    };
    for (const auto& setup : setups) {
        for (const auto& link : kLinks) {
            // Both directions get the same loss, duplication and delay range and differ only in
            // the last field.
            LinkConfig ab{link.loss, link.duplicate, link.delay_min, link.delay_max, 11};
            LinkConfig ba{link.loss, link.duplicate, link.delay_min, link.delay_max, 12};
            Duplex duplex(ab, ba, 0xFFFF0000u);  // the clock wraps during the run
            CoreEndpoint a(77, setup.profile, duplex, true);
            CoreEndpoint b(77, setup.profile, duplex, false);
            setup.configure(a.kcp());
            setup.configure(b.kcp());
            duplex.attach(&a, &b);
            TransferPlan plan;
            plan.total_bytes = 2 << 20;
            plan.max_message = 20000;
            // Read after configure, so the backlog follows the window of the row: a send window of
            // 1024 allows 2048.
            plan.max_backlog = a.kcp()->snd_wnd * 2;
            auto r = ostrel::kcp::sim::transfer(duplex, a, b, plan);
            EXPECT_TRUE(r.ok) << setup.name << " / " << link.name << ": " << r.error;
            EXPECT_GE(r.bytes, plan.total_bytes);
            // Only a lossy row has to show retransmission. The clean rows claim nothing about
            // xmit, so a needless resend there would go unnoticed.
            if (link.loss > 0) {
                EXPECT_GT(a.kcp()->xmit, 0u) << "losses were repaired by retransmission";
            }
        }
    }
}

TEST(KcpTransfer, SequenceNumbersWrapAround) {
    LinkConfig cfg{0.05, 0.02, 5, 30, 3};
    Duplex duplex(cfg, cfg);
    CoreEndpoint a(5, agent_profile(), duplex, true);
    CoreEndpoint b(5, agent_profile(), duplex, false);
    // Start both sides just below the wrap of the 32-bit sequence space.
    a.kcp()->snd_una = a.kcp()->snd_nxt = 0xFFFFFF00u;
    // b must expect exactly the number a sends first, otherwise the first segments fall outside
    // its receive window. The opposite direction keeps its initial numbers on both sides, so those
    // still agree.
    b.kcp()->rcv_nxt = 0xFFFFFF00u;
    fast_mode(a.kcp());
    fast_mode(b.kcp());
    duplex.attach(&a, &b);
    TransferPlan plan;
    plan.total_bytes = 1 << 20;
    plan.max_message = 3000;
    auto r = ostrel::kcp::sim::transfer(duplex, a, b, plan);
    EXPECT_TRUE(r.ok) << r.error;
    // A 1400-byte datagram leaves 1376 bytes of payload, so 1 MiB needs at least 763 segments. The
    // first 256 use up the numbers from 0xFFFFFF00 to the wrap, and snd_nxt ends at 507 or above.
    // Without a wrap it would still be 0xFFFFFF00 or more and fail the comparison.
    EXPECT_LT(a.kcp()->snd_nxt, 0x1000u) << "the run crossed the wrap";
}

}  // namespace
}  // namespace kcptest
