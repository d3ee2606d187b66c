/*
 * Draws one random default key per process and installs it through a global test environment, so
 * that it is set before the tests run.
 */
#include "test_support.h"

namespace pellwin::packets::testing {
namespace {

Bytes& key() {
    static Bytes k = RandomBytes(23);
    return k;
}

class RunKeyEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(SetDefaultKey(key()).ok()); }
};

[[maybe_unused]] const auto* const g_env = ::testing::AddGlobalTestEnvironment(new RunKeyEnvironment);

}  // namespace

const Bytes& RunKey() { return key(); }

}  // namespace pellwin::packets::testing
