// Camera settings over the HTTP routes: alarms, event recording, motion
// zones, notices, PIR, the whole configuration, picture and device settings,
// OSD, the clock and privacy mode. Values pass unchanged; the camera keeps
// what each channel was set to, so a set followed by a get shows what
// reached it; refusals answer 49, low power 2.
#include "camera_endpoints.h"

namespace pellwin::httpc_test {
namespace {

constexpr uint64_t kAlarmGet = 2662, kAlarmSet = 2661, kEventGet = 2680, kEventSet = 2681, kZoneGet = 2642,
                   kZoneSet = 2641, kNotifyGet = 2640, kNotifySet = 2639, kPirGet = 2666, kPirSet = 2665,
                   kConfigGet = 2630, kFlipGet = 2649, kFlipSet = 2613, kIrcutGet = 2636, kIrcutSet = 2635,
                   kLedGet = 2634, kLedSet = 2633, kOsdGet = 2686, kOsdSet = 2687, kFreqGet = 2659, kFreqSet = 2658,
                   kVolumeGet = 2660, kVolumeSet = 2657, kTimeGet = 2632, kTimeSet = 2631, kSecretGet = 2638,
                   kSecretSet = 2637, kExecIot = 2780;

class CameraSettings : public CameraEndpoints {};

TEST_F(CameraSettings, ReadsCopyEveryKeyAndWritesAnswerEmpty) {
    const std::vector<CommandCase> rows = {
        {"ConnAlarmGet", R"("channel":1)", kAlarmGet, R"({"motion":4294967295,"sound":-2})", R"({"channel":1})",
         R"({"motion":4294967295,"sound":-2,"smoke":0,"shadow":0})"},
        {"ConnAlarmSet", R"("channel":1,"motion":1,"sound":2,"smoke":3,"shadow":4)", kAlarmSet, "{}",
         R"({"channel":1,"motion":1,"sound":2,"smoke":3,"shadow":4})", "{}"},
        {"ConnEventRecordGet", "", kEventGet, "{}", "{}", R"({"duration":0})"},
        {"ConnEventRecordSet", R"("duration":45)", kEventSet, "{}", R"({"duration":45})", "{}"},
        {"ConnMotionzoneGet", "", kZoneGet,
         R"({"mz":"AP8=","points":[{"leftup_x":9,"leftup_y":8,"rightdown_x":7,"rightdown_y":6},{"leftup_x":1}]})", "{}",
         R"({"mz":"AP8=","points":[{"leftup_x":9,"leftup_y":8,"rightdown_x":7,"rightdown_y":6},)"
         R"({"leftup_x":1,"leftup_y":0,"rightdown_x":0,"rightdown_y":0}]})"},
        {"ConnMotionzoneGet", "", kZoneGet, "{}", "{}", R"({"mz":null,"points":null})"},
        {"ConnMotionzoneSet", R"("mz":"AP8=","points":[{"leftup_x":5},{"rightdown_y":2}])", kZoneSet, "{}",
         R"({"mz":"AP8=","points":[{"leftup_x":5},{"rightdown_y":2}]})", "{}"},
        // A time task keeps only what is set: {} for nothing, null for none.
        {"ConnNotifyGet", "", kNotifyGet, R"({"states":1,"tt":{"enable":0},"level":2})", "{}",
         R"({"states":1,"tt":{},"level":2})"},
        {"ConnNotifyGet", "", kNotifyGet, "{}", "{}", R"({"states":0,"tt":null,"level":0})"},
        {"ConnNotifySet", R"("states":1,"tt":{"week_day":[2],"enable":1},"level":3)", kNotifySet, "{}",
         R"({"states":1,"tt":{"week_day":[2],"enable":1},"level":3})", "{}"},
        {"ConnPirGet", "", kPirGet, R"({"pirs":[{"num":2,"level":1},{"num":1,"level":3}]})", "{}",
         R"({"pirs":[{"num":2,"level":1},{"num":1,"level":3}]})"},
        {"ConnPirGet", "", kPirGet, "{}", "{}", R"({"pirs":null})"},
        {"ConnPirSet", R"("pir":{"num":1,"level":4})", kPirSet, "{}", R"({"pir":{"num":1,"level":4}})", "{}"},
        {"ConnConfigGet", "", kConfigGet,
         R"({"wifi":{"support":1,"ssid":"home","qos":70},"flip":1,"led_mode":2,"ircut_mode":3,"secret_mode":4,)"
         R"("notify":{"states":1,"level":3},"power_freq":50,"volume":80,"duration":30})",
         "{}",
         R"({"wifi":{"support":1,"ssid":"home","qos":70},"flip":1,"led_mode":2,"ircut_mode":3,"secret_mode":4,)"
         R"("notify":{"states":1,"tt":null,"level":3},"power_freq":50,"volume":80,"duration":30})"},
        {"ConnConfigGet", "", kConfigGet, R"({"flip":1})", "{}",
         R"({"wifi":null,"flip":1,"led_mode":0,"ircut_mode":0,"secret_mode":0,"notify":null,"power_freq":0,)"
         R"("volume":0,"duration":0})"},
        {"ConnFlipGet", "", kFlipGet, "{}", "{}", R"({"flip":0})"},
        {"ConnFlipSet", R"("flip":4)", kFlipSet, "{}", R"({"flip":4})", "{}"},
        {"ConnIRCutGet", "", kIrcutGet, R"({"mode":2})", "{}", R"({"mode":2})"},
        {"ConnIRCutSet", R"("mode":1)", kIrcutSet, "{}", R"({"mode":1})", "{}"},
        {"ConnLedGet", "", kLedGet, "{}", "{}", R"({"mode":0})"},
        {"ConnLedSet", R"("mode":2)", kLedSet, "{}", R"({"mode":2})", "{}"},
        {"ConnPowerFreqGet", "", kFreqGet, R"({"power_freq":60})", "{}", R"({"power_freq":60})"},
        {"ConnPowerFreqSet", R"("power_freq":50)", kFreqSet, "{}", R"({"power_freq":50})", "{}"},
        {"ConnVolumeGet", "", kVolumeGet, "{}", "{}", R"({"volume":0})"},
        {"ConnVolumeSet", R"("volume":0)", kVolumeSet, "{}", "{}", "{}"},
        {"ConnSecretGet", "", kSecretGet, R"({"secret":1})", "{}", R"({"secret":1})"},
        {"ConnSecretSet", R"("secret":-5)", kSecretSet, "{}", R"({"secret":-5})", "{}"},
        // Daylight saving is 1 or 0, no other value.
        {"ConnTimeGet", "", kTimeGet, R"({"now_time":1766880000,"dst":2,"offset":-480})", "{}",
         R"({"now_time":1766880000,"time_zone":"","dst":1,"offset":-480})"},
        {"ConnTimeSet", R"("now_time":1766880000,"time_zone":"Asia/Shanghai","dst":1,"offset":480)", kTimeSet, "{}",
         R"({"now_time":1766880000,"time_zone":"Asia/Shanghai","dst":1,"offset":480})", "{}"},
        {"ConnTimeSet", R"("dst":2)", kTimeSet, "{}", "{}", "{}"},
        {"ConnTimeSet", R"("dst":-1)", kTimeSet, "{}", "{}", "{}"},
        {"ConnOsdGet", "", kOsdGet, "{}", "{}", R"({"osd":null})"},
        {"ConnOsdSet", "", kOsdSet, "{}", "{}", "{}"},
    };
    runCases(open("cs-rows"), rows);
}

TEST_F(CameraSettings, WhatIsSetIsWhatTheCameraShowsPerChannel) {
    const struct {
        const char* set;
        const char* get;
        uint64_t setId, getId;
        const char* values;
        const char* shown;  // the get's body for the channel set
    } pairs[] = {
        {"ConnAlarmSet", "ConnAlarmGet", kAlarmSet, kAlarmGet, R"("motion":4294967295,"sound":-1,"smoke":2,"shadow":3)",
         R"({"motion":4294967295,"sound":-1,"smoke":2,"shadow":3})"},
        {"ConnEventRecordSet", "ConnEventRecordGet", kEventSet, kEventGet, R"("duration":120)", R"({"duration":120})"},
        {"ConnMotionzoneSet", "ConnMotionzoneGet", kZoneSet, kZoneGet,
         R"("mz":"AQID","points":[{"leftup_x":3,"rightdown_y":4},{"leftup_y":1}])",
         R"({"mz":"AQID","points":[{"leftup_x":3,"leftup_y":0,"rightdown_x":0,"rightdown_y":4},)"
         R"({"leftup_x":0,"leftup_y":1,"rightdown_x":0,"rightdown_y":0}]})"},
        {"ConnNotifySet", "ConnNotifyGet", kNotifySet, kNotifyGet,
         R"("states":1,"tt":{"time":[{"start_sec":0,"end_sec":600}],"enable":1},"level":2)",
         R"({"states":1,"tt":{"time":[{"end_sec":600}],"enable":1},"level":2})"},
        {"ConnFlipSet", "ConnFlipGet", kFlipSet, kFlipGet, R"("flip":3)", R"({"flip":3})"},
        {"ConnIRCutSet", "ConnIRCutGet", kIrcutSet, kIrcutGet, R"("mode":2)", R"({"mode":2})"},
        {"ConnLedSet", "ConnLedGet", kLedSet, kLedGet, R"("mode":1)", R"({"mode":1})"},
        {"ConnPowerFreqSet", "ConnPowerFreqGet", kFreqSet, kFreqGet, R"("power_freq":60)", R"({"power_freq":60})"},
        {"ConnVolumeSet", "ConnVolumeGet", kVolumeSet, kVolumeGet, R"("volume":4294967295)",
         R"({"volume":4294967295})"},
        {"ConnSecretSet", "ConnSecretGet", kSecretSet, kSecretGet, R"("secret":-5)", R"({"secret":-5})"},
        {"ConnTimeSet", "ConnTimeGet", kTimeSet, kTimeGet,
         R"("now_time":1766880000,"time_zone":"Europe/Berlin","dst":1,"offset":60)",
         R"({"now_time":1766880000,"time_zone":"Europe/Berlin","dst":1,"offset":60})"},
        // The whole display record, font sizes and an origin position
        // included; the axis left out stays null.
        {"ConnOsdSet", "ConnOsdGet", kOsdSet, kOsdGet,
         R"("osd":{"chan_name_enable":1,"chan_name":"gate","name_axis":{"show_x":0,"show_y":0},"chan_name_fontsize":13,)"
         R"("datetime_enable":1,"datetime_axis":{"show_x":50,"show_y":60},"show_format":6,"hour_format":7,"show_week":8,)"
         R"("datetime_attr":9,"datetime_fontsize":14,"custom1_show":10,"show_custom1_str":"north","custom1_fontsize":15})",
         R"({"osd":{"chan_name_enable":1,"chan_name":"gate","name_axis":{"show_x":0,"show_y":0},"chan_name_fontsize":13,)"
         R"("datetime_enable":1,"datetime_axis":{"show_x":50,"show_y":60},"show_format":6,"hour_format":7,"show_week":8,)"
         R"("datetime_attr":9,"datetime_fontsize":14,"custom1_show":10,"show_custom1_str":"north","custom1_axis":null,)"
         R"("custom1_fontsize":15}})"},
    };
    auto o = open("cs-kept");
    for (const auto& p : pairs) o.cam->KeepSettings(p.setId, p.getId);
    Client c(agent());
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.set);
        const Envelope set = c.Command(p.set, body(o, Sprintf(R"("channel":2,%s)", p.values)));
        ASSERT_EQ(set.result, 0u) << set.errorMsg;
        EXPECT_EQ(set.body, "{}");
        const Envelope got = c.Command(p.get, body(o, R"("channel":2)"));
        ASSERT_EQ(got.result, 0u) << got.errorMsg;
        EXPECT_EQ(got.body, p.shown);
        // Another channel was never set.
        answer(o, p.getId, "{}");
        const Envelope other = c.Command(p.get, body(o, R"("channel":3)"));
        EXPECT_EQ(other.result, 0u) << other.errorMsg;
        EXPECT_NE(other.body, p.shown);
    }
}

TEST_F(CameraSettings, OutOfRangeValuesAreRefusedAndSendNothing) {
    expectRefused(open("cs-ranges"), {
        {"ConnAlarmSet", R"("motion":-1)", 32, nullptr},
        {"ConnAlarmSet", R"("motion":4294967296)", 32, nullptr},
        {"ConnAlarmSet", R"("sound":2147483648)", 32, nullptr},
        {"ConnEventRecordSet", R"("duration":-1)", 32, nullptr},
        {"ConnPowerFreqSet", R"("power_freq":4294967296)", 32, nullptr},
        {"ConnVolumeSet", R"("volume":-1)", 32, nullptr},
        {"ConnMotionzoneSet", R"("mz":"not base64")", 32, nullptr},
        {"ConnFlipSet", R"("channel":1,"flip":5)", 49, "conn.FlipSet(1, 5), 不正确的flip参数"},
        {"ConnFlipSet", R"("channel":1,"flip":-1)", 49, "conn.FlipSet(1, -1), 不正确的flip参数"},
        {"ConnMotionzoneSet", R"("points":[{"leftup_x":1},null])", 102, "req.Points[1] 不能为空"},
        {"ConnPirSet", "", 102, "req.Pir 不能为空"},
        {"ConnPirSet", R"("pir":null)", 102, "req.Pir 不能为空"},
    });
}

TEST_F(CameraSettings, RefusalsAndSilenceAnswer49) {
    auto o = open("cs-refused");
    expectCameraRefusals(o, 3, {
        {"ConnAlarmSet", R"("motion":1,"sound":2,"smoke":3,"shadow":4)", kAlarmSet,
         "conn.AlarmSet(0, &{1 2 3 4}), AlarmSet, Code: 3"},
        {"ConnPowerFreqSet", R"("power_freq":50)", kFreqSet, "conn.PowerFreqSet(0), PowerFreqSet, Code: 3"},
        {"ConnMotionzoneGet", "", kZoneGet, "MotionzoneGet, Code: 3"},
        {"ConnMotionzoneSet", "", kZoneSet, "MotionzoneSet, Code: 3"},
        {"ConnNotifyGet", "", kNotifyGet, "NotifyGet, Code: 3"},
        {"ConnNotifySet", "", kNotifySet, "NotifySet, Code: 3"},
        {"ConnPirGet", "", kPirGet, "PirGet, Code: 3"},
        {"ConnPirSet", R"("pir":{"num":1})", kPirSet, "PirSet, Code: 3"},
        {"ConnConfigGet", "", kConfigGet, "ConfigGet, Code: 3"},
    });
    expectSilentCall(o, kConfigGet, "ConnConfigGet", "", "ConfigGet.QECall(), ");
}

TEST_F(CameraSettings, LowPowerTravelsAsDataPointsAndFailsWith2) {
    auto o = open("cs-power");
    Client c(agent());
    const struct {
        const char* answer;
        const char* state;
    } reads[] = {
        {R"({"iot_cmds":{"cmds":[{"cid":592,"pint":[1]}]}})", R"({"state":1})"},
        {R"({"iot_cmds":{"cmds":[{"cid":592,"pint":[1]},{"cid":592,"pint":[1]}]}})", R"({"state":0})"},
        {R"({"iot_cmds":{}})", R"({"state":0})"},
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(r.answer);
        answer(o, kExecIot, r.answer);
        const Envelope e = c.Command("ConnLowPowerGet", body(o, R"("channel":3)"));
        ASSERT_EQ(e.result, 0u) << e.errorMsg;
        EXPECT_EQ(e.body, r.state);
        // The data point goes with the agent's time stamp.
        const std::string sent = requests(o, kExecIot).back().json;
        EXPECT_EQ(sent.rfind(R"({"iot_cmds":{"cmds":[{"cid":592,"pint":[3]}],"timestamp":)", 0), 0u) << sent;
    }
    answer(o, kExecIot, R"({"iot_cmds":{"cmds":[{"cid":591}]}})");
    const Envelope set = c.Command("ConnLowPowerSet", body(o, R"("channel":2,"state":1)"));
    ASSERT_EQ(set.result, 0u) << set.errorMsg;
    const std::string sent = requests(o, kExecIot).back().json;
    EXPECT_EQ(sent.rfind(R"({"iot_cmds":{"cmds":[{"cid":591,"pint":[2,1]}],"timestamp":)", 0), 0u) << sent;

    answer(o, kExecIot, "{}", 6);
    const Envelope getFailed = c.Command("ConnLowPowerGet", body(o, R"("channel":3)"));
    EXPECT_EQ(getFailed.result, 2u);
    EXPECT_EQ(getFailed.errorMsg.rfind("did: cs-power, channel: 3, ", 0), 0u) << getFailed.errorMsg;
    const Envelope setFailed = c.Command("ConnLowPowerSet", body(o, R"("channel":2,"state":1)"));
    EXPECT_EQ(setFailed.result, 2u) << "a failed set is never a success";
    EXPECT_FALSE(setFailed.errorMsg.empty());
}

}  // namespace
}  // namespace pellwin::httpc_test
