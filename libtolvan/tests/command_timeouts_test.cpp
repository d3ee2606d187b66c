// The three time-out classes: a camera answering after 6 s.
#include <gtest/gtest.h>

#include <thread>

#include "fake_tolvan_camera.h"
#include "support/tolvan_test_support.h"
#include "tolvan_sdk.h"
#include "tolvan_sdk/tolv_waiter.h"

using fake_tolvan::FakeTolvanCamera;

TEST(CommandTimeouts, SlowCameraAnswers) {
    ASSERT_EQ(tolvan_test::initLibrary(), 100);
    std::string ip = tolvan_test::nextAddress();
    FakeTolvanCamera::Config cfg;
    cfg.port = tolvan_test::cameraPort();
    cfg.address = ip;
    FakeTolvanCamera cam(cfg);
    ASSERT_TRUE(cam.start());
    cam.setDefaultReply({true, 100, 0, "slow", 6000});
    tolvan_test::Recorder rec;
    TOLVAN_HANDLE h = nullptr;
    ASSERT_EQ(tolvan_test::connect(ip, 2, cfg.user, cfg.password, &rec, &h), 100);
    ASSERT_TRUE(rec.waitState(1, 5000));
    tolvan_test::LogCapture log;

    struct Row {
        const char* name;
        std::function<int()> call;
        int expected;
    };
    char wifi[32];
    int wifiLen = sizeof(wifi);
    std::vector<Row> rows = {
        {"wifi signal 10000", [&] { return TOLVAN_FactoryTestWifiSignal(h, wifi, &wifiLen); }, 100},
        {"upgrade start 30000", [&] { return TOLVAN_StartUpgrade(h, "{}", 2); }, 100},
        {"upload start 30000", [&] { return TOLVAN_StartUploadUpgradeData(h); }, 100},
        {"file upload finish 30000", [&] { return TOLVAN_FinishUploadFileData(h); }, 100},
        {"reboot 5000", [&] { return TOLVAN_RebootDevice(h); }, 108},
    };
    std::vector<int> results(rows.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < rows.size(); ++i) threads.emplace_back([&, i] { results[i] = rows[i].call(); });
    for (auto& t : threads) t.join();
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(results[i], rows[i].expected) << rows[i].name;
    EXPECT_EQ(std::string(wifi, static_cast<size_t>(wifiLen)), "slow");
    EXPECT_TRUE(log.contains("req 3a80 recv no response"));
    // The late answer of the timed-out request finds no waiter.
    EXPECT_TRUE(log.waitFor("found no userdata", 3000));
    EXPECT_EQ(tolvan::tolv_waiter_count(), 0);
    TOLVAN_Disconnect(h);
    EXPECT_TRUE(rec.waitState(6, 5000));
    TOLVAN_Release();
}
