/*
 * Makes one random key per process and installs it as the packets' default before the first test.
 */
#include "support/run_key.h"

#include <gtest/gtest.h>

#include "qerpc/packets/defaultkey.h"
#include "support/openssl_reference.h"

namespace pellwin::testsupport {
namespace {

// Built on first use, so SetUp and RunKey share the same bytes.
Bytes& key() {
    static Bytes k = RandomBytes(23);
    return k;
}

class RunKeyEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(packets::SetDefaultKey(key()).ok()); }
};

[[maybe_unused]] const auto* const g_env = ::testing::AddGlobalTestEnvironment(new RunKeyEnvironment);

}  // namespace

const Bytes& RunKey() { return key(); }

}  // namespace pellwin::testsupport
