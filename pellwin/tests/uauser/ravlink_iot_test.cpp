// The IoT commands and the on-screen display hand-over of a connection
// against the camera mode of the qerpc peer.
#include <gtest/gtest.h>

#include <limits>

#include "ExecIOTCMD.pb.h"
#include "OsdSet.pb.h"
#include "baselib/common/format.h"
#include "ravlink_cmds_support.h"
#include "support/log_capture.h"
#include "testsupport/wait.h"
#include "uauser/ravlink/ravlink_cmds.h"
#include "uauser/ravlink/ravlink_iot.h"

namespace pellwin::uauser::testing {
namespace {

using ostrel::testsupport::waitUntil;

constexpr uint64_t kExecIOT = 2780;

ExecIOTCMD::Req lastIot(CommandCamera& c) {
    ExecIOTCMD::Req req;
    auto seen = c.Requests(kExecIOT);
    EXPECT_FALSE(seen.empty());
    if (seen.empty()) return req;
    const Bytes p = seen.back().frame.payload;
    EXPECT_TRUE(req.ParseFromArray(p.data(), static_cast<int>(p.size())));
    return req;
}

TEST(RavlinkLowPower, ReadAndWriteTravelAsIotCommands) {
    CommandCamera c("cam-iot-1");
    c.Answer(kExecIOT, R"({"iot_cmds":{"cmds":[{"cid":592,"pint":[4294967297]}]}})");
    auto got = GetLowPowerState(*c.link, 3);
    ASSERT_TRUE(got.ok()) << got.error().text();
    EXPECT_EQ(got.value(), 1) << "the low 32 bits";
    auto sent = lastIot(c);
    ASSERT_EQ(sent.iot_cmds().cmds_size(), 1);
    EXPECT_EQ(sent.iot_cmds().cmds(0).cid(), 592);
    ASSERT_EQ(sent.iot_cmds().cmds(0).pint_size(), 1);
    EXPECT_EQ(sent.iot_cmds().cmds(0).pint(0), 3);
    EXPECT_GT(sent.iot_cmds().timestamp(), 0);
    EXPECT_TRUE(sent.iot_cmds().did().empty());

    // Two commands, none, or no values: the state reads 0.
    for (const char* answer : {R"({"iot_cmds":{"cmds":[{"cid":592,"pint":[1]},{"cid":592,"pint":[1]}]}})", "{}",
                               R"({"iot_cmds":{"cmds":[{"cid":592}]}})"}) {
        c.Answer(kExecIOT, answer);
        auto zero = GetLowPowerState(*c.link, 3);
        ASSERT_TRUE(zero.ok()) << zero.error().text();
        EXPECT_EQ(zero.value(), 0) << answer;
    }

    c.Answer(kExecIOT, R"({"iot_cmds":{"cmds":[{"cid":591,"pint":[9]}]}})");
    auto set = SetLowPowerState(*c.link, 2, -7);
    ASSERT_TRUE(set.ok()) << set.error().text();
    EXPECT_EQ(set.value(), 9);
    sent = lastIot(c);
    ASSERT_EQ(sent.iot_cmds().cmds_size(), 1);
    EXPECT_EQ(sent.iot_cmds().cmds(0).cid(), 591);
    ASSERT_EQ(sent.iot_cmds().cmds(0).pint_size(), 2);
    EXPECT_EQ(sent.iot_cmds().cmds(0).pint(0), 2);
    EXPECT_EQ(sent.iot_cmds().cmds(0).pint(1), -7);

    c.Answer(kExecIOT, R"({"iot_cmds":{"cmds":[{"cid":591,"pint":[9]}]}})", 5);
    auto refusedSet = SetLowPowerState(*c.link, 2, 1);
    ASSERT_FALSE(refusedSet.ok());
    EXPECT_EQ(refusedSet.error().text(), "SetLowPowerState, Code: 5");
    EXPECT_EQ(refusedSet.value(), 0);
    auto refusedGet = GetLowPowerState(*c.link, 2);
    ASSERT_FALSE(refusedGet.ok());
    EXPECT_EQ(refusedGet.error().text(), "GetLowPowerState, Code: 5");
}

TEST(RavlinkExecIOTCMD, BadTextIsRefusedBeforeSending) {
    CommandCamera c("cam-iot-2");
    testsupport::LogCapture logs;
    for (const std::string bad : {"not json", R"({"iot_cmds":5})", R"([1,2])"}) {
        auto r = ExecIOTCMD(*c.link, c.local, bad);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().text(), Sprintf("reqJSON: %s, 不是 ExecIOTCMD.Req 序列化后的值", bad));
    }
    ASSERT_TRUE(VideoPause(*c.link, 0).ok());
    EXPECT_EQ(c.RequestCount(kExecIOT), 0u);
    // The text may carry a pass phrase: the log names only its size.
    for (const auto& raw : logs.RawLines()) EXPECT_EQ(raw.find("not json"), std::string::npos) << raw;
}

TEST(RavlinkExecIOTCMD, CommandAndAnswerRoundTrip) {
    CommandCamera c("cam-iot-3");
    testsupport::LogCapture logs;
    c.Answer(kExecIOT, R"({"iot_cmds":{"did":"cam-iot-3","cmds":[{"cid":77,"pint":[1,-2],"pstr":["x"],"pbs":"3q2+7w=="}],"seq":4,"ans":true}})");
    auto r = ExecIOTCMD(*c.link, c.local,
                        R"({"iot_cmds":{"did":"cam-iot-3","cmds":[{"cid":77,"pfloat":[1.5],"pbs":"AQIDBA=="}],"seq":4}})");
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(r.value(),
              R"({"iot_cmds":{"did":"cam-iot-3","cmds":[{"cid":77,"pint":[1,-2],"pstr":["x"],"pbs":"3q2+7w=="}],"seq":4,"ans":true}})");
    auto sent = lastIot(c);
    ASSERT_EQ(sent.iot_cmds().cmds_size(), 1);
    EXPECT_EQ(sent.iot_cmds().cmds(0).pbs(), std::string("\x01\x02\x03\x04", 4));
    ASSERT_EQ(sent.iot_cmds().cmds(0).pfloat_size(), 1);
    EXPECT_FLOAT_EQ(sent.iot_cmds().cmds(0).pfloat(0), 1.5f);
    EXPECT_TRUE(logs.Has("ExecIOTCMD, did: cam-iot-3, uid: user-1, rtt: ", "debug"));
    EXPECT_TRUE(logs.Has("req.pbs: [01020304], resp.pbs: [deadbeef].", "debug"));
    EXPECT_TRUE(logs.Has("ExecIOTCMD, did: cam-iot-3.", "debug"));

    // An answer the JSON form cannot write (a NaN) is an error, not a text.
    ExecIOTCMD::Resp nan;
    nan.mutable_iot_cmds()->add_cmds()->add_pfloat(std::numeric_limits<float>::quiet_NaN());
    const std::string wire = nan.SerializeAsString();
    qerpc_peer::Reply raw;
    raw.payload = Bytes(wire.begin(), wire.end());
    c.cam().Script(kExecIOT, raw);
    auto unwritable = ExecIOTCMD(*c.link, c.local, R"({"iot_cmds":{"cmds":[{"cid":1}]}})");
    ASSERT_FALSE(unwritable.ok());
    EXPECT_EQ(unwritable.error().text().rfind("json.Marshal(resp), ", 0), 0u) << unwritable.error().text();

    c.Answer(kExecIOT, "{}", 5);
    auto refused = ExecIOTCMD(*c.link, c.local, R"({"iot_cmds":{"cmds":[{"cid":1}]}})");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().text(), "ExecIOTCMD, Code: 5");
    EXPECT_TRUE(logs.Has("ExecIOTCMD, did: cam-iot-3, uid: user-1, req.pbs: [], ExecIOTCMD, Code: 5.", "debug"));
}

TEST(RavlinkExecIOTCMD, ProvisioningTextsStayOutOfTheLog) {
    CommandCamera c("cam-iot-4");
    testsupport::LogCapture logs;
    auto r = ExecIOTCMD(*c.link, c.local,
                        R"({"iot_cmds":{"cmds":[{"cid":10008,"pstr":["home","wifi-phrase-31"],"pbs":"c2VjcmV0"}]}})");
    ASSERT_TRUE(r.ok()) << r.error().text();
    auto sent = lastIot(c);
    ASSERT_EQ(sent.iot_cmds().cmds(0).pstr_size(), 2);
    EXPECT_EQ(sent.iot_cmds().cmds(0).pstr(1), "wifi-phrase-31");
    EXPECT_TRUE(logs.Has("ExecIOTCMD, did: cam-iot-4, uid: user-1, rtt: ", "debug"));
    for (const auto& raw : logs.RawLines()) {
        EXPECT_EQ(raw.find("wifi-phrase-31"), std::string::npos) << raw;
        EXPECT_EQ(raw.find("c2VjcmV0"), std::string::npos) << raw;
        EXPECT_EQ(raw.find("736563726574"), std::string::npos) << raw;
    }
}

// The factory test: which follow-up commands each camera gets.
struct FactoryCamera : CommandCamera {
    explicit FactoryCamera(const std::string& did, std::vector<int32_t> cmds)
        : CommandCamera(did, {CmdInfo{"ipc", std::move(cmds)}}) {}

    Result<std::string> Test(int64_t second) {
        return ExecIOTCMD(*link, local, Sprintf(R"({"iot_cmds":{"cmds":[{"cid":3159,"pint":[1,%d]}]}})", second));
    }
    // The follow-up requests in the order the camera got them.
    std::vector<std::string> FollowUps() {
        std::vector<std::string> out;
        for (auto& f : cam().Frames()) {
            if (f.frame.rpcType != packets::kRPCRequest) continue;
            if (f.frame.cmdId == 2635 || f.frame.cmdId == 2614 || f.frame.cmdId == 2615)
                out.push_back(Sprintf("%d %s", f.frame.cmdId, f.json));
        }
        return out;
    }
    // Everything the last test started has reached the camera.
    void Settle() {
        link->Tasks().JoinAll();
        ASSERT_TRUE(VideoPause(*link, 0).ok());
    }
};

TEST(RavlinkFactoryTest, StartAndEndSetPictureAndSound) {
    FactoryCamera c("cam-fac-1", {2635, 2614, 2610});
    ASSERT_TRUE(c.Test(0).ok());
    EXPECT_TRUE(c.link->factoryTest.load());
    ASSERT_TRUE(waitUntil([&] { return c.FollowUps().size() >= 2; }, 10s));
    c.Settle();
    EXPECT_EQ(c.FollowUps(), (std::vector<std::string>{R"(2635 {"mode":1})", "2614 {}"}));

    // A second start while marked sends nothing.
    ASSERT_TRUE(c.Test(0).ok());
    c.Settle();
    EXPECT_EQ(c.FollowUps().size(), 2u);

    ASSERT_TRUE(c.Test(1).ok());
    ASSERT_TRUE(waitUntil([&] { return c.FollowUps().size() >= 4; }, 10s));
    c.Settle();
    EXPECT_FALSE(c.link->factoryTest.load());
    EXPECT_EQ(c.FollowUps(), (std::vector<std::string>{R"(2635 {"mode":1})", "2614 {}", R"(2635 {"mode":2})",
                                                       "2615 {}"}));
}

TEST(RavlinkFactoryTest, CamerasWithoutTheCommandsOnlyGetTheMark) {
    testsupport::LogCapture logs;
    {
        FactoryCamera c("cam-fac-2", {2610, 2611});
        ASSERT_TRUE(c.Test(0).ok());
        c.Settle();
        EXPECT_TRUE(c.link->factoryTest.load());
        EXPECT_TRUE(c.FollowUps().empty());
        ASSERT_TRUE(c.Test(3).ok());
        c.Settle();
        EXPECT_FALSE(c.link->factoryTest.load());
        EXPECT_TRUE(c.FollowUps().empty());
    }
    {
        // No list of commands at all, and a camera the LAN search does not know.
        FactoryCamera c("cam-fac-3", {});
        c.camera.dev.SkillCmds.clear();
        c.local.SetDevs({c.camera.dev});
        ASSERT_TRUE(c.Test(0).ok());
        EXPECT_TRUE(logs.Has("ExecIOTCMD, did: cam-fac-3, dv.Pbskill: is nil.", "warn"));
        c.local.SetDevs({});
        ASSERT_TRUE(c.Test(0).ok());
        EXPECT_TRUE(logs.Has("ExecIOTCMD, did: cam-fac-3, localDevs.GetDevByDid(fc.remoteDid): ", "warn"));
        c.Settle();
        EXPECT_FALSE(c.link->factoryTest.load());
        EXPECT_TRUE(c.FollowUps().empty());
    }
}

TEST(RavlinkFactoryTest, FollowUpFailuresAreWarnings) {
    testsupport::LogCapture logs;
    FactoryCamera c("cam-fac-4", {2635, 2614});
    c.Answer(2635, "{}", 7);
    c.Answer(2614, "{}", 8);
    ASSERT_TRUE(c.Test(0).ok());
    ASSERT_TRUE(logs.WaitFor("did: cam-fac-4, fc.AudioPlay(0), AudioPlay, Code: 8.", 10s, 1, "warn"));
    EXPECT_TRUE(logs.Has("did: cam-fac-4, fc.IRCutSet(0, 1), IRCutSet, Code: 7.", "warn"));
    c.link->Tasks().JoinAll();
}

// All fifteen display values, the three positions included.
constexpr const char* kFullOsd =
    R"({"chan_name_enable":1,"chan_name":"gate","name_axis":{"show_x":10,"show_y":20},"chan_name_fontsize":13,)"
    R"("datetime_enable":1,"datetime_axis":{"show_x":30,"show_y":40},"show_format":2,"hour_format":1,"show_week":1,)"
    R"("datetime_attr":3,"datetime_fontsize":14,"custom1_show":1,"show_custom1_str":"yard",)"
    R"("custom1_axis":{"show_x":50,"show_y":60},"custom1_fontsize":15})";

TEST(RavlinkOsd, AllFieldsSurviveBothWays) {
    CommandCamera c("cam-osd-1");
    const std::string req = Sprintf(R"({"channel":2,"osd":%s})", kFullOsd);
    ASSERT_TRUE(OsdSet(*c.link, req).ok());
    EXPECT_EQ(c.Requests(2687).back().json, req);

    c.Answer(2686, Sprintf(R"({"osd":%s})", kFullOsd));
    auto got = OsdGet(*c.link, 2);
    ASSERT_TRUE(got.ok()) << got.error().text();
    EXPECT_EQ(got.value(), Sprintf(R"({"osd":%s})", kFullOsd));
    EXPECT_EQ(c.Requests(2686).back().json, R"({"channel":2})");
}

TEST(RavlinkOsd, ZerosStayOutAndAnOriginIsSentEmpty) {
    CommandCamera c("cam-osd-2");
    c.Answer(2686, R"({"osd":{"chan_name_enable":0,"chan_name":"","show_week":1,"name_axis":{"show_x":0}}})");
    auto got = OsdGet(*c.link, 0);
    ASSERT_TRUE(got.ok()) << got.error().text();
    EXPECT_EQ(got.value(), R"({"osd":{"name_axis":{},"show_week":1}})");
    c.Answer(2686, "{}");
    got = OsdGet(*c.link, 0);
    ASSERT_TRUE(got.ok()) << got.error().text();
    EXPECT_EQ(got.value(), "{}");

    ASSERT_TRUE(OsdSet(*c.link, R"({"channel":1,"osd":{"name_axis":{"show_x":0,"show_y":0}}})").ok());
    const Bytes p = c.Requests(2687).back().frame.payload;
    OsdSet::Req sent;
    ASSERT_TRUE(sent.ParseFromArray(p.data(), static_cast<int>(p.size())));
    ASSERT_TRUE(sent.osd().has_name_axis());
    EXPECT_EQ(sent.osd().name_axis().ByteSizeLong(), 0u);
    EXPECT_EQ(c.Requests(2687).back().json, R"({"channel":1,"osd":{"name_axis":{}}})");

    const std::string bad = R"({"channel":"one"})";
    auto refused = OsdSet(*c.link, bad);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().text(), Sprintf("reqJSON: %s, 不是 OsdSet.Req 序列化后的值", bad));
    EXPECT_EQ(c.RequestCount(2687), 1u);
}

}  // namespace
}  // namespace pellwin::uauser::testing
