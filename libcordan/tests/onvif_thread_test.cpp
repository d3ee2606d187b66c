// The ONVIF worker: one of its own per test, it runs the queued commands on
// this (the creating) thread. One facade per device address,
// the latest account, commands dropped behind "remove", the imaging, time,
// reboot, snapshot and event commands against the fake camera.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>

#include "onvif/onvifthread.h"
#include "onvif_camera.h"

using fake_onvif::CameraState;
using onvif_test::requestsOf;
using ostrel::testsupport::waitUntilPumping;

namespace {

// Runs a worker beside the base class's fake camera. Tests append commands, then pump the event
// loop until signals, recorded requests or the worker's own lists show the outcome; the commands
// run on this thread, so a plain blocking wait would hold them up. data_ carries the account and
// address, and TearDown uses it again for the closing remove.
class OnvifThreadTest : public onvif_test::CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        owned_ = std::make_unique<OnvifThread>();
        worker_ = owned_.get();
        worker_->start();
        data_ = {kUser, kPassword, deviceUrl()};
    }
    // The remove is itself a queued command, so it has to finish while the worker still runs and
    // the loop is pumped. Only then is the worker stopped, waited for and destroyed, and the base
    // class takes down the camera last because the facades talk to it.
    void TearDown() override {
        // Each test leaves no facade behind.
        worker_->append(data_, "remove");
        EXPECT_TRUE(waitUntilPumping([&] { return facade() == nullptr && worker_->pending() == 0; }));
        worker_->stop();
        worker_->wait();
        owned_.reset();
        CameraTest::TearDown();
    }

    // Null when no facade has the camera's address, which is how the tests see that a remove has
    // taken effect.
    OnvifDevice* facade() const {
        for (OnvifDevice* d : worker_->devices())
            if (d->getOnvifAddr() == deviceUrl()) return d;
        return nullptr;
    }
    // Counts matches instead of stopping at the first, so a duplicate facade for one address shows
    // up as 2.
    int facadesFor(const QString& url) const {
        int n = 0;
        for (OnvifDevice* d : worker_->devices()) n += d->getOnvifAddr() == url;
        return n;
    }
    std::unique_ptr<OnvifThread> owned_;
    OnvifThread* worker_ = nullptr;
    OnvifDeviceData data_;
};

QVariantList numbers(const QVariant& v) { return v.toList(); }

}  // namespace

TEST_F(OnvifThreadTest, OneFacadePerAddressWithTheLatestAccount) {
    camera_->setAccount(kUser, "second");
    worker_->append({kUser, "first", deviceUrl()}, "getServices");
    worker_->append({kUser, "second", deviceUrl()}, "getServices");
    // Checked before the loop is pumped: the facade is there as soon as append returns, and the
    // second append reused it.
    EXPECT_EQ(facadesFor(deviceUrl()), 1);
    ASSERT_TRUE(waitUntilPumping([&] { return requestsOf(*camera_, "GetServices").size() == 2; }));
    // The camera now expects "second", so a good token on both requests means that even the
    // command appended with "first" went out with the later account.
    for (const auto& r : requestsOf(*camera_, "GetServices")) EXPECT_TRUE(r.tokenOk);
    ASSERT_NE(facade(), nullptr);
    EXPECT_EQ(facade()->getMediaAddr(), base() + "/onvif/Media");
    // TearDown appends its remove with data_, so it must name the account that is now in use.
    data_.userPwd = "second";
}

TEST_F(OnvifThreadTest, CommandsBehindARemoveAreDropped) {
    QSignalSpy results(worker_, &OnvifThread::receiveResult);
    worker_->append(data_, "getServices");
    worker_->append(data_, "remove");
    worker_->append(data_, "getServices");
    worker_->append(data_, "getVideoSources");
    // An empty queue alone would not prove the remove ran, nor a missing facade that the commands
    // behind it are gone, so both are awaited.
    ASSERT_TRUE(waitUntilPumping([&] { return worker_->pending() == 0 && facade() == nullptr; }));
    // A command after them comes to a new facade; the dropped ones would have run first.
    worker_->append(data_, "getServices");
    // One request from before the remove and one from the new facade make 2; a dropped getServices
    // that still ran would add a third.
    ASSERT_TRUE(waitUntilPumping([&] { return requestsOf(*camera_, "GetServices").size() == 2; }));
    ASSERT_TRUE(waitUntilPumping([&] { return worker_->pending() == 0; }));
    EXPECT_EQ(requestsOf(*camera_, "GetVideoSources").size(), 0u);
    // getServices reports nothing through receiveResult, so any result here would come from the
    // dropped getVideoSources.
    EXPECT_EQ(results.count(), 0);
    EXPECT_EQ(facadesFor(deviceUrl()), 1);
}

TEST_F(OnvifThreadTest, VideoSourcesAndPictureValues) {
    camera_->updateState([](CameraState& s) {
        s.videoSources = 2;
        s.imaging.sharpnessOption = false;
    });
    QSignalSpy results(worker_, &OnvifThread::receiveResult);
    worker_->append(data_, "getServices");
    worker_->append(data_, "getVideoSources");
    worker_->append(data_, "getImageSetting", QVariantList{"VideoSourceToken_1"});
    // Three commands but two results, since getServices answers only by filling in the facade's
    // addresses.
    ASSERT_TRUE(waitUntilPumping([&] { return results.count() == 2; }));

    EXPECT_EQ(results[0][0].toString(), deviceUrl());
    EXPECT_EQ(results[0][1].toString(), "getVideoSources");
    const QVariantList sources = numbers(results[0][2]);
    // Eight values per source, so two sources give 16: index 8 starts the second one, and index 10
    // is its counterpart of index 2.
    ASSERT_EQ(sources.size(), 16);
    EXPECT_EQ(sources[0].toString(), "VideoSourceToken_1");
    EXPECT_EQ(sources[1].toDouble(), 25);
    EXPECT_EQ(sources[2].toInt(), 1920);
    EXPECT_EQ(sources[3].toInt(), 1080);
    EXPECT_EQ(sources[4].toDouble(), 50);
    EXPECT_EQ(sources[7].toDouble(), 30);
    EXPECT_EQ(sources[8].toString(), "VideoSourceToken_2");
    EXPECT_EQ(sources[10].toInt(), 960);

    EXPECT_EQ(results[1][1].toString(), "getImageSetting");
    const QVariantList values = numbers(results[1][2]);
    // Four current values come first, then a minimum and maximum for each in the same order: 50
    // lies in 0 to 100, and the last pair belongs to sharpness.
    const QVariantList expected = {50.0, 60.0, 40.0, 30.0, 0.0, 100.0, 0.0, 100.0, 0.0, 100.0, 0.0, 255.0};
    EXPECT_EQ(values, expected);  // no Sharpness in the options: 0 to 255 for it

    // Writing goes to the imaging service and reads back.
    results.clear();
    // The token is followed by the four values in the order getImageSetting returns them. Writing
    // emits no result, so the single one awaited below is the read.
    worker_->append(data_, "setImageSetting", QVariantList{"VideoSourceToken_1", 70, 20, 10, 5});
    worker_->append(data_, "getImageSetting", QVariantList{"VideoSourceToken_1"});
    ASSERT_TRUE(waitUntilPumping([&] { return results.count() == 1; }));
    const QVariantList written = numbers(results[0][2]);
    ASSERT_EQ(written.size(), 12);
    EXPECT_EQ(written.mid(0, 4), (QVariantList{70.0, 20.0, 10.0, 5.0}));
    const auto set = requestsOf(*camera_, "SetImagingSettings");
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0].target, "/onvif/Imaging");
}

TEST_F(OnvifThreadTest, WithoutImagingServiceThePictureValuesAreTheDefaults) {
    camera_->updateState([](CameraState& s) { s.imagingService = false; });
    QSignalSpy results(worker_, &OnvifThread::receiveResult);
    worker_->append(data_, "getServices");
    worker_->append(data_, "getImageSetting", QVariantList{"VideoSourceToken_1"});
    ASSERT_TRUE(waitUntilPumping([&] { return results.count() == 1; }));
    // Four zeros, then 0 to 255 four times: the result keeps its 12 entries and is still emitted,
    // so a caller waiting for it is not left hanging.
    const QVariantList expected = {0.0, 0.0, 0.0, 0.0, 0.0, 255.0, 0.0, 255.0, 0.0, 255.0, 0.0, 255.0};
    EXPECT_EQ(numbers(results[0][2]), expected);
    EXPECT_EQ(requestsOf(*camera_, "GetOptions").size() + requestsOf(*camera_, "GetImagingSettings").size(), 0u);
    // getServices found no imaging address; the capabilities were not asked
    // for, since media and PTZ addresses were there.
    EXPECT_EQ(requestsOf(*camera_, "GetCapabilities").size(), 0u);
}

TEST_F(OnvifThreadTest, CapabilitiesFillWhatServicesLeaveOut) {
    // A camera whose service list is refused still gets its media address.
    camera_->setFault("GetServices", {500, "ter:ActionNotSupported", "no"});
    worker_->append(data_, "getServices");
    // The fallback request comes first and the address only once its reply is handled, hence two
    // waits.
    ASSERT_TRUE(waitUntilPumping([&] { return requestsOf(*camera_, "GetCapabilities").size() == 1; }));
    ASSERT_TRUE(waitUntilPumping([&] { return facade() && !facade()->getMediaAddr().isEmpty(); }));
    EXPECT_EQ(facade()->getPtzAddr(), base() + "/onvif/PTZ");
}

TEST_F(OnvifThreadTest, TimeRebootSnapshotAndEvents) {
    QSignalSpy images(worker_, &OnvifThread::receiveImage);
    QSignalSpy events(worker_, &OnvifThread::receiveEvent);
    camera_->setSnapshot({});
    // A held pull stays open until an event is queued, so the test decides when the event arrives.
    camera_->holdPulls();
    worker_->append(data_, "getServices");
    worker_->append(data_, "setDateTime");
    worker_->append(data_, "systemReboot");
    worker_->append(data_, "snapImage", QVariantList{"Profile_1"});
    worker_->append(data_, "getEvent");
    // An unknown command must not block the queue: TearDown still waits for pending() to reach 0.
    worker_->append(data_, "noSuchCommand");
    // The held pull shows that getEvent has got as far as asking for messages, so the event queued
    // below answers a request already waiting.
    ASSERT_TRUE(waitUntilPumping([&] { return images.count() == 1 && camera_->heldPulls() == 1; }));
    EXPECT_EQ(images[0][0].toString(), deviceUrl());
    EXPECT_FALSE(images[0][1].value<QImage>().isNull());

    const CameraState s = camera_->state();
    EXPECT_GE(s.clock.year, 2024);
    EXPECT_EQ(s.clock.timeZone, "CST-8");  // the built-in zone: the camera's own was never read
    EXPECT_EQ(s.clock.dateTimeType, "Manual");
    EXPECT_EQ(requestsOf(*camera_, "SystemReboot").size(), 1u);

    camera_->queuePull({"2030-01-01T00:10:00Z", {fake_onvif::EventScript{}}});
    ASSERT_TRUE(waitUntilPumping([&] { return events.count() == 1; }));
    EXPECT_EQ(events[0][0].toString(), deviceUrl());
    EXPECT_EQ(events[0][1].value<OnvifEventInfo>().dataName, "IsMotion");
}

TEST_F(OnvifThreadTest, ShortDataListsDoNoHarm) {
    QSignalSpy results(worker_, &OnvifThread::receiveResult);
    QSignalSpy images(worker_, &OnvifThread::receiveImage);
    // No getServices ran, so the facade has no service addresses, and each list lacks entries its
    // command reads. The first two commands must still answer, with a null image and a result.
    worker_->append(data_, "snapImage");
    worker_->append(data_, "getImageSetting");
    worker_->append(data_, "setImageSetting", QVariantList{"VideoSourceToken_1"});
    ASSERT_TRUE(waitUntilPumping([&] { return results.count() == 1 && images.count() == 1; }));
    EXPECT_TRUE(images[0][1].value<QImage>().isNull());  // no media address yet
}
