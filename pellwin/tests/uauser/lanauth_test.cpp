// The LAN proof rule (the same for the dial and the receiver) and the
// hand-over to a waiting connection attempt.
#include <gtest/gtest.h>

#include <thread>

#include "uauser/lanauth.h"
#include "testsupport/wait.h"
#include "util/util.h"

namespace pellwin::uauser {
namespace {

using namespace std::chrono_literals;

TEST(LanProof, TheDialsProofPassesAndOthersDoNot) {
    const std::string derived = util::GenLslatSignkey("cam-1", "salt-x", 4);
    std::string upper = derived;
    for (size_t i = 4; i < upper.size(); ++i) upper[i] = static_cast<char>(std::toupper(upper[i]));
    struct Row {
        const char* what;
        std::string user, salt, proof;
        bool pass;
    } rows[] = {
        {"plain salt as is", "cam-1", "$Lplain", "$Lplain", true},
        {"plain salt, other text", "cam-1", "$Lplain", "$Lplaim", false},
        {"plain salt, derived form", "cam-1", "$Lplain", util::GenLslatSignkey("cam-1", "$Lplain", 1), false},
        {"derived proof", "cam-1", "salt-x", derived, true},
        {"derived for another user", "cam-2", "salt-x", derived, false},
        {"derived, other digit", "cam-1", "salt-x", "$L5" + derived.substr(3), false},
        {"derived, upper-case hex", "cam-1", "salt-x", upper == derived ? "x" : upper, false},
        {"salt itself", "cam-1", "salt-x", "salt-x", false},
        {"cut short", "cam-1", "salt-x", derived.substr(0, derived.size() - 1), false},
        {"empty", "cam-1", "salt-x", "", false},
    };
    for (const auto& r : rows) EXPECT_EQ(LanProofMatches(r.user, r.salt, r.proof), r.pass) << r.what;
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(LanProofMatches("cam-1", "salt-x", LanProof("cam-1", "salt-x")));
    EXPECT_EQ(LanProof("cam-1", "$Lplain"), "$Lplain");
}

TEST(LanWaiters, AHandOverReachesTheOldestAttemptOfItsUserOnly) {
    LanWaiters w;
    EXPECT_FALSE(w.Deliver("nobody", LanHandover{nullptr, "k0"}));
    std::string first;
    std::thread a([&] {
        auto r = w.Await("u1", std::chrono::steady_clock::now() + 30s);
        ASSERT_TRUE(r.ok());
        first = r.value().key;
    });
    ASSERT_TRUE(ostrel::testsupport::waitUntil([&] { return w.Waiting("u1") == 1; }));
    EXPECT_FALSE(w.Deliver("u9", LanHandover{nullptr, "k9"}));
    EXPECT_TRUE(w.Deliver("u1", LanHandover{nullptr, "k1"}));
    a.join();
    EXPECT_EQ(first, "k1");
    EXPECT_EQ(w.Waiting("u1"), 0u);
    // An attempt whose time ran out leaves nothing behind to deliver to.
    auto late = w.Await("u2", std::chrono::steady_clock::now() + 10ms);
    ASSERT_FALSE(late.ok());
    EXPECT_EQ(w.Waiting("u2"), 0u);
    EXPECT_FALSE(w.Deliver("u2", LanHandover{nullptr, "k2"}));
}

TEST(LanCredentials, TheTableHoldsOneSaltPerUser) {
    LanCredentials t;
    EXPECT_FALSE(t.Salt("u"));
    t.Set("u", "s1");
    t.Set("u", "s2");
    EXPECT_EQ(t.Salt("u"), "s2");
    t.Remove("u");
    EXPECT_FALSE(t.Salt("u"));
}

}  // namespace
}  // namespace pellwin::uauser
