// The one slow case: a camera that stops its keepalives loses the connection after 10 s.
#include <gtest/gtest.h>

#include <chrono>

#include "fake_tolvan_camera.h"
#include "support/tolvan_test_support.h"
#include "tolvan_sdk.h"

using fake_tolvan::FakeTolvanCamera;
using Clock = std::chrono::steady_clock;

TEST(Keepalive, StoppedKeepalivesLoseTheConnection) {
    ASSERT_EQ(tolvan_test::initLibrary(), 100);
    std::string ip = tolvan_test::nextAddress();
    FakeTolvanCamera::Config cfg;
    cfg.port = tolvan_test::cameraPort();
    cfg.address = ip;
    cfg.keepalive_ms = 300;
    FakeTolvanCamera cam(cfg);
    ASSERT_TRUE(cam.start());
    tolvan_test::LogCapture log;
    tolvan_test::Recorder rec;
    TOLVAN_HANDLE h = nullptr;
    ASSERT_EQ(tolvan_test::connect(ip, 2, cfg.user, cfg.password, &rec, &h), 100);
    ASSERT_TRUE(rec.waitState(1, 5000));
    // Keepalives flow for a while and keep it up.
    ASSERT_TRUE(cam.waitFor([&] { return cam.count(3) >= 5; }, 5000));
    cam.setKeepalive(0);
    auto stopped = Clock::now();
    ASSERT_TRUE(rec.waitState(8, 15000));
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - stopped).count();
    EXPECT_GE(ms, 9000);
    EXPECT_LE(ms, 13000);
    EXPECT_TRUE(log.contains("keepalive timeout"));
    EXPECT_EQ(rec.states(), (std::vector<int>{1, 8}));
    TOLVAN_Release();
}
