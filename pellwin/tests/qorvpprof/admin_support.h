// The admin listener on a free port of 127.0.0.1 with a clock the test
// moves, and requests to it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "httpserver/http_client.h"
#include "qorvpprof/pprofadv.h"
#include "support/manual_clock.h"
#include "testsupport/wait.h"
#include "textreader.h"

namespace pellwin::qorvpprof::testing {

using ostrel::testsupport::waitUntil;
using testsupport::Answer;
using testsupport::HttpClient;

struct Admin {
    std::shared_ptr<testsupport::ManualClock> clock = std::make_shared<testsupport::ManualClock>();
    PprofAdv adv{"127.0.0.1", 0, clock};
    int64_t armed = 0;

    // Listens; the update task is armed before this returns.
    void Start(const std::string& region = "eu", const std::string& ms = "pellwin") {
        ASSERT_TRUE(adv.StartProm(region, ms, 15).ok());
        ASSERT_NE(adv.Port(), 0);
        ASSERT_TRUE(waitUntil([&] { return clock->Entered() == 1; }));
        armed = 1;
    }
    // One period on: the next update has run and the one after is armed.
    void UpdateOnce() {
        const int64_t before = adv.Updates();
        clock->Advance(std::chrono::seconds(15));
        ASSERT_TRUE(waitUntil([&] { return adv.Updates() == before + 1 && clock->Entered() == armed + 1; }));
        ++armed;
    }
    Answer Call(const std::string& method, const std::string& path, const std::string& body = "") {
        HttpClient c(adv.Port());
        return c.Call(method, path, {}, body);
    }
    // /metrics read back by the strict reader.
    std::vector<prometheus::testing::ParsedFamily> Metrics() {
        const auto a = Call("GET", "/metrics");
        EXPECT_EQ(a.status, 200);
        auto parsed = prometheus::testing::ReadExposition(a.body);
        EXPECT_TRUE(parsed.ok()) << (parsed.ok() ? "" : parsed.error().text()) << "\n" << a.body;
        return parsed.ok() ? parsed.value() : std::vector<prometheus::testing::ParsedFamily>{};
    }
};

// The one series' value of a family; NaN when it is missing.
inline double SeriesValue(const std::vector<prometheus::testing::ParsedFamily>& all, const std::string& name) {
    const auto* f = prometheus::testing::FindFamily(all, name);
    if (!f || f->samples.size() != 1) return std::nan("");
    return f->samples[0].value;
}

}  // namespace pellwin::qorvpprof::testing
