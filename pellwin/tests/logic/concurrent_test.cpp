// Many commands at once on one connection, each with its own answer.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "baselib/common/format.h"
#include "logic/lconnflipget.h"
#include "logic/lconnpirget.h"
#include "logic_rig.h"

namespace pellwin::logic::testing {
namespace {

TEST(LogicConcurrency, ThirtyTwoCommandsOnOneConnection) {
    LogicCamera c("cam-many");
    // The camera echoes each request as its answer: a flip answer then holds
    // the request's channel, so every reply tells whose it is.
    c.cam.cam().Script(2649, qerpc_peer::Reply{});
    c.cam.Answer(2666, R"({"pirs":[{"num":1,"level":2}]})");
    constexpr int kCalls = 32;
    std::vector<Outcome> got(kCalls);
    std::vector<std::thread> threads;
    for (int i = 0; i < kCalls; ++i)
        threads.emplace_back([&, i] {
            if (i % 4 == 3)
                got[i] = Call(&LConnPirGet, R"({"channel":1})")(c.ctx, c.did);
            else
                got[i] = Call(&LConnFlipGet, Sprintf(R"({"channel":%d})", 100 + i))(c.ctx, c.did);
        });
    for (auto& t : threads) t.join();
    for (int i = 0; i < kCalls; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].code, 0u) << got[i].error.value_or("");
        EXPECT_EQ(got[i].reply, i % 4 == 3 ? "pirs { num: 1 level: 2 }" : Sprintf("flip: %d", 100 + i));
    }
}

}  // namespace
}  // namespace pellwin::logic::testing
