/*
 * Runs promtool on an exposition text and turns its output into a verdict. The text goes through a
 * temporary file that the shell redirects to promtool's input; the combined output is kept whole
 * and also cut into non-empty lines as findings. A fixed list of expected findings stands beside
 * it for comparison with those lines.
 */
#include "promtool.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace pellwin::prometheus::testing {

namespace {
constexpr const char* kPromtool = "/usr/bin/promtool";
}

PromtoolVerdict CheckMetrics(const std::string& text) {
    PromtoolVerdict v;
    if (::access(kPromtool, X_OK) != 0) return v;
    char path[] = "/tmp/pellwin-metrics-XXXXXX";
    const int fd = ::mkstemp(path);
    // Like the check above, this leaves ran false and exitCode -1, which a caller can tell from an
    // exit code of 0.
    if (fd < 0) return v;
    ::close(fd);
    {
        // The inner scope closes the stream, and so flushes the text, before the shell opens the
        // file.
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    const std::string cmd = std::string(kPromtool) + " check metrics < " + path + " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) v.output.append(buf, n);
        const int status = ::pclose(p);
        v.ran = true;
        // A promtool ended by a signal has no exit code and is reported as -1 with ran true.
        v.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ::unlink(path);
    std::istringstream lines(v.output);
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty()) v.findings.push_back(line);
    return v;
}

const std::vector<std::string>& KnownNameFindings() {
    static const std::vector<std::string> known = {
        R"(pellora_rpc_count counter metrics should have "_total" suffix)",
        R"(pellora_rpc_count non-histogram and non-summary metrics should not have "_count" suffix)",
        R"(pellora_rpc_error_count counter metrics should have "_total" suffix)",
        R"(pellora_rpc_error_count non-histogram and non-summary metrics should not have "_count" suffix)",
        R"(pellora_tcp_count non-histogram and non-summary metrics should not have "_count" suffix)",
        R"(pellora_udp_count non-histogram and non-summary metrics should not have "_count" suffix)",
        R"(pellora_uptime counter metrics should have "_total" suffix)",
    };
    return known;
}

}  // namespace pellwin::prometheus::testing
