#ifndef ISOLATEDNET_H
#define ISOLATEDNET_H

// For tests of the free-address search: the test program moves into a
// network namespace of its own before any case runs, and can run itself
// again as a child without CAP_NET_RAW, a process with no echo socket
// (with the ping group range closed no datagram echo socket is allowed
// either). The child stays in its parent's namespace; `flag`=1 in its
// environment tells it apart.

#include <gtest/gtest.h>

#include <string>

namespace ostrel_test {

class IsolatedNetEnvironment : public ::testing::Environment
{
public:
    explicit IsolatedNetEnvironment(const char *childFlag) : flag(childFlag) {}
    void SetUp() override;
    // Why the namespace could not be made; empty when it was.
    static std::string why();

private:
    const char *flag;
};

struct ChildRun {
    std::string output;  // its standard output and error
    int exitCode = -1;   // -1 when it did not exit by itself
};

// Whether setpriv can drop the capability here.
bool canDropNetRaw();
ChildRun runWithoutNetRaw(const char *flag, const std::string &gtestFilter);

}  // namespace ostrel_test

#endif  // ISOLATEDNET_H
