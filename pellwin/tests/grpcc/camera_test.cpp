// Camera commands through the gRPC face to a LAN camera of the qerpc peer's
// camera mode, dialled for a session: the camera's answer, its refusal, and
// a client that gives up before the camera answers.
#include <gtest/gtest.h>

#include "VideoPlay.pb.h"
#include "grpc_face.h"
#include "support/dialled_camera.h"
#include "support/session_tables.h"
#include "testsupport/wait.h"

namespace pellwin::controller::grpcc::testing {
namespace {

using ostrel::testsupport::waitUntil;

constexpr uint64_t kVideoPlay = 2610, kPspList = 2645;

class GrpcCamera : public GrpcFace {
protected:
    global::SessionInfoPtr session;
    // Held by pointer so that TearDown can end the camera's connection while the base fixture is
    // still up.
    std::unique_ptr<testsupport::DialledCamera> camera;

    void SetUp() override {
        GrpcFace::SetUp();
        session = testsupport::AddSession("u-cam", "s-cam");
        camera = std::make_unique<testsupport::DialledCamera>(session, "cam-g",
                                                              std::make_shared<testsupport::ClientLookupCloseCB>());
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can count on
        // a dialled camera.
        ASSERT_TRUE(camera->Connected());
    }
    void TearDown() override {
        camera.reset();
        GrpcFace::TearDown();
    }

    // The session id and did must be those used in SetUp, or the request would not name the
    // dialled camera. Channel 1 and qos 2 come back as the first two numbers of the refusal text,
    // conn.VideoPlay(1, 2, 0).
    ConnVideoPlay::Req Play() const {
        ConnVideoPlay::Req r;
        r.set_session_id("s-cam");
        r.set_did("cam-g");
        r.set_channel(1);
        r.set_qos(2);
        return r;
    }
    // Counts requests only, over all frames the camera has recorded, so answers and other traffic
    // with the same command number do not add to it.
    size_t Asked(uint64_t cmdId) {
        size_t n = 0;
        for (const auto& f : camera->Camera().Frames())
            if (f.frame.rpcType == packets::kRPCRequest && f.frame.cmdId == cmdId) ++n;
        return n;
    }
};

TEST_F(GrpcCamera, TheCamerasAnswerComesBackWithCodeZero) {
    std::string error;
    ASSERT_TRUE(camera->Camera().ScriptJson(kVideoPlay, R"({"qos":2,"fps":25,"format":1})", error)) << error;
    ConnVideoPlay::Resp resp;
    Headers h;
    auto st = Call<ConnVideoPlay::QERpc>(Play(), resp, &h);
    ASSERT_TRUE(st.ok()) << st.error_message();
    EXPECT_EQ(Header(h, "code"), "0");
    EXPECT_EQ(resp.qos(), 2);
    EXPECT_EQ(resp.fps(), 25);
    EXPECT_EQ(resp.format(), 1);
    auto lines = Closings(logs, "ConnVideoPlay");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->msg, "pprof.");
    // The order of the keys is part of the check. No req key appears for this successful call.
    EXPECT_EQ(lines[0]->keys, (std::vector<std::string>{"code", "method", "call_ms", "ip"}));
}

TEST_F(GrpcCamera, ACameraRefusalIsCode49WithoutAnAnswer) {
    qerpc_peer::Reply refuse;
    // The camera's 5 shows up only in the text; the caller gets 49 in the code header and UNKNOWN
    // as the gRPC status. The PspList refusal below uses 2 and still gives 49.
    refuse.code = 5;
    camera->Camera().Script(kVideoPlay, refuse);
    ConnVideoPlay::Resp resp;
    Headers h;
    auto st = Call<ConnVideoPlay::QERpc>(Play(), resp, &h);
    EXPECT_EQ(st.error_code(), grpc::StatusCode::UNKNOWN);
    EXPECT_EQ(st.error_message(), "code: 49, conn.VideoPlay(1, 2, 0), VideoPlay, Code: 5");
    EXPECT_EQ(Header(h, "code"), "49");
    EXPECT_EQ(resp.ByteSizeLong(), 0u);
    auto lines = Closings(logs, "ConnVideoPlay");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->msg, "grpc, step: l.LConnVideoPlay, conn.VideoPlay(1, 2, 0), VideoPlay, Code: 5.");

    camera->Camera().Script(kPspList, [] {
        qerpc_peer::Reply r;
        r.code = 2;
        return r;
    }());
    ConnPspList::Req list;
    list.set_session_id("s-cam");
    list.set_did("cam-g");
    ConnPspList::Resp listResp;
    st = Call<ConnPspList::QERpc>(list, listResp, &h);
    EXPECT_FALSE(st.ok());
    EXPECT_EQ(st.error_message(), "code: 49, PspList, Code: 2");
    EXPECT_EQ(Header(h, "code"), "49");
}

TEST_F(GrpcCamera, AClientDeadlineDoesNotCancelTheCommand) {
    VideoPlay::Resp answer;
    answer.set_qos(2);
    answer.set_fps(15);
    const std::string bytes = answer.SerializeAsString();
    qerpc_peer::Reply slow;
    slow.payload = qerpc_peer::Bytes(bytes.begin(), bytes.end());
    // The client gives up after 50 ms and the camera answers after 300 ms. The closing line must
    // still show code 0 and at least 300 ms, which it could not if the command had ended with the
    // client.
    slow.delayMs = 300;
    camera->Camera().Script(kVideoPlay, slow);
    ConnVideoPlay::Resp resp;
    auto st = Call<ConnVideoPlay::QERpc>(Play(), resp, nullptr, {}, 50ms);
    EXPECT_EQ(st.error_code(), grpc::StatusCode::DEADLINE_EXCEEDED);
    EXPECT_TRUE(waitUntil([&] { return Asked(kVideoPlay) == 1; }, 30s));
    // The call has already returned to the client, so the handler's closing line comes later and
    // has to be waited for.
    ASSERT_TRUE(waitUntil([&] { return Closings(logs, "ConnVideoPlay").size() == 1; }, 30s));
    auto line = Closings(logs, "ConnVideoPlay")[0];
    EXPECT_EQ(line->msg, "pprof.");
    EXPECT_EQ(line->doc["code"].GetUint64(), 0u);
    EXPECT_GE(line->doc["call_ms"].GetInt64(), 300);
}

}  // namespace
}  // namespace pellwin::controller::grpcc::testing
