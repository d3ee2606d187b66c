#pragma once
// A cloud device "cam-1" registered with QorvNetSDK over a bound session
// with a fake agent on a free port, and what its tests read back: the
// requests the agent got, parsed by Qt, and the frames queued on the
// device.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cloud/cloudtest.h"
#include "core_base/avpacketqueue.h"
#include "core_base/wyvavpacket.h"
#include "core_base/wyvframeheader.h"
#include "core_common/wyvmessagepara.h"
#include "core_cloud/qorv/qorvdeviceimpl.h"
#include "core_cloud/qorv/qorvnetsdk.h"

namespace cloudtest {

// One queued frame, copied out of its packet.
struct QueuedFrame {
    WyvFrameHeader header;
    QByteArray data;
};

// Pops every packet queued now (without waiting) and copies it out.
inline std::vector<QueuedFrame> drain(AVPacketQueue* queue) {
    std::vector<QueuedFrame> out;
    AVPacket* packet = nullptr;
    while (queue && queue->pop(packet, 0) == 0) {
        if (!packet) continue;
        QueuedFrame f;
        if (packet->size >= WyvFrameHeaderSize) {
            std::memcpy(&f.header, packet->data, sizeof f.header);
            f.data = QByteArray(reinterpret_cast<const char*>(packet->data) + WyvFrameHeaderSize,
                                static_cast<int>(f.header.length));
        }
        out.push_back(f);
        wyvav_packet_free(&packet);
    }
    return out;
}

// A route script that answers `result` instead of the route's logic.
inline fake_agent::RouteScript scriptedResult(int result) {
    fake_agent::RouteScript s;
    s.result = result;
    return s;
}

class CloudDeviceFixture : public ::testing::Test {
protected:
    static constexpr const char* kDid = "cam-1";

    void SetUp() override {
        startCloud();
        sdk()->setAgentToken({});
        storeSessionInputs("device-user");
        agent_ = std::make_unique<AgentUnderTest>();
        ASSERT_TRUE(openAgentSession());
        sid_ = sdk()->getSessionID().toStdString();
        // The bind message: the socket is ours from here on.
        ASSERT_TRUE(a().waitFor([&] { return !a().wsMessages().empty(); }, 30000));
        device_ = cloudDevice(QString::fromLatin1(kDid));
        sdk()->markDevicePointer(device_);
    }
    void TearDown() override {
        sdk()->unmarkDevicePointer(device_);
        sdk()->closeWS();
        waitUntil([&] { return a().webSocketCount() == 0; }, 30000);
        agent_.reset();
        QCoreApplication::processEvents();
    }

    QorvNetSDK* sdk() { return QorvNetSDK::Instance(); }
    fake_agent::FakeAgent& a() { return agent_->agent; }
    QorvDeviceImpl& dev() { return *device_; }

    void connectDevice() { ASSERT_EQ(dev().connect(5, 0), Success); }

    // The requests of one route, parsed by Qt.
    std::vector<QJsonObject> sent(const std::string& route) {
        std::vector<QJsonObject> out;
        for (const auto& r : a().requests(route)) out.push_back(QJsonDocument::fromJson(toQt(r.body)).object());
        return out;
    }
    QJsonObject lastSent(const std::string& route) {
        const auto all = sent(route);
        return all.empty() ? QJsonObject() : all.back();
    }
    // Routes in the order they arrived.
    std::vector<std::string> routes() {
        std::vector<std::string> out;
        for (const auto& r : a().requests()) out.push_back(r.route);
        return out;
    }

    // Pushes a close notice for an unregistered id and waits for its line:
    // everything pushed before it has been dispatched.
    void settle(CloudLog& log) {
        const QString marker = QStringLiteral("settle-marker-%1").arg(++settled_);
        a().pushCloseConn(sid_, marker.toStdString());
        ASSERT_TRUE(waitUntil([&] { return log.count(marker + " dev is null") == 1; }, 30000));
    }

    std::unique_ptr<AgentUnderTest> agent_;
    std::string sid_;
    QSharedPointer<QorvDeviceImpl> device_;
    int settled_ = 0;
};

}  // namespace cloudtest
