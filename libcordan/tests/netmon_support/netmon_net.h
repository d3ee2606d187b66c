#pragma once
// The adapter tests' network: each program moves into a network namespace of
// its own before any thread starts; links and addresses are made there with
// the ip tool, peers sit in a further namespace. Without root or namespaces
// the tests skip with the reason.
#include <gtest/gtest.h>

#include <string>

#include "support/namespaceenvironment.h"
#include "testnet.h"

namespace netmon_test {

using cordan_test::NamespaceEnvironment;
using cordan_test::namespaceProblem;

#define NETMON_NEED_NAMESPACE()                                                                              \
    do {                                                                                                     \
        if (!testnet::isolated())                                                                            \
            GTEST_SKIP() << "needs its own network namespace (root): " << ::netmon_test::namespaceProblem(); \
    } while (0)

// Runs an ip command in this namespace; fails the test when it does not work.
#define NETMON_SH(cmd) ASSERT_EQ(testnet::sh(cmd), 0) << (cmd)

}  // namespace netmon_test
