// ctest-labels: tsan
// The controllers that act, against the camera mode of the qerpc peer: the
// custom and IoT commands reach the connection's callbacks and their answers
// the camera; the progress reports reach theirs unchanged and get an empty
// answer; nothing without attributes or callback.
#include <gtest/gtest.h>

#include <mutex>

#include "camera_link.h"
#include "support/log_capture.h"

namespace pellwin::ipcuser {
namespace {

using testing::CameraLink;

constexpr uint64_t kCustomCmd = 2699;
constexpr uint64_t kExecIOTCMD = 2780;
constexpr uint64_t kFileRecvRate = 2707;
constexpr uint64_t kFirmwareRate = 2671;
constexpr uint64_t kStorageFormatRate = 2655;

// What the callbacks were handed, in order.
struct Seen {
    std::mutex mu;
    std::vector<std::string> calls;
    void add(std::string s) {
        std::lock_guard<std::mutex> l(mu);
        calls.push_back(std::move(s));
    }
    std::vector<std::string> all() {
        std::lock_guard<std::mutex> l(mu);
        return calls;
    }
};

uauser::ConnInfoPtr attrs(const std::string& did) {
    auto info = std::make_shared<uauser::ConnInfo>();
    info->RemoteDid = did;
    return info;
}

TEST(CustomCmder, TheCallbackGetsTheDidAndRequestAndItsAnswerReachesTheCamera) {
    auto info = attrs("cam-did-1");
    Seen seen;
    info->CustomCmdCB = [&](const std::string& did, const CustomCmd::Req& req, const qerpc::RPCConnPtr& conn) {
        seen.add(did + "|" + req.arg_string(0) + "|" + std::to_string(req.arg_int32(0)) + "|" +
                 (conn ? "conn" : "none"));
        CustomCmd::Resp resp;
        resp.add_arg_string("pong");
        resp.add_arg_int32(req.arg_int32(0) + 1);
        return std::optional<CustomCmd::Resp>(resp);
    };
    CameraLink link(info);
    auto seq = link.Request(kCustomCmd, R"({"arg_int32":[41],"arg_string":["ping"]})");
    auto a = link.Answer(seq);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->frame.code, 0u);
    EXPECT_EQ(a->json, R"({"arg_int32":[42],"arg_string":["pong"]})");
    EXPECT_EQ(seen.all(), std::vector<std::string>{"cam-did-1|ping|41|conn"});
}

TEST(CustomCmder, NoAnswerWithoutAttributesOrCallbackAndCodeOneForAnEmptyAnswer) {
    {
        testsupport::LogCapture logs;
        CameraLink link(nullptr);
        EXPECT_TRUE(link.Unanswered(link.Request(kCustomCmd, R"({"arg_int32":[1]})")));
        EXPECT_TRUE(logs.Has("CustomCmd, 没有发现可用的连接属性,退出响应.", "debug"));
    }
    {
        CameraLink link(attrs("cam-did-2"));
        EXPECT_TRUE(link.Unanswered(link.Request(kCustomCmd, R"({"arg_int32":[1]})")));
    }
    {
        auto info = attrs("cam-did-3");
        info->CustomCmdCB = [](const std::string&, const CustomCmd::Req&, const qerpc::RPCConnPtr&) {
            return std::optional<CustomCmd::Resp>();
        };
        CameraLink link(info);
        auto a = link.Answer(link.Request(kCustomCmd, R"({"arg_int32":[1]})"));
        ASSERT_TRUE(a.has_value());
        EXPECT_EQ(a->frame.code, 1u);
        EXPECT_TRUE(a->frame.payload.empty());
    }
}

TEST(ExecIOTCMDer, AnswersByTypeAndKeepsTheLastClass70Command) {
    struct Row {
        const char* what;
        const char* json;
        bool answered;
        bool cmd70;
    } rows[] = {
        {"type 21", R"({"iot_cmds":{"t":21,"cmds":[{"cid":3}]}})", false, false},
        {"type 1", R"({"iot_cmds":{"t":1,"cmds":[{"cid":3}]}})", false, false},
        {"type 31", R"({"iot_cmds":{"t":31}})", false, false},
        {"type 41", R"({"iot_cmds":{"t":41}})", false, false},
        {"first cid 70", R"({"iot_cmds":{"t":5,"cmds":[{"cid":70,"pstr":["a","b"]}]}})", false, true},
        {"type 5", R"({"iot_cmds":{"t":5,"seq":9,"cmds":[{"cid":3,"pint":[7]}]}})", true, false},
        {"cid 70 second", R"({"iot_cmds":{"t":5,"cmds":[{"cid":3},{"cid":70}]}})", true, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        auto info = attrs("iot-did");
        std::atomic<int> calls{0};
        info->IotCmdCB = [&](const std::string& did, const ExecIOTCMD::Req& req, const qerpc::RPCConnPtr&) {
            calls.fetch_add(1);
            ExecIOTCMD::Resp resp;
            *resp.mutable_iot_cmds() = req.iot_cmds();
            resp.mutable_iot_cmds()->set_did(did);
            resp.mutable_iot_cmds()->set_ans(true);
            return std::optional<ExecIOTCMD::Resp>(resp);
        };
        CameraLink link(info);
        auto seq = link.Request(kExecIOTCMD, r.json);
        if (r.answered) {
            auto a = link.Answer(seq);
            ASSERT_TRUE(a.has_value());
            EXPECT_EQ(a->frame.code, 0u);
            EXPECT_NE(a->json.find(R"("did":"iot-did")"), std::string::npos) << a->json;
            EXPECT_NE(a->json.find(R"("ans":true)"), std::string::npos) << a->json;
        } else {
            EXPECT_TRUE(link.Unanswered(seq));
        }
        EXPECT_EQ(calls.load(), 1);
        auto last = info->LastCmd70();
        EXPECT_EQ(last != nullptr, r.cmd70);
        if (last) {
            ASSERT_EQ(last->cmds_size(), 1);
            EXPECT_EQ(last->cmds(0).pstr(1), "b");
        }
    }
}

TEST(ExecIOTCMDer, AnEmptyAnswerGoesOutAsCodeOne) {
    auto info = attrs("iot-did");
    info->IotCmdCB = [](const std::string&, const ExecIOTCMD::Req&, const qerpc::RPCConnPtr&) {
        return std::optional<ExecIOTCMD::Resp>();
    };
    CameraLink link(info);
    auto a = link.Answer(link.Request(kExecIOTCMD, R"({"iot_cmds":{"t":5,"cmds":[{"cid":3}]}})"));
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->frame.code, 1u);
    EXPECT_TRUE(a->frame.payload.empty());
    CameraLink bare(nullptr);
    EXPECT_TRUE(bare.Unanswered(bare.Request(kExecIOTCMD, R"({"iot_cmds":{"t":5}})")));
}

TEST(ProgressControllers, ValuesReachTheCallbackUnchangedThenAnEmptyAnswer) {
    struct Row {
        const char* what;
        uint64_t id;
        const char* json;
        const char* seen;
    } rows[] = {
        {"file reception", kFileRecvRate, R"({"file_id":18446744073709551615,"recv_size":1048576})",
         "prog-did|file|18446744073709551615|1048576"},
        {"firmware", kFirmwareRate, R"({"channel":1,"rate":55})", "prog-did|rom|1|55"},
        {"storage format", kStorageFormatRate, R"({"rate":30,"channel":2})", "prog-did|format|2|30"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Seen seen;
        auto info = attrs("prog-did");
        info->FileRecv = [&](const std::string& did, uint64_t fid, int64_t size) {
            seen.add(did + "|file|" + std::to_string(fid) + "|" + std::to_string(size));
        };
        info->ROMRATECB = [&](const std::string& did, int32_t ch, int32_t rate, const qerpc::RPCConnPtr&) {
            seen.add(did + "|rom|" + std::to_string(ch) + "|" + std::to_string(rate));
        };
        info->FORMATCB = [&](const std::string& did, int32_t ch, int32_t rate, const qerpc::RPCConnPtr&) {
            seen.add(did + "|format|" + std::to_string(ch) + "|" + std::to_string(rate));
        };
        {
            CameraLink link(info);
            auto a = link.Answer(link.Request(r.id, r.json));
            ASSERT_TRUE(a.has_value());
            EXPECT_EQ(a->frame.code, 0u);
            EXPECT_TRUE(a->frame.payload.empty());
            EXPECT_EQ(seen.all(), std::vector<std::string>{r.seen});
        }
        {
            CameraLink link(attrs("prog-did"));  // no callbacks
            EXPECT_TRUE(link.Unanswered(link.Request(r.id, r.json)));
        }
        {
            CameraLink link(nullptr);
            EXPECT_TRUE(link.Unanswered(link.Request(r.id, r.json)));
        }
    }
}

// Bytes no request message reads: no controller runs, nothing is answered
// and the link carries the next request.
TEST(ActingControllers, AnUndecodableRequestRunsNoControllerAndKeepsTheLink) {
    auto info = attrs("bad-did");
    std::atomic<int> calls{0};
    info->CustomCmdCB = [&](const std::string&, const CustomCmd::Req&, const qerpc::RPCConnPtr&) {
        calls.fetch_add(1);
        return std::optional<CustomCmd::Resp>(CustomCmd::Resp());
    };
    info->ROMRATECB = [&](const std::string&, int32_t, int32_t, const qerpc::RPCConnPtr&) { calls.fetch_add(1); };
    CameraLink link(info);
    const Bytes junk = {0x0a, 0xff, 0xff, 0xff, 0xff, 0x0f};  // a length past the end
    for (uint64_t id : {kCustomCmd, kFirmwareRate, kExecIOTCMD}) {
        SCOPED_TRACE(id);
        auto seq = link.cam->RequestRaw(id, junk);
        ASSERT_TRUE(seq.ok());
        EXPECT_TRUE(link.Unanswered(seq.value()));
    }
    EXPECT_EQ(calls.load(), 0);
    auto a = link.Answer(link.Request(kCustomCmd, R"({"arg_int32":[1]})"));
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->frame.code, 0u);
    EXPECT_EQ(calls.load(), 1);
}

}  // namespace
}  // namespace pellwin::ipcuser
