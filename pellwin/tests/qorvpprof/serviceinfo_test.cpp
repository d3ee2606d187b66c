// The process figures and their JSON.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sys/resource.h>

#include "qorvpprof/serviceinfo.h"
#include "support/manual_clock.h"

namespace pellwin::qorvpprof {
namespace {

TEST(ServiceInfo, VmRssIsTheProcesssResidentSize) {
    const uint64_t rss = getVMRss();
    rusage ru{};
    ASSERT_EQ(::getrusage(RUSAGE_SELF, &ru), 0);
    // Linux gives ru_maxrss in kilobytes, while getVMRss gives bytes.
    const uint64_t peak = static_cast<uint64_t>(ru.ru_maxrss) * 1024;
    ASSERT_GT(rss, 0u);
    // The peak and the current size are different figures, so a factor of two is allowed either
    // way. That is still tight enough to catch a mix-up of bytes and kilobytes, which would be off
    // by 1024.
    EXPECT_LE(rss, peak * 2);
    EXPECT_GE(rss * 2, peak);
}

TEST(ServiceInfo, VmRssLineIsReadInKilobytes) {
    struct Case {
        std::string status;
        uint64_t bytes;
    };
    // Only a number followed by kB counts: 1234 kB becomes 1263616 bytes, and VmPeak ahead of it
    // is not mistaken for it. The line may end without a newline. A missing line, another unit, a
    // word in place of the number or an empty text reads as 0.
    const Case cases[] = {
        {"Name:\tx\nVmPeak:\t  900 kB\nVmRSS:\t  1234 kB\nThreads: 3\n", 1234 * 1024},
        {"VmRSS:\t7 kB", 7 * 1024},
        {"Name:\tx\nThreads: 3\n", 0},
        {"VmRSS:\t12 MB\n", 0},
        {"VmRSS:\tlots kB\n", 0},
        {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(VmRssOf(c.status), c.bytes) << c.status;
}

TEST(ServiceInfo, ShowSysInfoFillsTheProcessFigures) {
    testsupport::ManualClock clock;
    const auto before = ShowSysInfo(clock);
    EXPECT_GE(before.Tks, 1);
    EXPECT_FALSE(before.RtVer.empty());
    EXPECT_GT(before.VMRSS, 0u);
    EXPECT_LE(before.HeapAlloc, before.HeapSys);
    clock.Advance(std::chrono::seconds(42));
    // StartLen is in seconds and follows the clock passed in, so no real time has to pass.
    EXPECT_EQ(ShowSysInfo(clock).StartLen, before.StartLen + 42);
    EXPECT_EQ(before.TotalTCP, 0) << "the runner's figures are not the package's";
    EXPECT_TRUE(before.MicroVer.empty());
}

TEST(ServiceInfo, JsonIsIndentedAndLeavesZerosOut) {
    ServiceInfo info;
    info.Tks = 3;
    info.VMRSS = 4096;
    info.TotalRPC = 7;
    info.RtVer = "g++ 12";
    info.GitHash = "abc<&>";
    EXPECT_EQ(ServiceInfoJson(info),
              "{\n"
              "  \"tks\": 3,\n"
              "  \"vmrss\": 4096,\n"
              "  \"total_rpc\": 7,\n"
              "  \"rt_ver\": \"g++ 12\",\n"
              "  \"git_hash\": \"abc\\u003c\\u0026\\u003e\"\n"
              "}");
    EXPECT_EQ(ServiceInfoJson(ServiceInfo{}), "{}");

    ServiceInfo all;
    // Every field gets a value that is not zero or empty, since such a field would be left out and
    // its key lost from the list.
    all.HeapSys = 1, all.HeapAlloc = 2, all.Tks = 3, all.StartLen = 4, all.VMRSS = 5, all.TotalTCP = 6;
    all.TotalUDP = 7, all.TotalRPC = 8, all.RtVer = "r", all.MicroVer = "m", all.GitHash = "g";
    rapidjson::Document d;
    d.Parse(ServiceInfoJson(all).c_str());
    ASSERT_TRUE(d.IsObject());
    std::vector<std::string> keys;
    // rapidjson keeps members in the order of the text, so this checks the order of the keys as
    // well as their names.
    for (const auto& m : d.GetObject()) keys.emplace_back(m.name.GetString());
    EXPECT_EQ(keys, (std::vector<std::string>{"heap_sys", "heap_alloc", "tks", "start_len", "vmrss", "total_tcp",
                                              "total_udp", "total_rpc", "rt_ver", "micro_ver", "git_hash"}));
}

}  // namespace
}  // namespace pellwin::qorvpprof
