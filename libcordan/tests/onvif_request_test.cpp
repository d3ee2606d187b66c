// OnvifRequest against the fake ONVIF camera on 127.0.0.1: requests not
// sent, the time-out of a stalled camera, post2's reply as data and event,
// the Digest answer (accepted once, refused without a second try) and the
// WS-Security check of the camera.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>

#include "fake_onvif_camera.h"
#include "onvif/onvifquery.h"
#include "onvif/onvifrequest.h"
#include "onvif/onvifsoap.h"
#include "onvif_qt.h"

using fake_onvif::FakeOnvifCamera;
using ostrel::testsupport::waitUntilPumping;

namespace {

class OnvifRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        onvif_test::app();
        qRegisterMetaType<OnvifEventInfo>("OnvifEventInfo");
        FakeOnvifCamera::Config config;
        config.password = "secret";
        camera_ = std::make_unique<FakeOnvifCamera>(config);
        ASSERT_TRUE(camera_->start());
    }

    QString url(const char* path = "/onvif/device_service") const {
        return QString::fromStdString(camera_->base()) + path;
    }
    QByteArray profilesRequest(const QString& password = "secret") const {
        return OnvifSoap::securedRequest("GetProfiles", "admin", password);
    }

    std::unique_ptr<FakeOnvifCamera> camera_;
    QNetworkAccessManager network_;
    OnvifRequest request_{&network_};
};

// Reads a finished reply and frees it.
QByteArray takeBody(QNetworkReply* reply) {
    const QByteArray body = reply->readAll();
    delete reply;
    return body;
}

}  // namespace

TEST_F(OnvifRequestTest, NothingIsSentWithoutAddressOrBody) {
    QSignalSpy sent(&request_, &OnvifRequest::sendData);
    EXPECT_EQ(request_.post(url(), QByteArray()), nullptr);
    EXPECT_EQ(request_.post(QString(), profilesRequest()), nullptr);
    EXPECT_EQ(request_.get(QString()), nullptr);
    request_.post2(QString(), profilesRequest());
    request_.post2(url(), QByteArray());
    // An unknown template gives an empty body, so nothing goes out either.
    EXPECT_EQ(request_.post(url(), OnvifSoap::securedRequest("NoSuchTemplate", "admin", "secret")), nullptr);
    EXPECT_EQ(sent.count(), 0);
    EXPECT_EQ(camera_->requestCount(), 0u);
}

TEST_F(OnvifRequestTest, APostIsPreparedAndAnswered) {
    QSignalSpy sent(&request_, &OnvifRequest::sendData);
    const QByteArray body = profilesRequest();
    QNetworkReply* reply = request_.post(url("/onvif/Media"), body);
    ASSERT_NE(reply, nullptr);
    EXPECT_TRUE(reply->isFinished());
    EXPECT_EQ(reply->error(), QNetworkReply::NoError);
    OnvifQuery query;
    ASSERT_TRUE(query.setData(takeBody(reply)));
    ASSERT_EQ(query.parseProfiles().size(), 2);
    ASSERT_EQ(sent.count(), 1);
    EXPECT_EQ(sent[0][0].toByteArray(), body);
    EXPECT_EQ(sent[0][1].toString(), url("/onvif/Media"));

    const auto recorded = camera_->requests();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].method, "POST");
    EXPECT_EQ(recorded[0].target, "/onvif/Media");
    EXPECT_EQ(recorded[0].header("content-type"), "application/soap+xml;charset=utf-8;");
    EXPECT_EQ(recorded[0].header("connection"), "close");
    EXPECT_TRUE(recorded[0].tokenOk);
}

// The camera's full profiles (video source, encoders, audio, PTZ configuration
// with its spaces and speeds) around the limits: the parser still takes the
// limits of each profile and nothing else, and sees the configurations.
TEST_F(OnvifRequestTest, FullProfilesOfTheCameraParse) {
    camera_->updateState([](fake_onvif::CameraState& s) {
        s.profiles = {{"main", "main", 1920, 6000, true}, {"sub", "sub", 640, 256, false, 1, "JPEG"}};
        s.ptz.panMin = -0.8;
        s.ptz.panMax = 0.9;
        s.ptz.tiltMin = -0.3;
        s.ptz.tiltMax = 0.4;
        s.ptz.zoomMin = 0.1;
        s.ptz.zoomMax = 0.7;
        s.ptz.nodeToken = "node_A";
    });
    QNetworkReply* reply = request_.post(url("/onvif/Media"), profilesRequest());
    ASSERT_NE(reply, nullptr);
    ASSERT_EQ(reply->error(), QNetworkReply::NoError);
    const QByteArray body = takeBody(reply);
    ASSERT_TRUE(body.contains("VideoSourceConfiguration"));
    OnvifQuery query;
    ASSERT_TRUE(query.setData(body));
    const QList<OnvifProfileInfo> profiles = query.parseProfiles();
    ASSERT_EQ(profiles.size(), 2);
    const QStringList tokens = {"main", "sub"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const OnvifProfileInfo& p = profiles[i];
        EXPECT_EQ(p.token, tokens[i]);
        EXPECT_EQ(p.name, tokens[i]);
        EXPECT_EQ(p.fixed, "true");
        EXPECT_EQ(p.xMin, -0.8);
        EXPECT_EQ(p.xMax, 0.9);
        EXPECT_EQ(p.yMin, -0.3);
        EXPECT_EQ(p.yMax, 0.4);
        EXPECT_EQ(p.zMin, 0.1);
        EXPECT_EQ(p.zMax, 0.7);
    }
    EXPECT_EQ(query.elementText("SourceToken", "tt"), "VideoSourceToken_1");
    EXPECT_EQ(query.elementText("NodeToken", "tt"), "node_A");
    EXPECT_EQ(query.elementText("Encoding", "tt"), "H264");
    EXPECT_EQ(query.elementText("BitrateLimit", "tt"), "6000");
}

TEST_F(OnvifRequestTest, TheCameraChecksTheSecurityHeader) {
    const struct {
        const char* what;
        QByteArray body;
        QNetworkReply::NetworkError error;
    } rows[] = {
        {"right password", profilesRequest("secret"), QNetworkReply::NoError},
        {"wrong password", profilesRequest("wrong"), QNetworkReply::ProtocolInvalidOperationError},
        {"no header", OnvifSoap::fillTemplate("GetProfiles", ""), QNetworkReply::ProtocolInvalidOperationError},
        {"no header, pre-auth operation", OnvifSoap::readTemplate("GetCapabilities"), QNetworkReply::NoError},
    };
    for (const auto& r : rows) {
        QNetworkReply* reply = request_.post(url(), r.body);
        ASSERT_NE(reply, nullptr) << r.what;
        EXPECT_EQ(reply->error(), r.error) << r.what;
        const QByteArray body = takeBody(reply);
        if (r.error != QNetworkReply::NoError) {
            EXPECT_TRUE(body.contains("ter:NotAuthorized")) << r.what;
        }
    }
    // A token seen before is a replay.
    const QByteArray once = profilesRequest();
    QNetworkReply* first = request_.post(url(), once);
    EXPECT_EQ(first->error(), QNetworkReply::NoError);
    delete first;
    QNetworkReply* replay = request_.post(url(), once);
    EXPECT_NE(replay->error(), QNetworkReply::NoError);
    delete replay;
}

TEST_F(OnvifRequestTest, FaultsWith200And500) {
    camera_->setFault("GetProfiles", {200, "ter:InvalidArgVal", "no such profile"});
    QNetworkReply* ok = request_.post(url(), profilesRequest());
    EXPECT_EQ(ok->error(), QNetworkReply::NoError);
    OnvifQuery query;
    ASSERT_TRUE(query.setData(takeBody(ok)));  // a fault is an ordinary document
    EXPECT_TRUE(query.parseProfiles().isEmpty());

    camera_->setFault("GetProfiles", {500, "ter:ActionFailed", "busy"});
    QNetworkReply* failed = request_.post(url(), profilesRequest());
    EXPECT_EQ(failed->error(), QNetworkReply::InternalServerError);
    EXPECT_TRUE(takeBody(failed).contains("ter:ActionFailed"));
}

TEST_F(OnvifRequestTest, AStalledCameraComesBackAtTheTimeOut) {
    camera_->setStall("GetProfiles");
    QElapsedTimer timer;
    timer.start();
    QNetworkReply* reply = request_.post(url(), profilesRequest(), 400);
    const qint64 elapsed = timer.elapsed();
    ASSERT_NE(reply, nullptr);
    EXPECT_GE(elapsed, 390);
    EXPECT_LT(elapsed, 5000);
    EXPECT_FALSE(reply->isFinished());
    EXPECT_EQ(reply->error(), QNetworkReply::NoError);
    EXPECT_EQ(reply->bytesAvailable(), 0);
    delete reply;  // aborts the transfer
    ASSERT_TRUE(waitUntilPumping([&] { return camera_->requestCount() == 1; }));
    EXPECT_EQ(camera_->requests()[0].status, 0);

    // With no time-out it does not wait at all.
    QNetworkReply* unwaited = request_.post(url(), profilesRequest(), 0);
    ASSERT_NE(unwaited, nullptr);
    EXPECT_FALSE(unwaited->isFinished());
    delete unwaited;
}

TEST_F(OnvifRequestTest, Post2GivesDataAndEvent) {
    fake_onvif::EventScript event;
    event.terminationTime = "2031-05-06T07:08:09Z";
    event.sourceName = "VideoSourceConfigurationToken";
    event.sourceValue = "VSC_1";
    event.dataName = "IsMotion";
    event.dataValue = "false";
    camera_->setEvent(event);
    QSignalSpy data(&request_, &OnvifRequest::receiveData);
    QSignalSpy events(&request_, &OnvifRequest::receiveEvent);
    QSignalSpy sent(&request_, &OnvifRequest::sendData);
    const QByteArray pull = OnvifSoap::fillTemplate(
        "PullMessages", OnvifSoap::usernameToken("admin", "secret"),
        {OnvifSoap::newMessageId(), url("/onvif/Events/pullpoint_1"), "PT1M"});
    request_.post2(url("/onvif/Events/pullpoint_1"), pull);
    EXPECT_EQ(sent.count(), 1);
    ASSERT_TRUE(waitUntilPumping([&] { return events.count() == 1; }));
    ASSERT_EQ(data.count(), 1);
    EXPECT_TRUE(data[0][0].toByteArray().contains("PullMessagesResponse"));
    const auto e = events[0][0].value<OnvifEventInfo>();
    EXPECT_EQ(e.terminationTime, "2031-05-06T07:08:09Z");
    EXPECT_EQ(e.sourceName, "VideoSourceConfigurationToken");
    EXPECT_EQ(e.sourceValue, "VSC_1");
    EXPECT_EQ(e.dataName, "IsMotion");
    EXPECT_EQ(e.dataValue, "false");
    EXPECT_TRUE(camera_->requests()[0].tokenOk);
}

TEST_F(OnvifRequestTest, RequestsSharingAManagerGetOnlyTheirOwnPost2Replies) {
    OnvifRequest other(&network_);
    QSignalSpy mine(&request_, &OnvifRequest::receiveData);
    QSignalSpy theirs(&other, &OnvifRequest::receiveData);
    request_.post2(url(), profilesRequest());
    other.post2(url(), profilesRequest());
    ASSERT_TRUE(waitUntilPumping([&] { return mine.count() >= 1 && theirs.count() >= 1; }));
    // A waited request on the same manager is its caller's alone.
    QNetworkReply* waited = other.post(url(), profilesRequest());
    ASSERT_NE(waited, nullptr);
    ASSERT_TRUE(waited->isFinished());
    delete waited;
    EXPECT_EQ(mine.count(), 1);
    EXPECT_EQ(theirs.count(), 1);
}

TEST_F(OnvifRequestTest, Post2RepliesThatFailOrDoNotParse) {
    // post2's reply handler, fed finished replies of the camera one by one.
    QNetworkAccessManager manager;
    auto finishedReply = [&](const QByteArray& body) {
        QNetworkRequest req;
        request_.initRequest(req, url());
        QNetworkReply* reply = manager.post(req, body);
        EXPECT_TRUE(waitUntilPumping([&] { return reply->isFinished(); }));
        return reply;
    };
    const QByteArray pull = OnvifSoap::fillTemplate("PullMessages", OnvifSoap::usernameToken("admin", "secret"),
                                                    {OnvifSoap::newMessageId(), url(), "PT1M"});
    QSignalSpy data(&request_, &OnvifRequest::receiveData);
    QSignalSpy events(&request_, &OnvifRequest::receiveEvent);

    camera_->setFault("PullMessages", {500, "ter:ActionFailed", "gone"});
    request_.finished(finishedReply(pull));
    EXPECT_EQ(data.count(), 0);

    camera_->clearScripts();
    camera_->setReply("PullMessages", "not a document");
    const QByteArray again = OnvifSoap::fillTemplate("PullMessages", OnvifSoap::usernameToken("admin", "secret"),
                                                     {OnvifSoap::newMessageId(), url(), "PT1M"});
    request_.finished(finishedReply(again));
    EXPECT_EQ(data.count(), 1);  // the bytes, but no event
    EXPECT_EQ(events.count(), 0);
}

TEST_F(OnvifRequestTest, AuthAnswersOneDigestChallenge) {
    fake_onvif::DigestScript digest;
    digest.enabled = true;
    digest.realm = "fake cam";
    digest.qop = "auth,auth-int";
    digest.nonce = "a1b2c3";
    camera_->setDigest(digest);  // no opaque
    QNetworkReply* reply = request_.auth("admin", "secret", url(), profilesRequest());
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->error(), QNetworkReply::NoError);
    EXPECT_TRUE(takeBody(reply).contains("GetProfilesResponse"));

    const auto recorded = camera_->requests();
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0].status, 401);
    EXPECT_TRUE(recorded[1].digestOk);
    EXPECT_EQ(recorded[1].header("host"), "127.0.0.1");  // without the port
    const auto items = fake_onvif::parseAuthorization(recorded[1].header("authorization"));
    EXPECT_EQ(items.at("qop"), "auth");
    EXPECT_EQ(items.at("opaque"), "");
    EXPECT_EQ(items.at("uri"), "/onvif/device_service");
    EXPECT_EQ(items.at("cnonce").size(), 32u);
}

TEST_F(OnvifRequestTest, AuthWithAWrongPasswordIsRefusedAndNotRetried) {
    fake_onvif::DigestScript digest;
    digest.enabled = true;
    digest.opaque = "op4que";
    camera_->setDigest(digest);
    QNetworkReply* reply = request_.auth("admin", "wrong", url(), profilesRequest("wrong"));
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->error(), QNetworkReply::AuthenticationRequiredError);
    delete reply;
    const auto recorded = camera_->requests();
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[1].status, 401);
    EXPECT_EQ(fake_onvif::parseAuthorization(recorded[1].header("authorization")).at("opaque"), "op4que");
}

TEST_F(OnvifRequestTest, AuthWithoutAChallengeIsAPlainPost) {
    QNetworkReply* reply = request_.auth("admin", "secret", url(), profilesRequest());
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->error(), QNetworkReply::NoError);
    delete reply;
    ASSERT_EQ(camera_->requestCount(), 1u);
    EXPECT_TRUE(camera_->requests()[0].header("authorization").empty());
}

TEST_F(OnvifRequestTest, GetSendsNoSignal) {
    QSignalSpy sent(&request_, &OnvifRequest::sendData);
    QNetworkReply* reply = request_.get(url("/snapshot/Profile_1.jpg"));
    ASSERT_NE(reply, nullptr);
    EXPECT_TRUE(reply->isFinished());
    delete reply;
    EXPECT_EQ(sent.count(), 0);
    ASSERT_EQ(camera_->requestCount(), 1u);
    EXPECT_EQ(camera_->requests()[0].method, "GET");
}
