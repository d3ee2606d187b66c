// The I-frame check, "/v3/useragent/chekiframe": 0 until the live stream
// ConnGetFlv made for a did has passed the camera's first key frame, 1 from
// then on, 0 again for a stream made anew; GET and POST alike.
#include "live_links.h"

namespace pellwin::httpc_test {
namespace {

constexpr char kRoute[] = "/v3/useragent/chekiframe";

// Both request helpers check for HTTP 200 themselves and hand back the parsed envelope, so the
// tests compare the envelope alone. The camera, the viewer and the video frames come from
// LiveLinks; this class adds only the asking.
class CheckIFrame : public LiveLinks {
protected:
    // The query brings its own "?", so an empty string asks for the bare route.
    Envelope get(const std::string& query) {
        Client c(agent());
        const Answer a = c.Call("GET", std::string(kRoute) + query);
        EXPECT_EQ(a.status, 200) << a.body;
        return ParseEnvelope(a.body);
    }
    Envelope post(const std::string& json) {
        Client c(agent());
        const Answer a = c.Call("POST", kRoute, json, {{"Content-Type", "application/json"}});
        EXPECT_EQ(a.status, 200) << a.body;
        return ParseEnvelope(a.body);
    }
    uint64_t answerFor(const std::string& did) { return get("?did=" + did).result; }
    // The line of each request carries the did it asked about.
    bool loggedFor(const std::string& did, const std::string& code) const {
        // The code is compared as the text in the record, hence "0" and "1" at the callers. They
        // poll this, since a reply in hand does not prove its log line has been collected.
        for (const auto& r : logs.Records("http, pprof.", "info"))
            if (r.Field("method") == "CheckIFrame" && r.Field("did") == did && r.Field("code") == code) return true;
        return false;
    }
};

TEST_F(CheckIFrame, NoStreamAnswersZeroByGetAndPost) {
    struct Case {
        const char* what;
        std::function<Envelope()> ask;
    };
    const std::vector<Case> cases = {
        {"GET before any FLV", [&] { return get("?did=ci-none"); }},
        {"GET without did", [&] { return get(""); }},
        {"GET with an empty did", [&] { return get("?did="); }},
        {"POST did only", [&] { return post(R"({"did":"ci-none"})"); }},
        {"POST an unknown session", [&] { return post(R"({"session_id":"nobody","did":"ci-none"})"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Envelope e = c.ask();
        ASSERT_TRUE(e.ok);
        EXPECT_EQ(e.result, 0u);
        EXPECT_EQ(e.errorMsg, "");
        // The body is kept as raw JSON: an empty JSON string, which is two quote characters and
        // not an empty text.
        EXPECT_EQ(e.body, R"("")");
        EXPECT_EQ(e.reqid, "");
    }
    ASSERT_TRUE(waitUntil([&] { return loggedFor("ci-none", "0"); }));
}

TEST_F(CheckIFrame, APostThatIsNoJsonAnswers32AndLogsTheBody) {
    const Envelope e = post("not json at all");
    EXPECT_EQ(e.result, 32u);
    EXPECT_FALSE(e.errorMsg.empty());
    EXPECT_EQ(e.body, R"("")");
    // The ASSERT also guards the [0] below: with no record the test stops here.
    ASSERT_TRUE(waitUntil([&] { return !logs.Records("http, json.Unmarshal", "error").empty(); }));
    EXPECT_EQ(logs.Records("http, json.Unmarshal", "error")[0].Field("req"), "not json at all");
}

TEST_F(CheckIFrame, OneOnceTheFirstKeyFrameArrivedAndZeroForAStreamMadeAnew) {
    auto o = open("ci-cam");
    scriptPlays(o);
    ASSERT_EQ(getFlv(o, nullptr, R"("channel":1,"qos":2,"format":1)").result, 0u);
    EXPECT_EQ(answerFor("ci-cam"), 0u) << "the stream has seen nothing yet";
    EXPECT_EQ(post(R"({"did":"ci-cam"})").result, 0u);

    const auto h264 = fake_media::makeH264Frames(4, 160, 120, 3);
    ASSERT_EQ(h264.size(), 4u);
    // A predicted frame goes first on purpose. The skip line in the log shows that it was handled,
    // so the 0 below is not just a frame still on its way.
    sendVideo(o, kH264Format, h264[1], false);
    ASSERT_TRUE(waitUntil([&] { return !logs.Records("not find IFrame, skip").empty(); }));
    EXPECT_EQ(answerFor("ci-cam"), 0u) << "predicted frames do not open the stream";

    sendVideo(o, kH264Format, h264[0], true);
    // The frame and the question travel separately, so the answer is polled until it turns 1.
    ASSERT_TRUE(waitUntil([&] { return answerFor("ci-cam") == 1; }));
    EXPECT_EQ(post(R"({"did":"ci-cam"})").result, 1u);
    sendVideo(o, kH264Format, h264[1], false);
    EXPECT_EQ(answerFor("ci-cam"), 1u) << "the mark stays";
    ASSERT_TRUE(waitUntil([&] { return loggedFor("ci-cam", "1"); }));

    // The stream's end takes its only viewer's connection with it; the
    // camera is opened again for the new stream.
    live_->srv->Session->CloseSession("ci-cam");
    EXPECT_EQ(answerFor("ci-cam"), 0u) << "no stream";
    // Both the link's table entry and the camera's live connection must be gone first. Otherwise
    // WaitLive(1) below could be satisfied by the old connection.
    ASSERT_TRUE(waitUntil([&] { return !global::GetRavlink(kUser, "ci-cam").second && o.cam->Peer().Live() == 0; }));
    Client c(agent());
    ASSERT_EQ(c.Command("OpenDevice", body(o)).result, 0u);
    ASSERT_TRUE(o.cam->Peer().WaitLive(1, 30s));
    ASSERT_EQ(getFlv(o, nullptr, R"("channel":1,"qos":2,"format":1)").result, 0u);
    // The did is the same and no frame was sent since, so a mark kept by did would show here as 1.
    EXPECT_EQ(answerFor("ci-cam"), 0u) << "a new stream starts unmarked";
}

}  // namespace
}  // namespace pellwin::httpc_test
