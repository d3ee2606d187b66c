#pragma once
// The device-list tests' fixture: a fake cloud with an account logged in,
// and the agent session made ready through the fake agent (the lists need
// it); every sig_deviceSrched is collected.
#include <gtest/gtest.h>

#include <QThreadPool>

#include <memory>
#include <string>
#include <vector>

#include "cloud/cloudtest.h"
#include "core_cloud/qorv/qorvnetsdk.h"

namespace cloudtest {

using fake_cloud::Device;

inline std::vector<Device> devices(int n, int online = 2) {
    std::vector<Device> out;
    for (int i = 0; i < n; ++i)
        out.push_back({"QV" + std::to_string(1000 + i), "cam " + std::to_string(i), "M" + std::to_string(i % 3),
                       online});
    return out;
}

class DeviceListTest : public ::testing::Test {
protected:
    void SetUp() override {
        cloudtest::startCloud();
        sdk()->setAgentToken({});
        cloud_ = std::make_unique<CloudUnderTest>();
        cloud().addAccount("13800138000", "pw", "list-user");
        sdk()->setHttpUrl("127.0.0.1");
        ASSERT_EQ(sdk()->login("13800138000", {}, "pw", 86, "en"), 0);
        sdk()->setIotGwUrl("iot.example.test");
        sdk()->setGlbsUrl("glbs.example.test");
        agent_ = std::make_unique<AgentUnderTest>();
        ASSERT_TRUE(cloudtest::openAgentSession());
        cloud().clearRecords();
        receiver_ = std::make_unique<QObject>();
        QObject::connect(sdk(), &QorvNetSDK::sig_deviceSrched, receiver_.get(),
                         [this](const QorvDeviceParam& p) { found_.push_back(p); });
    }
    void TearDown() override {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        receiver_.reset();
        sdk()->closeWS();
        cloudtest::waitUntil([&] { return agent_->agent.webSocketCount() == 0; });
        agent_.reset();
        QCoreApplication::processEvents();
    }
    QorvNetSDK* sdk() { return QorvNetSDK::Instance(); }
    fake_cloud::FakeCloud& cloud() { return *cloud_->cloud; }
    size_t count(const char* route) { return cloud().requests(route).size(); }

    std::unique_ptr<CloudUnderTest> cloud_;
    std::unique_ptr<AgentUnderTest> agent_;
    std::unique_ptr<QObject> receiver_;
    std::vector<QorvDeviceParam> found_;
};

}  // namespace cloudtest
