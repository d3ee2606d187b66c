#pragma once
// Test programs that need a network of their own (multicast, raw Ethernet,
// netlink changes) move into a fresh network namespace through this
// environment, before any thread starts. When the system does not allow it
// the reason is kept, and the tests skip with it.
#include <gtest/gtest.h>

#include <string>

#include "testnet.h"

namespace cordan_test {

inline std::string& namespaceProblem() {
    static std::string why;
    return why;
}

class NamespaceEnvironment : public ::testing::Environment {
public:
    void SetUp() override { testnet::isolate(&namespaceProblem()); }
};

}  // namespace cordan_test
