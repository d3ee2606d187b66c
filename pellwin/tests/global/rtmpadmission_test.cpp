// Which RTMP publishers the live server admits: only names issued in a live
// stream's links, checked on the name's parts and against the did's live
// session, and then on a running server with FFmpeg publishing.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "common/global/flvcheck.h"
#include "common/global/flvctx.h"
#include "common/global/rtmpnotify.h"
#include "fake_media/flv_writer.h"
#include "liveengine/child.h"
#include "qorvrtsp/qorvlivesrv/server.h"
#include "support/live_server.h"
#include "support/log_capture.h"
#include "testsupport/wait.h"

namespace pellwin::global {
namespace {

using namespace std::chrono_literals;
using liveengine::testing::Child;
using liveengine::testing::TempDir;
using ostrel::testsupport::waitUntil;

const std::string kDid = "QORV-000900-TALKB";

class RtmpAdmission : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(live_.up);
        SetLiveSessions(live_.srv->Session);
        auto made = live_.srv->Session->CreateSession(kDid, "0123456789abcdef0123456789abcdef");
        ASSERT_TRUE(made.ok());
        stream_ = made.value();
        ctx_ = std::make_shared<FlvCtx>("u1");
        ctx_->SetFlvCtx(*stream_);
        issued_ = kDid + "_00112233445566778899aabbccddeeff";
        ctx_->IssueRtmpStream(issued_);
    }
    void TearDown() override {
        live_.srv->Session->CloseSession(kDid);
        SetLiveSessions(nullptr);
    }

    testsupport::LiveServer live_{{qorvlivesrv::WithPublishAdmission(RtmpPublishAdmission())}};
    qorvlivesrv::SessionPtr stream_;
    FlvCtxPtr ctx_;
    std::string issued_;
};

TEST(RtmpStreamName, SplitsInExactlyTwoParts) {
    struct Case {
        const char* name;
        bool ok;
        const char* did;
        const char* id;
    } cases[] = {
        {"cam_abc", true, "cam", "abc"}, {"camabc", false, "", ""}, {"cam_a_b", false, "", ""},
        {"_abc", false, "", ""},         {"cam_", false, "", ""},   {"", false, "", ""},
    };
    for (const auto& c : cases) {
        std::string did, id;
        EXPECT_EQ(SplitRtmpStreamName(c.name, did, id), c.ok) << c.name;
        if (!c.ok) continue;
        EXPECT_EQ(did, c.did);
        EXPECT_EQ(id, c.id);
    }
}

TEST_F(RtmpAdmission, OnlyIssuedNamesOfALiveStreamPass) {
    struct Case {
        const char* why;
        std::string name;
        bool admitted;
    } cases[] = {
        {"issued", issued_, true},
        {"not issued", kDid + "_ffeeddccbbaa99887766554433221100", false},
        {"another did", "QORV-000901-TALKB_00112233445566778899aabbccddeeff", false},
        {"no separator", kDid + "00112233445566778899aabbccddeeff", false},
        {"two separators", issued_ + "_x", false},
    };
    testsupport::LogCapture logs;
    for (const auto& c : cases) EXPECT_EQ(AdmitRtmpPublish(c.name, "127.0.0.1:5000"), c.admitted) << c.why;
    EXPECT_EQ(logs.Count("unkown rtmp pub stream"), 2);

    // A live session without a context issues nothing.
    stream_->SetValue("ctx", std::any{});
    EXPECT_FALSE(AdmitRtmpPublish(issued_, "127.0.0.1:5000"));
    // Nor does a did without a live session.
    live_.srv->Session->CloseSession(kDid);
    EXPECT_FALSE(AdmitRtmpPublish(issued_, "127.0.0.1:5000"));
}

TEST_F(RtmpAdmission, TheServerRefusesAnUnissuedPublisher) {
    TempDir dir;
    const std::string file = dir.path + "/talk.flv";
    fake_media::FlvSettings fs;
    fs.video = false;
    fs.seconds = 30;
    std::string error;
    ASSERT_TRUE(fake_media::writeFlv(file, fs, error)) << error;
    auto publish = [&](const std::string& name, const std::string& tag) {
        return std::make_unique<Child>(live_.publishArgs(file, name), dir.path, tag);
    };

    auto refused = publish(kDid + "_ffeeddccbbaa99887766554433221100", "refused");
    EXPECT_NE(refused->Wait(60s), 0) << "an unissued name";

    auto admitted = publish(issued_, "admitted");
    EXPECT_TRUE(waitUntil(
        [&] {
            auto st = live_.srv->baseServer->Stat(issued_);
            return st && st->Pub;
        },
        60s));
}

}  // namespace
}  // namespace pellwin::global
