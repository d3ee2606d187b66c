// Every command export against the fake camera: what goes on the wire, what comes back.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "fake_tolvan_camera.h"
#include "support/tolvan_test_support.h"
#include "tolvan_sdk.h"
#include "tolvan_sdk/tolv_waiter.h"

using fake_tolvan::Bytes;
using fake_tolvan::FakeTolvanCamera;
using tolvan_test::LogCapture;
using tolvan_test::Recorder;

namespace {

class Commands : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(tolvan_test::initLibrary(), 100);
        ip_ = tolvan_test::nextAddress();
        FakeTolvanCamera::Config cfg;
        cfg.port = tolvan_test::cameraPort();
        cfg.address = ip_;
        cam_ = std::make_unique<FakeTolvanCamera>(cfg);
        ASSERT_TRUE(cam_->start());
        ASSERT_EQ(tolvan_test::connect(ip_, 2, cfg.user, cfg.password, &rec_, &h_), 100);
        ASSERT_TRUE(rec_.waitState(1, 5000));
    }
    void TearDown() override {
        TOLVAN_Disconnect(h_);
        rec_.waitState(6, 5000);
        TOLVAN_Release();
        cam_.reset();
    }
    // The data frames the camera received since the last call.
    std::vector<fake_tolvan::Frame> takeData() {
        std::vector<fake_tolvan::Frame> out;
        for (auto& f : cam_->frames())
            if (f.type == 4) out.push_back(f);
        cam_->clearRecords();
        return out;
    }

    std::string ip_;
    std::unique_ptr<FakeTolvanCamera> cam_;
    Recorder rec_;
    TOLVAN_HANDLE h_ = nullptr;
};

const std::string kText = "{\"k\":1}";
const char* T() { return kText.c_str(); }
int N() { return static_cast<int>(kText.size()); }

struct CommandRow {
    const char* name;
    std::function<int(TOLVAN_HANDLE)> call;
    uint8_t major, minor;
    uint32_t param;
    bool body;  // the text above as body
};

}  // namespace

TEST_F(Commands, EveryExportOnTheWire) {
    char buf[64];
    int len = sizeof(buf);
    uint32_t progress = 0;
    const CommandRow rows[] = {
        {"SetDeviceTime", [](TOLVAN_HANDLE h) { return TOLVAN_SetDeviceTime(h, T(), N()); }, 52, 129, 0, true},
        {"SetSystem", [](TOLVAN_HANDLE h) { return TOLVAN_SetSystem(h, T(), N()); }, 52, 128, 0, true},
        {"SetAudioEncoder", [](TOLVAN_HANDLE h) { return TOLVAN_SetAudioEncoder(h, T(), N()); }, 52, 132, 0, true},
        {"SetVideoEncoder", [](TOLVAN_HANDLE h) { return TOLVAN_SetVideoEncoder(h, T(), N()); }, 52, 133, 0, true},
        {"SetVideoColor", [](TOLVAN_HANDLE h) { return TOLVAN_SetVideoColor(h, T(), N()); }, 52, 134, 0, true},
        {"SetVideoOSD", [](TOLVAN_HANDLE h) { return TOLVAN_SetVideoOSD(h, T(), N()); }, 52, 135, 0, true},
        {"SetQWT", [](TOLVAN_HANDLE h) { return TOLVAN_SetQWT(h, T(), N()); }, 52, 146, 0, true},
        {"SetLamp", [](TOLVAN_HANDLE h) { return TOLVAN_SetLamp(h, T(), N()); }, 52, 154, 0, true},
        {"SetGB28181", [](TOLVAN_HANDLE h) { return TOLVAN_SetGB28181(h, T(), N()); }, 52, 155, 0, true},
        {"SetDefaultUser", [](TOLVAN_HANDLE h) { return TOLVAN_SetDefaultUser(h, T(), N()); }, 54, 132, 0, true},
        {"GetStorageDiskInfo", [&](TOLVAN_HANDLE h) { len = sizeof(buf); return TOLVAN_GetStorageDiskInfo(h, buf, &len); }, 56, 128, 0, false},
        {"FormatStorageDisk", [](TOLVAN_HANDLE h) { return TOLVAN_FormatStorageDisk(h); }, 56, 129, 0, false},
        {"RebootDevice", [](TOLVAN_HANDLE h) { return TOLVAN_RebootDevice(h); }, 58, 128, 0, false},
        {"ResetDevice simple", [](TOLVAN_HANDLE h) { return TOLVAN_ResetDevice(h, 0); }, 58, 129, 0, false},
        {"ResetDevice full 5", [](TOLVAN_HANDLE h) { return TOLVAN_ResetDevice(h, 5); }, 58, 130, 0, false},
        {"PtzControl with text", [&](TOLVAN_HANDLE h) { len = sizeof(buf); return TOLVAN_PtzControl(h, 3, 77, T(), N(), buf, &len); }, 60, 131, 77, true},
        {"PtzControl bare", [](TOLVAN_HANDLE h) { return TOLVAN_PtzControl(h, 19, 5, nullptr, 0, nullptr, nullptr); }, 60, 147, 5, false},
        {"RequestVideoIFrame", [](TOLVAN_HANDLE h) { return TOLVAN_RequestVideoIFrame(h, 1); }, 64, 0, 1, false},
        {"StartTalk", [](TOLVAN_HANDLE h) { return TOLVAN_StartTalk(h); }, 68, 128, 0, false},
        {"StopTalk", [](TOLVAN_HANDLE h) { return TOLVAN_StopTalk(h); }, 68, 129, 0, false},
        {"StartUpgrade", [](TOLVAN_HANDLE h) { return TOLVAN_StartUpgrade(h, T(), N()); }, 70, 128, 0, true},
        {"StartUploadUpgradeData", [](TOLVAN_HANDLE h) { return TOLVAN_StartUploadUpgradeData(h); }, 70, 129, 0, false},
        {"UploadUpgradeData", [](TOLVAN_HANDLE h) { return TOLVAN_UploadUpgradeData(h, T(), N()); }, 70, 130, 0, true},
        {"FinishUploadUpgradeData", [](TOLVAN_HANDLE h) { return TOLVAN_FinishUploadUpgradeData(h); }, 70, 131, 0, false},
        {"StartUpgradeProgram", [](TOLVAN_HANDLE h) { return TOLVAN_StartUpgradeProgram(h); }, 70, 132, 0, false},
        {"GetUpgradeProgramProgress", [&](TOLVAN_HANDLE h) { return TOLVAN_GetUpgradeProgramProgress(h, &progress); }, 70, 133, 0, false},
        {"FinishUpgrade", [](TOLVAN_HANDLE h) { return TOLVAN_FinishUpgrade(h); }, 70, 134, 0, false},
        {"StartImportFile", [](TOLVAN_HANDLE h) { return TOLVAN_StartImportFile(h, T(), N()); }, 72, 128, 0, true},
        {"StartUploadFileData", [](TOLVAN_HANDLE h) { return TOLVAN_StartUploadFileData(h); }, 72, 129, 0, false},
        {"UploadFileData", [](TOLVAN_HANDLE h) { return TOLVAN_UploadFileData(h, T(), N()); }, 72, 130, 0, true},
        {"FinishUploadFileData", [](TOLVAN_HANDLE h) { return TOLVAN_FinishUploadFileData(h); }, 72, 131, 0, false},
        {"FinishImportFile", [](TOLVAN_HANDLE h) { return TOLVAN_FinishImportFile(h); }, 72, 132, 0, false},
        {"ClearCustomData", [](TOLVAN_HANDLE h) { return TOLVAN_ClearCustomData(h); }, 74, 0, 0, false},
        {"FactoryTestSpeaker", [](TOLVAN_HANDLE h) { return TOLVAN_FactoryTestSpeaker(h); }, 76, 128, 0, false},
        {"FactoryTestMic", [](TOLVAN_HANDLE h) { return TOLVAN_FactoryTestMic(h); }, 76, 129, 0, false},
        {"FactoryTestIRCut off", [](TOLVAN_HANDLE h) { return TOLVAN_FactoryTestIRCut(h, 0); }, 76, 130, 0, false},
        {"FactoryTestIRCut on", [](TOLVAN_HANDLE h) { return TOLVAN_FactoryTestIRCut(h, 1); }, 76, 131, 0, false},
        {"FactoryTestLamp off", [](TOLVAN_HANDLE h) { return TOLVAN_FactoryTestLamp(h, 0); }, 76, 132, 0, false},
        {"FactoryTestLamp on", [](TOLVAN_HANDLE h) { return TOLVAN_FactoryTestLamp(h, 1); }, 76, 133, 0, false},
        {"FactoryTestAlarmIn", [](TOLVAN_HANDLE h) { return TOLVAN_FactoryTestAlarmIn(h); }, 76, 134, 0, false},
        {"FactoryTestAlarmOut", [](TOLVAN_HANDLE h) { return TOLVAN_FactoryTestAlarmOut(h); }, 76, 135, 0, false},
        {"FactoryTestWifiSignal", [&](TOLVAN_HANDLE h) { len = sizeof(buf); return TOLVAN_FactoryTestWifiSignal(h, buf, &len); }, 76, 136, 0, false},
        {"FactoryTestWifiSpeed", [](TOLVAN_HANDLE h) { return TOLVAN_FactoryTestWifiSpeed(h); }, 76, 137, 0, false},
        {"FactoryTestMultiSensor", [](TOLVAN_HANDLE h) { return TOLVAN_FactoryTestMultiSensor(h); }, 76, 138, 0, false},
        {"FactoryTest4GSignal", [&](TOLVAN_HANDLE h) { len = sizeof(buf); return TOLVAN_FactoryTest4GSignal(h, buf, &len); }, 76, 139, 0, false},
    };
    for (const CommandRow& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.call(h_), 100);
        auto data = takeData();
        ASSERT_EQ(data.size(), 1u);
        EXPECT_EQ(data[0].major, r.major);
        EXPECT_EQ(data[0].minor, r.minor);
        EXPECT_EQ(data[0].param, r.param);
        EXPECT_NE(data[0].cookie, 0u);
        EXPECT_EQ(data[0].body, r.body ? Bytes(kText.begin(), kText.end()) : Bytes());
        // The message header the library built: flag, version 1, zero reserved fields, length.
        const uint8_t* m = data[0].raw.data() + 16;
        EXPECT_EQ(m[0], 0xE8);
        EXPECT_EQ(m[1], 0xFF);
        EXPECT_EQ(m[2], 1);
        for (int i = 3; i < 16; ++i) EXPECT_EQ(m[i], 0);
        EXPECT_EQ(m[18] | m[19], 0);
        EXPECT_EQ(m[32] | m[33] | m[34] | m[35], 0);
    }
    EXPECT_EQ(tolvan::tolv_waiter_count(), 0);
}

TEST_F(Commands, MissingBodiesAreRefused) {
    struct Row {
        const char* name;
        int (*call)(TOLVAN_HANDLE, const char*, int);
        const char* error;
    } rows[] = {
        {"SetDeviceTime", TOLVAN_SetDeviceTime, "time can not be null"},
        {"SetSystem", TOLVAN_SetSystem, "param can not be null"},
        {"SetAudioEncoder", TOLVAN_SetAudioEncoder, "param can not be null"},
        {"SetVideoEncoder", TOLVAN_SetVideoEncoder, "param can not be null"},
        {"SetVideoColor", TOLVAN_SetVideoColor, "param can not be null"},
        {"SetVideoOSD", TOLVAN_SetVideoOSD, "param can not be null"},
        {"SetQWT", TOLVAN_SetQWT, "param can not be null"},
        {"SetLamp", TOLVAN_SetLamp, "param can not be null"},
        {"SetGB28181", TOLVAN_SetGB28181, "param can not be null"},
        {"SetDefaultUser", TOLVAN_SetDefaultUser, "param can not be null"},
        {"StartUpgrade", TOLVAN_StartUpgrade, "data can not be null"},
        {"UploadUpgradeData", TOLVAN_UploadUpgradeData, "data can not be null"},
        {"StartImportFile", TOLVAN_StartImportFile, "data can not be null"},
        {"UploadFileData", TOLVAN_UploadFileData, "data can not be null"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        LogCapture log;
        EXPECT_EQ(r.call(h_, nullptr, 5), 103);
        EXPECT_EQ(r.call(h_, "x", 0), 103);
        EXPECT_EQ(log.count(r.error), 2);
        EXPECT_EQ(r.call(nullptr, "x", 1), 103);
    }
    char buf[4];
    int len = 0;
    EXPECT_EQ(TOLVAN_GetStorageDiskInfo(h_, nullptr, &len), 103);
    EXPECT_EQ(TOLVAN_GetStorageDiskInfo(h_, buf, &len), 103);
    EXPECT_EQ(TOLVAN_FactoryTestWifiSignal(h_, buf, nullptr), 103);
    EXPECT_EQ(TOLVAN_FactoryTest4GSignal(nullptr, nullptr, &len), 103);
    EXPECT_EQ(TOLVAN_GetUpgradeProgramProgress(h_, nullptr), 103);
    EXPECT_EQ(TOLVAN_PtzControl(h_, 128, 0, nullptr, 0, nullptr, nullptr), 103);
    EXPECT_EQ(TOLVAN_PtzControl(h_, -1, 0, nullptr, 0, nullptr, nullptr), 103);
    // A command that goes, on the same connection: the refused ones would
    // have come before it.
    EXPECT_EQ(TOLVAN_SetSystem(h_, T(), N()), 100);
    const auto data = takeData();
    ASSERT_EQ(data.size(), 1u) << "only the command that went";
    EXPECT_EQ(data[0].major, 52);
}

TEST_F(Commands, RepliesTextsResultsAndProgress) {
    std::string hundred(100, 'd');
    cam_->setCommandReply(56, 128, {true, 100, 0, hundred, 0});
    char buf[16];
    int len = sizeof(buf);
    EXPECT_EQ(TOLVAN_GetStorageDiskInfo(h_, buf, &len), 100);
    EXPECT_EQ(len, 15);
    EXPECT_EQ(std::string(buf), std::string(15, 'd'));

    // A reply without a body leaves an empty text.
    cam_->setCommandReply(76, 136, {true, 100, 0, "", 0});
    len = sizeof(buf);
    EXPECT_EQ(TOLVAN_FactoryTestWifiSignal(h_, buf, &len), 100);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(buf[0], '\0');

    cam_->setCommandReply(76, 139, {true, 100, 0, "-67dBm", 0});
    len = sizeof(buf);
    EXPECT_EQ(TOLVAN_FactoryTest4GSignal(h_, buf, &len), 100);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(len)), "-67dBm");

    cam_->setCommandReply(60, 130, {true, 100, 0, "ptz-answer", 0});
    EXPECT_EQ(TOLVAN_PtzControl(h_, 2, 0, nullptr, 0, nullptr, nullptr), 100);
    len = 0;
    EXPECT_EQ(TOLVAN_PtzControl(h_, 2, 0, nullptr, 0, buf, &len), 100);
    EXPECT_EQ(len, 0);
    len = sizeof(buf);
    EXPECT_EQ(TOLVAN_PtzControl(h_, 2, 0, nullptr, 0, buf, &len), 100);
    EXPECT_EQ(std::string(buf), "ptz-answer");

    cam_->setCommandReply(70, 133, {true, 100, 63, "", 0});
    uint32_t progress = 99;
    EXPECT_EQ(TOLVAN_GetUpgradeProgramProgress(h_, &progress), 100);
    EXPECT_EQ(progress, 63u);

    LogCapture log;
    cam_->setCommandReply(58, 128, {true, 104, 0, "", 0});
    EXPECT_EQ(TOLVAN_RebootDevice(h_), 104);
    EXPECT_TRUE(log.contains("req 3a80 recv response 104"));
    EXPECT_EQ(tolvan::tolv_waiter_count(), 0);
}

TEST_F(Commands, SendWithoutWaitLeavesNoWaiter) {
    EXPECT_EQ(TOLVAN_SendMsg(h_, "abc", 3), 100);
    EXPECT_EQ(tolvan::tolv_waiter_count(), 0);
    ASSERT_TRUE(cam_->waitFor([&] { return cam_->count(4) == 1; }, 3000));
    EXPECT_EQ(takeData()[0].cookie, 0u);
}

TEST_F(Commands, ConcurrentRequestsMatchTheirReplies) {
    cam_->setDefaultReply({true, 100, 0, "", 3});
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                uint32_t p = 0;
                std::string key = std::to_string(t * 100 + i);
                if (TOLVAN_GetUpgradeProgramProgress(h_, &p) == 100 &&
                    TOLVAN_SetSystem(h_, key.c_str(), static_cast<int>(key.size())) == 100)
                    ++ok;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(ok, 160);
    EXPECT_EQ(tolvan::tolv_waiter_count(), 0);
}
