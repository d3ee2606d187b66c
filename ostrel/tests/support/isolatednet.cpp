#include "isolatednet.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "testnet.h"

namespace ostrel_test {

namespace {

const char kDrop[] = "setpriv --inh-caps=-net_raw --bounding-set=-net_raw ";

std::string &reason()
{
    static std::string text;
    return text;
}

}  // namespace

void IsolatedNetEnvironment::SetUp()
{
    if (!std::getenv(flag)) {
        testnet::isolate(&reason());
    }
}

std::string IsolatedNetEnvironment::why()
{
    return reason();
}

bool canDropNetRaw()
{
    return testnet::sh(std::string(kDrop) + "true") == 0;
}

ChildRun runWithoutNetRaw(const char *flag, const std::string &gtestFilter)
{
    const std::string cmd = std::string(flag) + "=1 " + kDrop + "/proc/" + std::to_string(getpid()) +
                            "/exe --gtest_also_run_disabled_tests --gtest_filter=" + gtestFilter + " 2>&1";
    ChildRun run;
    FILE *child = popen(cmd.c_str(), "r");
    if (!child) {
        return run;
    }
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, child)) {
        run.output.append(buf, n);
    }
    const int status = pclose(child);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace ostrel_test
