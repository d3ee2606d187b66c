// Event subscription of an ONVIF camera against the fake's pull points: the
// subscription, the pull chain with one, several, no and empty
// notifications and times with fractions, and a failed pull that waits for
// the renewal (its interval shortened here).
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "onvif/onvifevent.h"
#include "onvif_camera.h"

using fake_onvif::EventScript;
using fake_onvif::PullScript;
using onvif_test::CameraTest;
using onvif_test::requestsOf;
using ostrel::testsupport::waitUntilPumping;

namespace {

EventScript notification(const std::string& name, const std::string& value, const std::string& source = "VS_1") {
    EventScript e;
    e.sourceName = "VideoSourceConfigurationToken";
    e.sourceValue = source;
    e.dataName = name;
    e.dataValue = value;
    return e;
}

PullScript pull(std::vector<EventScript> notifications, const std::string& termination = "2030-01-01T00:10:00Z") {
    PullScript p;
    p.terminationTime = termination;
    p.notifications = std::move(notifications);
    return p;
}

class OnvifEventTest : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        ASSERT_TRUE(device_->getServices());
        event_ = device_->findChild<OnvifEvent*>();
        ASSERT_NE(event_, nullptr);
        camera_->clearRequests();
    }

    size_t pulls() const { return requestsOf(*camera_, "PullMessages").size(); }
    // The chain is waiting on the camera: one pull held, `count` sent in all.
    bool waiting(size_t count) const { return pulls() == count && camera_->heldPulls() == 1; }

    OnvifEvent* event_ = nullptr;
};

}  // namespace

TEST_F(OnvifEventTest, SubscribeAndPullInAChain) {
    EXPECT_EQ(event_->renewalInterval(), OnvifEvent::kRenewalIntervalMs);
    QSignalSpy events(device_.get(), &OnvifDevice::receiveEvent);
    QSignalSpy info(device_.get(), &OnvifDevice::receiveInfo);
    camera_->queuePull(pull({notification("IsMotion", "true")}));

    const QString address = device_->getEvent();
    EXPECT_EQ(address, base() + "/onvif/Events/pullpoint_1");
    const auto subscribe = requestsOf(*camera_, "CreatePullPointSubscription");
    ASSERT_EQ(subscribe.size(), 1u);
    EXPECT_EQ(subscribe[0].soap.argument("InitialTerminationTime"), "PT600S");
    EXPECT_TRUE(subscribe[0].tokenOk);

    ASSERT_TRUE(waitUntilPumping([&] { return events.count() == 1; }));
    EXPECT_EQ(events[0][0].toString(), deviceUrl());
    const auto first = events[0][1].value<OnvifEventInfo>();
    EXPECT_EQ(first.dataName, "IsMotion");
    EXPECT_EQ(first.dataValue, "true");
    EXPECT_EQ(first.sourceValue, "VS_1");
    EXPECT_EQ(first.terminationTime, "2030-01-01T00:10:00Z");
    ASSERT_TRUE(waitUntilPumping([&] { return waiting(2); }));

    // Three notifications in one reply: three events, then one pull.
    camera_->queuePull(pull({notification("IsMotion", "false"), notification("IsTamper", "true", "VS_2"),
                             notification("IsMotion", "true")}));
    ASSERT_TRUE(waitUntilPumping([&] { return events.count() == 4 && waiting(3); }));
    EXPECT_EQ(events[1][1].value<OnvifEventInfo>().dataValue, "false");
    EXPECT_EQ(events[2][1].value<OnvifEventInfo>().dataName, "IsTamper");
    EXPECT_EQ(events[2][1].value<OnvifEventInfo>().sourceValue, "VS_2");
    EXPECT_EQ(events[3][1].value<OnvifEventInfo>().dataValue, "true");

    // A reply without notifications, and one whose notification has no
    // data: nothing to pass on, and the next pull goes out at once.
    camera_->queuePull(pull({}));
    ASSERT_TRUE(waitUntilPumping([&] { return waiting(4); }));
    camera_->queuePull(pull({notification("", "")}));
    ASSERT_TRUE(waitUntilPumping([&] { return waiting(5); }));
    EXPECT_EQ(events.count(), 4);

    // A time with fractions of a second does not end the chain.
    camera_->queuePull(pull({notification("IsMotion", "false")}, "2030-01-01T00:10:00.5Z"));
    ASSERT_TRUE(waitUntilPumping([&] { return events.count() == 5 && waiting(6); }));
    EXPECT_EQ(events[4][1].value<OnvifEventInfo>().terminationTime, "2030-01-01T00:10:00.5Z");

    for (const auto& p : requestsOf(*camera_, "PullMessages")) {
        EXPECT_EQ(p.target, "/onvif/Events/pullpoint_1");
        EXPECT_EQ(p.soap.wsaTo, address.toStdString());
        EXPECT_EQ(p.soap.argument("Timeout"), "PT1M");
        EXPECT_EQ(p.soap.argument("MessageLimit"), "1024");
        EXPECT_TRUE(p.tokenOk);
    }
    EXPECT_EQ(info.count(), 6);
    EXPECT_EQ(info[0][0].toString(), "请求事件 -> " + address);
}

TEST_F(OnvifEventTest, AFailedPullWaitsForTheRenewal) {
    event_->setRenewalInterval(300);
    camera_->setFault("PullMessages", {500, "ter:ActionFailed", "gone"});
    ASSERT_FALSE(device_->getEvent().isEmpty());
    ASSERT_TRUE(waitUntilPumping([&] { return camera_->state().subscriptions >= 2; }));

    // After the failed pull the camera heard nothing but the renewal.
    const auto all = camera_->requests();
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ(all[0].soap.action, "CreatePullPointSubscription");
    EXPECT_EQ(all[1].soap.action, "PullMessages");
    EXPECT_EQ(all[2].soap.action, "CreatePullPointSubscription");

    // Once the camera takes pulls again, the renewal restarts the chain on
    // the new subscription.
    camera_->holdPulls();
    camera_->clearScripts();
    QSignalSpy events(device_.get(), &OnvifDevice::receiveEvent);
    camera_->queuePull(pull({notification("IsMotion", "true")}));
    ASSERT_TRUE(waitUntilPumping([&] { return events.count() == 1; }));
    const auto last = requestsOf(*camera_, "PullMessages").back();
    EXPECT_NE(last.target, "/onvif/Events/pullpoint_1");
    event_->setRenewalInterval(OnvifEvent::kRenewalIntervalMs);
}

TEST_F(OnvifEventTest, WithoutSubscriptionNothingIsPulled) {
    OnvifDevice bare(network_.get());
    bare.setDeviceData({kUser, kPassword, deviceUrl()});
    EXPECT_TRUE(bare.getEvent().isEmpty());  // no event address: nothing sent
    bare.pullMessage();
    EXPECT_EQ(camera_->requestCount(), 0u);

    // A refused subscription keeps the address of the last one.
    camera_->holdPulls();
    const QString address = device_->getEvent();
    ASSERT_FALSE(address.isEmpty());
    camera_->setFault("CreatePullPointSubscription", {200, "ter:ActionFailed", "too many"});
    EXPECT_EQ(device_->getEvent(), address);
}
