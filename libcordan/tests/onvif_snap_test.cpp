// Snapshots of an ONVIF camera against the fake: the address asked of the
// media service, the picture fetched through the camera's Digest and Basic
// challenges with the facade's account (never in the address, a signal or a
// request line), and bytes that are no snapshot.
#include <gtest/gtest.h>

#include <QImage>
#include <QSignalSpy>

#include "onvif/onvifsnap.h"
#include "onvif_camera.h"
#include "onvif_replies.h"
#include "snapshot_image.h"

using fake_onvif::SnapshotScript;
using onvif_test::CameraTest;
using onvif_test::requestsOf;

namespace {

// Starts each test with a device that has already asked the camera for its services, and with an
// empty request log, so that the counts in a test cover its own requests only.
class OnvifSnapTest : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        ASSERT_TRUE(device_->getServices());
        camera_->clearRequests();
    }

    // The picture fetches alone, in the order they arrived; the SOAP requests in the same log are
    // left out. front() is thus the first attempt and back() the last.
    std::vector<fake_onvif::RecordedRequest> gets() const {
        std::vector<fake_onvif::RecordedRequest> out;
        for (const auto& r : camera_->requests())
            if (r.method == "GET") out.push_back(r);
        return out;
    }
};

// Every text a facade signal carried.
struct SignalTexts {
    // Shared pointers, because a QSignalSpy cannot be copied and a braced list copies its
    // elements. Make the object before the call under test: a spy records only what is emitted
    // after it is connected.
    explicit SignalTexts(OnvifDevice* d)
        : spies{std::make_shared<QSignalSpy>(d, &OnvifDevice::sendData),
                std::make_shared<QSignalSpy>(d, &OnvifDevice::receiveData),
                std::make_shared<QSignalSpy>(d, &OnvifDevice::receiveInfo),
                std::make_shared<QSignalSpy>(d, &OnvifDevice::receiveError)} {}
    QStringList all() const {
        QStringList out;
        // Each argument is taken in both forms, as bytes and as a string, so that text is found
        // whichever type the signal carries.
        for (const auto& spy : spies)
            for (const auto& args : *spy)
                for (const QVariant& v : args) out << QString::fromUtf8(v.toByteArray()) << v.toString();
        return out;
    }
    std::vector<std::shared_ptr<QSignalSpy>> spies;
};

}  // namespace

TEST_F(OnvifSnapTest, TheAddressStaysWithoutCredentials) {
    QSignalSpy info(device_.get(), &OnvifDevice::receiveInfo);
    const QString expected = base() + "/snapshot/Profile_1.jpg";
    EXPECT_EQ(device_->getSnapshotUri("Profile_1"), expected);
    ASSERT_EQ(info.count(), 1);
    EXPECT_EQ(info[0][0].toString(), "抓图地址 -> " + expected);

    // An address a camera wrote with an account loses it.
    camera_->setReply("GetSnapshotUri",
                      fake_onvif::envelope("<trt:GetSnapshotUriResponse><trt:MediaUri><tt:Uri>http://viewer:pw@" +
                                           camera_->base().substr(7) +
                                           "/snap.jpg</tt:Uri></trt:MediaUri></trt:GetSnapshotUriResponse>"));
    EXPECT_EQ(device_->getSnapshotUri("Profile_1"), base() + "/snap.jpg");
    // A failed request keeps the address of the last one.
    camera_->setFault("GetSnapshotUri", {500, "ter:ActionFailed", "busy"});
    // The result is therefore not proof that the last request succeeded.
    // AWrongAccountGivesANullImage relies on the same rule to reach the fetch.
    EXPECT_EQ(device_->getSnapshotUri("Profile_1"), base() + "/snap.jpg");
}

TEST_F(OnvifSnapTest, ThePictureComesThroughEitherChallenge) {
    for (const auto auth : {SnapshotScript::Auth::Digest, SnapshotScript::Auth::Basic, SnapshotScript::Auth::None}) {
        SCOPED_TRACE(static_cast<int>(auth));
        camera_->clearRequests();
        SnapshotScript script;
        script.auth = auth;
        // All rounds use one device. Realm and nonce differ between them, so an answer worked out
        // from the previous round's challenge would not fit.
        script.digest.realm = "snap-" + std::to_string(static_cast<int>(auth));
        script.digest.nonce = "n0nce" + std::to_string(static_cast<int>(auth));
        script.body = fake_onvif::makeImage(64, 48, "JPEG");
        camera_->setSnapshot(script);
        SignalTexts texts(device_.get());
        const QImage image = device_->snapImage("Profile_1");
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(64, 48));

        const auto fetched = gets();
        ASSERT_FALSE(fetched.empty());
        EXPECT_EQ(fetched.back().target, "/snapshot/Profile_1.jpg");
        // The first fetch goes out without an acceptable account and gets 401, the repeated one
        // gets 200. Without a challenge there is no 401 to look for.
        if (auth != SnapshotScript::Auth::None) {
            EXPECT_EQ(fetched.front().status, 401);
            EXPECT_EQ(fetched.back().status, 200);
            // Expected in the Basic round as well, despite the name.
            EXPECT_TRUE(fetched.back().digestOk);
        }
        for (const auto& r : camera_->requests()) {
            EXPECT_EQ(r.target.find("pw"), std::string::npos);
            EXPECT_EQ(r.header("host").find('@'), std::string::npos);
        }
        for (const QString& text : texts.all()) EXPECT_FALSE(text.contains("Cam-pw")) << text.toStdString();
    }
}

TEST_F(OnvifSnapTest, AWrongAccountGivesANullImage) {
    camera_->setSnapshot(SnapshotScript{});  // Digest
    // Makes the device learn the snapshot address while the account is still good; the second half
    // of the test needs it.
    ASSERT_FALSE(device_->getSnapshotUri("Profile_1").isEmpty());
    // The camera's password changes: the address asked again is refused and
    // the one known is fetched with an account the camera no longer takes.
    camera_->setAccount(kUser, "another password");
    camera_->clearRequests();
    QSignalSpy errors(device_.get(), &OnvifDevice::receiveError);
    EXPECT_TRUE(device_->snapImage("Profile_1").isNull());
    // One error for the refused address request and one for the refused fetch.
    EXPECT_EQ(errors.count(), 2);
    const auto fetched = gets();
    ASSERT_EQ(fetched.size(), 2u);  // one challenge answered, no second try
    EXPECT_EQ(fetched[1].status, 401);
}

TEST_F(OnvifSnapTest, BytesThatAreNoSnapshot) {
    // image tells whether a picture is expected. The BMP is a real picture and still gives none,
    // and the garbage row shows that a JPEG signature alone is not enough. The last body is
    // 8388612 bytes, four more than 8 MiB.
    const struct {
        const char* what;
        std::string body;
        bool image;
    } rows[] = {
        {"PNG", fake_onvif::makeImage(20, 10, "PNG"), true},
        {"BMP", fake_onvif::makeImage(20, 10, "BMP"), false},
        {"text", "not a picture", false},
        {"JPEG signature, then garbage", std::string("\xFF\xD8\xFF\xE0", 4) + std::string(100, 'x'), false},
        {"above 8 MiB", std::string("\xFF\xD8\xFF\xE0", 4) + std::string(8 * 1024 * 1024, '\0'), false},
    };
    for (const auto& r : rows) {
        SnapshotScript script;
        script.auth = SnapshotScript::Auth::None;
        script.body = r.body;
        camera_->setSnapshot(script);
        EXPECT_EQ(!device_->snapImage("Profile_1").isNull(), r.image) << r.what;
    }
}

TEST_F(OnvifSnapTest, WithoutMediaAddressNothingIsSent) {
    // Has the account and the device address but never calls getServices(), so it knows no media
    // service. The request count can be compared with 0 because SetUp cleared the log.
    OnvifDevice bare(network_.get());
    bare.setDeviceData({kUser, kPassword, deviceUrl()});
    EXPECT_TRUE(bare.getSnapshotUri("Profile_1").isEmpty());
    EXPECT_TRUE(bare.snapImage("Profile_1").isNull());
    EXPECT_EQ(camera_->requestCount(), 0u);
}
