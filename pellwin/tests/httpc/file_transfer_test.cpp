// File transfer and card format end to end: a client bound to its session's
// WebSocket on the agent, a file started over HTTP, the camera's pieces and
// progress reports on the socket as the client reads them, and the camera
// getting its answers and the stop.
#include <rapidjson/document.h>

#include "camera_endpoints.h"
#include "controller/httpc/websocket.h"
#include "support/wsclient.h"

namespace pellwin::httpc_test {
namespace {

// The start, stop and format requests go from the agent to the camera; the two rate reports go the
// other way, as requests from the camera that the agent must answer.
constexpr uint64_t kFileStart = 2690, kFileStop = 2691, kFileRecvRate = 2707, kStorageFormat = 2654,
                   kStorageFormatRate = 2655;

class FileTransfer : public CameraEndpoints {
protected:
    // One agent serves the whole suite, and the WebSocket route has to be in its options before it
    // starts.
    static void SetUpTestSuite() {
        testsupport::AgentOptions o;
        o.moreRoutes = [](httpserver::Server& s) {
            s.Routes().Add("/ws/pellora", controller::httpc::WebsocketControllerFactory());
        };
        StartAgent(std::move(o));
        global::InitPackage();
    }
    // The socket is closed before the base takes down what it is bound to. A test that never
    // called bind has none to close.
    void TearDown() override {
        if (ws_) ws_->Close();
        CameraEndpoints::TearDown();
    }

    // The client of the opened camera's session, bound to it.
    testsupport::WsClient& bind(const Opened& o) {
        testsupport::WsClient::Options opts;
        opts.headers.emplace_back("X-Pellwin-Token", agent().Token());
        ws_ = std::make_unique<testsupport::WsClient>(agent().Port(), opts);
        EXPECT_TRUE(ws_->Open());
        // Logins of earlier tests may already be in the log, so the wait below asks for one more
        // than were there before this message.
        const int before = logs.Count("WebsocketLogin OK");
        ws_->SendBinary(R"({"session_id":")" + o.sid + R"("})");
        // The login is handled after the send returns. Without this wait the camera could report
        // before the session has a socket to pass the report to.
        EXPECT_TRUE(logs.WaitFor("WebsocketLogin OK", 20s, before + 1));
        return *ws_;
    }

    // A helper that returns a value cannot use ASSERT, so broken JSON is recorded and a null
    // document comes back. Callers therefore check IsObject before they look up members.
    static rapidjson::Document parse(const std::string& text) {
        rapidjson::Document d;
        d.Parse(text.c_str());
        EXPECT_FALSE(d.HasParseError()) << text;
        return d;
    }

    // Empty until bind is called; the reference that bind returns is valid only while this client
    // is kept.
    std::unique_ptr<testsupport::WsClient> ws_;
};

TEST_F(FileTransfer, PiecesAndReceiveReportsReachTheSocketInOrder) {
    auto o = open("ft-file");
    auto& ws = bind(o);
    answer(o, kFileStart, R"({"code":0,"total_size":40960,"file_hash":"9f86d081884c7d65"})");
    Client c(agent());
    // The length is that of the ten pieces sent below, 10 times 4096 bytes.
    const Envelope started = c.Command("ConnFileStart", body(o, R"("file_id":42,"length":40960)"));
    ASSERT_EQ(started.result, 0u) << started.errorMsg;
    EXPECT_EQ(started.body, R"({"code":0,"total_size":40960,"file_hash":"9f86d081884c7d65"})");

    std::vector<Bytes> pieces;
    for (uint64_t i = 0; i < 10; ++i) {
        Bytes p(4096);
        // The pattern shifts with the piece number, so swapped pieces cannot pass for each other.
        // In piece 3, byte 20 is 260 + 3 = 263, stored as 7.
        for (size_t k = 0; k < p.size(); ++k) p[k] = static_cast<uint8_t>(k * 13 + i);
        pieces.push_back(p);
        ASSERT_EQ(o.cam->SendFilePiece(42, i * 4096, p), 1);
    }
    // The receive report is sent after the last piece, so it must be the eleventh message on the
    // socket. The camera, for its part, must get code 0 and an empty object back.
    auto rate = o.cam->Request(kFileRecvRate, R"({"file_id":42,"recv_size":40960})");
    ASSERT_TRUE(rate.ok());
    auto answered = o.cam->WaitAnswer(rate.value(), 30s);
    ASSERT_TRUE(answered.has_value());
    EXPECT_EQ(answered->frame.code, 0u);
    EXPECT_EQ(answered->json, "{}");

    ASSERT_TRUE(ws.WaitMessages(11, 30s));
    const auto got = ws.Messages();
    for (size_t i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        auto m = parse(got[i].data);
        ASSERT_TRUE(m.IsObject());
        EXPECT_STREQ(m["method"].GetString(), "FileCB");
        EXPECT_STREQ(m["did"].GetString(), "ft-file");
        EXPECT_EQ(m["body"]["file_id"].GetUint64(), 42u);
        EXPECT_EQ(m["body"]["offset"].GetUint64(), i * 4096);
        // The bytes travel inside JSON as Base64, so a piece of 4096 bytes arrives as 5464
        // characters.
        EXPECT_EQ(m["body"]["payload"].GetString(), Base64(pieces[i]));
    }
    auto report = parse(got[10].data);
    ASSERT_TRUE(report.IsObject());
    EXPECT_STREQ(report["method"].GetString(), "FileRecvRateCB");
    EXPECT_STREQ(report["did"].GetString(), "ft-file");
    // The report's fields lie at the top level and are spelled without an underscore, unlike the
    // file_id inside the body of a piece.
    EXPECT_EQ(report["fileid"].GetUint64(), 42u);
    EXPECT_EQ(report["recvsize"].GetInt64(), 40960);

    const Envelope stopped = c.Command("ConnFileStop", body(o, R"("file_id":42)"));
    EXPECT_EQ(stopped.result, 0u) << stopped.errorMsg;
    ASSERT_EQ(requests(o, kFileStop).size(), 1u);
    // The camera is sent only the file id; the session and did of the HTTP body stay with the
    // agent.
    EXPECT_EQ(requests(o, kFileStop)[0].json, R"({"file_id":42})");
}

TEST_F(FileTransfer, FormatProgressReachesTheSocketAndIsAnswered) {
    auto o = open("ft-format");
    auto& ws = bind(o);
    answer(o, kStorageFormat, R"({"code":0})");
    Client c(agent());
    const Envelope formatted = c.Command("ConnStorageFormat", body(o));
    ASSERT_EQ(formatted.result, 0u) << formatted.errorMsg;
    // Each report is answered before the next is sent, which fixes the order in which the socket
    // is expected to show them.
    for (int rate : {10, 50, 100}) {
        SCOPED_TRACE(rate);
        auto seq = o.cam->Request(kStorageFormatRate, Sprintf(R"({"rate":%d})", rate));
        ASSERT_TRUE(seq.ok());
        auto a = o.cam->WaitAnswer(seq.value(), 30s);
        ASSERT_TRUE(a.has_value());
        EXPECT_EQ(a->frame.code, 0u);
        EXPECT_EQ(a->json, "{}");
    }
    ASSERT_TRUE(ws.WaitMessages(3, 30s));
    const auto got = ws.Messages();
    int i = 0;
    for (int rate : {10, 50, 100}) {
        auto m = parse(got[static_cast<size_t>(i++)].data);
        ASSERT_TRUE(m.IsObject());
        EXPECT_STREQ(m["method"].GetString(), "StorageFormatRateCB");
        EXPECT_STREQ(m["did"].GetString(), "ft-format");
        EXPECT_EQ(m["rate"].GetInt(), rate);
        // The camera sent only the rate; the did and the channel are added on the way to the
        // client.
        EXPECT_EQ(m["channel"].GetInt(), 0);
    }
}

}  // namespace
}  // namespace pellwin::httpc_test
