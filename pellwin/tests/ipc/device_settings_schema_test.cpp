// Settings, alarm, display, PTZ, time, Wi-Fi, storage and firmware
// commands: golden wire (also read by protoc --decode_raw), numbers that
// differ between neighbours, kept unknown fields, the shared schedule
// record, empty messages, the plain JSON the wrappers rely on and the log
// form.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <type_traits>

#include "AlarmGet.pb.h"
#include "AlarmSet.pb.h"
#include "ConfigGet.pb.h"
#include "FirmwareRate.pb.h"
#include "GetNetworkInfo.pb.h"
#include "HistoryPlanGet.pb.h"
#include "HistoryPlanSet.pb.h"
#include "MotionzoneGet.pb.h"
#include "NotifyGet.pb.h"
#include "NotifySet.pb.h"
#include "OsdGet.pb.h"
#include "OsdSet.pb.h"
#include "PirSet.pb.h"
#include "PspAdd.pb.h"
#include "PspList.pb.h"
#include "Reboot.pb.h"
#include "Reset.pb.h"
#include "StorageFormat.pb.h"
#include "StorageFormatRate.pb.h"
#include "StorageInfo.pb.h"
#include "TimeSet.pb.h"
#include "TimedcruiseGet.pb.h"
#include "TimedcruiseSet.pb.h"
#include "VolumeGet.pb.h"
#include "WifiAPGet.pb.h"
#include "WifiSet.pb.h"
#include "golden_wire.h"
#include "pbjson/decode.h"
#include "pbjson/encode.h"
#include "pbjson/text.h"

namespace pellwin::ipc {
namespace {

using testing::Decoded;
using testing::DecodeRaw;
using testing::Reencoded;
using testing::Wire;
using testsupport::HexOf;

std::string jsonOf(const google::protobuf::Message& m) { return pbjson::ToJson(m).value(); }

template <typename T>
T fromJson(const std::string& json) {
    T m;
    auto st = pbjson::FromJson(json, m);
    EXPECT_TRUE(st.ok()) << json << ": " << (st.ok() ? "" : st.error().text());
    return m;
}

TEST(DeviceSettingsWire, GoldenBytes) {
    testing::ExpectGolden({
        // The same alarm value stands under 2 in the request, 1 in the answer.
        {"AlarmSet.Req", Wire<AlarmSet::Req>([](auto& m) {
             m.set_channel(1);
             m.set_motion(1);
         }),
         "08 01 10 01", "1: 1\n2: 1\n"},
        {"AlarmGet.Resp", Wire<AlarmGet::Resp>([](auto& m) { m.set_motion(1); }), "08 01", "1: 1\n"},
        {"AlarmGet.Resp motion", Wire<AlarmGet::Resp>([](auto& m) { m.set_motion(4294967295u); }), "08 ff ff ff ff 0f",
         "1: 4294967295\n"},
        {"AlarmGet.Resp sound", Wire<AlarmGet::Resp>([](auto& m) { m.set_sound(-1); }),
         "10 ff ff ff ff ff ff ff ff ff 01", "2: 18446744073709551615\n"},
        {"PirSet.Req", Wire<PirSet::Req>([](auto& m) {
             m.set_channel(1);
             m.mutable_pir()->set_num(2);
             m.mutable_pir()->set_level(3);
         }),
         "08 01 12 04 08 02 10 03", "1: 1\n2 {\n  1: 2\n  2: 3\n}\n"},
        {"OsdInfo chan_name_fontsize", Wire<OsdGet::OsdInfo>([](auto& m) { m.set_chan_name_fontsize(20); }), "68 14",
         "13: 20\n"},
        {"OsdInfo datetime_fontsize", Wire<OsdGet::OsdInfo>([](auto& m) { m.set_datetime_fontsize(20); }), "70 14",
         "14: 20\n"},
        {"OsdInfo custom1_fontsize", Wire<OsdSet::OsdInfo>([](auto& m) { m.set_custom1_fontsize(20); }), "78 14",
         "15: 20\n"},
        // Rate and channel stand the other way round in the two reports.
        {"StorageFormatRate.Req", Wire<StorageFormatRate::Req>([](auto& m) {
             m.set_channel(1);
             m.set_rate(50);
         }),
         "08 32 10 01", "1: 50\n2: 1\n"},
        {"FirmwareRate.Req", Wire<FirmwareRate::Req>([](auto& m) {
             m.set_channel(1);
             m.set_rate(50);
         }),
         "08 01 10 32", "1: 1\n2: 50\n"},
        {"PspAdd.Req", Wire<PspAdd::Req>([](auto& m) {
             m.set_psp_name("1");
             m.set_is_def(true);
             m.set_psp_id(-1);
         }),
         "12 01 31 18 01 28 ff ff ff ff ff ff ff ff ff 01", "2: \"1\"\n3: 1\n5: 18446744073709551615\n"},
        {"PspAdd.Req id 0", Wire<PspAdd::Req>([](auto& m) {
             m.set_channel(2);
             m.set_psp_id(0);
         }),
         "08 02", "1: 2\n"},
    });
}

TEST(DeviceSettingsWire, AFullOsdInfoGoesInNumberOrderAndAnOriginItemStaysPresent) {
    OsdSet::OsdInfo osd;
    osd.set_chan_name_enable(1);
    osd.set_chan_name("a");
    osd.mutable_name_axis()->set_show_x(1);
    osd.set_chan_name_fontsize(13);
    osd.set_datetime_enable(1);
    osd.mutable_datetime_axis()->set_show_y(2);
    osd.set_show_format(6);
    osd.set_hour_format(7);
    osd.set_show_week(8);
    osd.set_datetime_attr(9);
    osd.set_datetime_fontsize(14);
    osd.set_custom1_show(10);
    osd.set_show_custom1_str("b");
    osd.mutable_custom1_axis()->set_show_x(3);
    osd.set_custom1_fontsize(15);
    const std::string raw = DecodeRaw(osd.SerializeAsString());
    std::vector<int> numbers;
    for (size_t at = 0; at < raw.size();) {
        size_t end = raw.find('\n', at);
        if (raw[at] != ' ' && raw[at] != '}') numbers.push_back(std::stoi(raw.substr(at)));
        at = end + 1;
    }
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15})) << raw;

    // (0, 0) is an empty position, written and kept.
    OsdGet::OsdInfo origin;
    origin.mutable_name_axis();
    EXPECT_EQ(HexOf(origin.SerializeAsString()), "1a 00");
    EXPECT_EQ(DecodeRaw(origin.SerializeAsString()), "3: \"\"\n");
    auto back = Decoded<OsdGet::OsdInfo>("1a 00");
    EXPECT_TRUE(back.has_name_axis());
    EXPECT_FALSE(back.has_datetime_axis());
    EXPECT_EQ(HexOf(back.SerializeAsString()), "1a 00");
    OsdGet::Resp resp;
    *resp.mutable_osd() = origin;
    EXPECT_EQ(jsonOf(resp), R"({"osd":{"name_axis":{}}})");
    EXPECT_TRUE(fromJson<OsdGet::Resp>(jsonOf(resp)).osd().has_name_axis());
}

TEST(DeviceSettingsWire, UnknownFieldsAreKeptAndReadByNoField) {
    struct Row {
        const char* name;
        std::function<std::string(const std::string&)> roundTrip;
        std::function<void(const std::string&)> check;
        const char* in;
        const char* out;
    };
    const std::vector<Row> rows = {
        {"VolumeGet.Resp, volume under field 1", Reencoded<VolumeGet::Resp>,
         [](const std::string& h) {
             auto m = Decoded<VolumeGet::Resp>(h);
             EXPECT_EQ(m.volume(), 0u);
             EXPECT_FALSE(m.GetReflection()->GetUnknownFields(m).empty());
         },
         "08 07", "08 07"},
        {"VolumeGet.Resp, volume under field 2", Reencoded<VolumeGet::Resp>,
         [](const std::string& h) { EXPECT_EQ(Decoded<VolumeGet::Resp>(h).volume(), 7u); }, "10 07", "10 07"},
        {"GetNetworkInfo.Resp, field 1", Reencoded<GetNetworkInfo::Resp>,
         [](const std::string& h) {
             auto m = Decoded<GetNetworkInfo::Resp>(h);
             EXPECT_EQ(m.ssid(), "s");
             EXPECT_EQ(m.qos(), 0);
         },
         "12 01 73 0a 01 78", "12 01 73 0a 01 78"},
        // Known fields first, then the kept ones.
        {"GetNetworkInfo.Resp, field 1 first", Reencoded<GetNetworkInfo::Resp>,
         [](const std::string& h) { EXPECT_EQ(Decoded<GetNetworkInfo::Resp>(h).ssid(), "s"); }, "0a 01 78 12 01 73",
         "12 01 73 0a 01 78"},
        {"WifiSet.Req, field 4", Reencoded<WifiSet::Req>,
         [](const std::string& h) {
             auto m = Decoded<WifiSet::Req>(h);
             EXPECT_EQ(m.pwd(), "p");
             EXPECT_EQ(m.country_code(), "");
         },
         "1a 01 70 22 01 78", "1a 01 70 22 01 78"},
        {"WifiSet.Req, field 5", Reencoded<WifiSet::Req>,
         [](const std::string& h) { EXPECT_EQ(Decoded<WifiSet::Req>(h).country_code(), "CN"); }, "2a 02 43 4e",
         "2a 02 43 4e"},
        {"HistoryPlanGet.Resp, field 3", Reencoded<HistoryPlanGet::Resp>,
         [](const std::string& h) {
             auto m = Decoded<HistoryPlanGet::Resp>(h);
             EXPECT_EQ(m.record_type(), 2);
             EXPECT_EQ(m.enable(), 1);
             EXPECT_EQ(m.tt_size(), 0);
         },
         "08 02 18 09 20 01", "08 02 20 01 18 09"},
        {"TimedcruiseGet.Resp, field 1", Reencoded<TimedcruiseGet::Resp>,
         [](const std::string& h) { EXPECT_EQ(Decoded<TimedcruiseGet::Resp>(h).states(), 3); }, "08 01 10 03",
         "10 03 08 01"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.check(row.in);
        EXPECT_EQ(row.roundTrip(row.in), row.out);
    }
    // A WifiSet request the agent builds has no field 5.
    WifiSet::Req set;
    set.set_channel(0);
    set.set_ssid("home");
    set.set_pwd("secret1");
    EXPECT_EQ(DecodeRaw(set.SerializeAsString()).find("5:"), std::string::npos);
}

TEST(DeviceSettingsWire, SixtyFourBitFiguresPassUnchanged) {
    const int64_t big = (int64_t{1} << 40) + 3;
    GetNetworkInfo::Resp net;
    net.set_qos(big);
    StorageInfo::Resp card;
    card.set_total_size(big);
    card.set_use_size(std::numeric_limits<int64_t>::max());
    EXPECT_EQ(Decoded<GetNetworkInfo::Resp>(HexOf(net.SerializeAsString())).qos(), big);
    auto cardBack = Decoded<StorageInfo::Resp>(HexOf(card.SerializeAsString()));
    EXPECT_EQ(cardBack.total_size(), big);
    EXPECT_EQ(cardBack.use_size(), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(jsonOf(net), R"({"qos":1099511627779})");
    EXPECT_EQ(jsonOf(card), R"({"total_size":1099511627779,"use_size":9223372036854775807})");
    EXPECT_EQ(fromJson<StorageInfo::Resp>(jsonOf(card)).SerializeAsString(), card.SerializeAsString());
    EXPECT_EQ(fromJson<GetNetworkInfo::Resp>(R"({"qos":-5000000000})").qos(), -5000000000);
}

// The seven places of the shared schedule: each holds the bare record
// under its own field number.
TEST(DeviceSettingsCommonSchedule, EachScheduleFieldIsTheBareRecordUnderItsNumber) {
    common::Timetask tt;
    tt.add_days(1);
    tt.add_week_day(2);
    tt.add_week_day(3);
    auto* span = tt.add_time();
    span->set_start_sec(60);
    span->set_end_sec(120);
    tt.set_enable(1);
    tt.add_month_day(31);
    const std::string bare = tt.SerializeAsString();
    static_assert(std::is_same_v<decltype(HistoryPlanSet::Req().tt(0)), const common::Timetask&>);
    static_assert(std::is_same_v<decltype(ConfigGet::NotifyInfo().tt()), const common::Timetask&>);
    static_assert(std::is_same_v<decltype(TimedcruiseGet::Resp().tt()), const common::Timetask&>);
    struct Row {
        const char* name;
        int number;
        std::string bytes;
    };
    const Row rows[] = {
        {"HistoryPlanSet.Req", 3, Wire<HistoryPlanSet::Req>([&](auto& m) { *m.add_tt() = tt; })},
        {"HistoryPlanGet.Resp", 2, Wire<HistoryPlanGet::Resp>([&](auto& m) { *m.add_tt() = tt; })},
        {"ConfigGet.NotifyInfo", 2, Wire<ConfigGet::NotifyInfo>([&](auto& m) { *m.mutable_tt() = tt; })},
        {"NotifySet.Req", 3, Wire<NotifySet::Req>([&](auto& m) { *m.mutable_tt() = tt; })},
        {"NotifyGet.Resp", 2, Wire<NotifyGet::Resp>([&](auto& m) { *m.mutable_tt() = tt; })},
        {"TimedcruiseSet.Req", 6, Wire<TimedcruiseSet::Req>([&](auto& m) { *m.mutable_tt() = tt; })},
        {"TimedcruiseGet.Resp", 6, Wire<TimedcruiseGet::Resp>([&](auto& m) { *m.mutable_tt() = tt; })},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string want;
        want.push_back(static_cast<char>(row.number << 3 | 2));
        want.push_back(static_cast<char>(bare.size()));
        want += bare;
        EXPECT_EQ(HexOf(row.bytes), HexOf(want));
    }
    // Several plan entries keep their order, one field each.
    HistoryPlanSet::Req plan;
    plan.add_tt()->set_enable(1);
    plan.add_tt()->set_enable(2);
    EXPECT_EQ(HexOf(plan.SerializeAsString()), "1a 02 20 01 1a 02 20 02");
    auto planBack = Decoded<HistoryPlanSet::Req>("1a 02 20 01 1a 02 20 02");
    ASSERT_EQ(planBack.tt_size(), 2);
    EXPECT_EQ(planBack.tt(1).enable(), 2);
}

TEST(DeviceSettingsCommonSchedule, AbsentEntriesStayAbsent) {
    // A summary without Wi-Fi or notification entries.
    auto config = Decoded<ConfigGet::Resp>("10 01 40 05");
    EXPECT_FALSE(config.has_wifi());
    EXPECT_FALSE(config.has_notify());
    EXPECT_EQ(config.wifi().ssid(), "");
    EXPECT_EQ(config.wifi().qos(), 0);
    EXPECT_EQ(config.notify().level(), 0);
    EXPECT_FALSE(config.notify().has_tt());
    EXPECT_EQ(config.volume(), 5u);
    EXPECT_EQ(jsonOf(config), R"({"flip":1,"volume":5})");
    // A notification entry without a schedule, and with an empty one.
    auto noSchedule = Decoded<ConfigGet::Resp>("32 02 08 01");
    ASSERT_TRUE(noSchedule.has_notify());
    EXPECT_FALSE(noSchedule.notify().has_tt());
    EXPECT_EQ(jsonOf(noSchedule), R"({"notify":{"states":1}})");
    EXPECT_TRUE(Decoded<ConfigGet::Resp>("32 02 12 00").notify().has_tt());
    EXPECT_FALSE(Decoded<NotifySet::Req>("08 01 10 02 20 03").has_tt());
    EXPECT_TRUE(Decoded<NotifySet::Req>("1a 00").has_tt());
    EXPECT_FALSE(fromJson<NotifySet::Req>(R"({"channel":1,"states":2})").has_tt());
    EXPECT_FALSE(fromJson<NotifyGet::Resp>(R"({"level":2})").has_tt());
}

TEST(DeviceSettingsWire, EmptyAnswersAndReportsAreZeroBytes) {
    EXPECT_EQ(TimeSet::Resp().ByteSizeLong(), 0u);
    EXPECT_EQ(Reboot::Resp().ByteSizeLong(), 0u);
    EXPECT_EQ(Reset::Resp().ByteSizeLong(), 0u);
    PspList::Resp noPresets;
    EXPECT_EQ(noPresets.ByteSizeLong(), 0u);
    EXPECT_EQ(jsonOf(noPresets), "{}");
    TimedcruiseGet::Resp cruise;
    cruise.set_states(0);
    cruise.set_mode(0);
    cruise.set_interval(0);
    EXPECT_EQ(cruise.ByteSizeLong(), 0u);
    EXPECT_FALSE(Decoded<TimedcruiseGet::Resp>("").has_tt());
    WifiAPGet::Resp noAps;
    noAps.set_support(0);
    EXPECT_EQ(noAps.ByteSizeLong(), 0u);
    auto apsBack = Decoded<WifiAPGet::Resp>("");
    EXPECT_EQ(apsBack.support(), 0);
    EXPECT_EQ(apsBack.wifis_size(), 0);
    StorageFormat::Resp formatted;
    formatted.set_code(0);
    EXPECT_EQ(formatted.ByteSizeLong(), 0u);
    EXPECT_EQ(Decoded<StorageFormat::Resp>("").code(), 0);
    StorageFormatRate::Req storageStart;
    storageStart.set_rate(0);
    storageStart.set_channel(0);
    EXPECT_EQ(storageStart.ByteSizeLong(), 0u);
    FirmwareRate::Req firmwareStart;
    EXPECT_EQ(firmwareStart.ByteSizeLong(), 0u);
    auto zone = Decoded<MotionzoneGet::Resp>("");
    EXPECT_TRUE(zone.mz().empty());
    EXPECT_EQ(zone.points_size(), 0);
    EXPECT_EQ(jsonOf(zone), "{}");
    // Empty answers still keep what a camera adds.
    EXPECT_EQ(Reencoded<Reboot::Resp>("08 01"), "08 01");
    EXPECT_EQ(Reencoded<TimeSet::Resp>("78 05"), "78 05");
}

TEST(DeviceSettingsJson, ThePlainFormTheWrappersRelyOn) {
    // The summary's keys are the field names.
    const std::string config =
        R"({"wifi":{"support":1,"ssid":"home","qos":80},"flip":1,"led_mode":2,"ircut_mode":3,"secret_mode":4,)"
        R"("notify":{"states":1,"tt":{"week_day":[1,7],"time":[{"start_sec":0,"end_sec":86399}]},"level":2},)"
        R"("power_freq":50,"volume":8,"duration":30})";
    auto c = fromJson<ConfigGet::Resp>(config);
    EXPECT_EQ(c.led_mode(), 2);
    EXPECT_EQ(c.ircut_mode(), 3);
    EXPECT_EQ(c.secret_mode(), 4);
    EXPECT_EQ(c.power_freq(), 50u);
    ASSERT_EQ(c.notify().tt().time_size(), 1);
    EXPECT_EQ(c.notify().tt().time(0).end_sec(), 86399);
    // start_sec 0 is left out when written again.
    EXPECT_EQ(jsonOf(c), R"({"wifi":{"support":1,"ssid":"home","qos":80},"flip":1,"led_mode":2,"ircut_mode":3,)"
                         R"("secret_mode":4,"notify":{"states":1,"tt":{"week_day":[1,7],"time":[{"end_sec":86399}]},)"
                         R"("level":2},"power_freq":50,"volume":8,"duration":30})");
    // Not the camel-case names, keys in any case.
    auto camel = fromJson<ConfigGet::Resp>(R"({"ledMode":2,"powerFreq":50,"SECRET_MODE":4})");
    EXPECT_EQ(camel.led_mode(), 0);
    EXPECT_EQ(camel.power_freq(), 0u);
    EXPECT_EQ(camel.secret_mode(), 4);

    // Only "week_day" is read inside a cruise schedule.
    auto cruise = fromJson<TimedcruiseSet::Req>(R"({"channel":1,"tt":{"weekDay":[1,2],"enable":1}})");
    ASSERT_TRUE(cruise.has_tt());
    EXPECT_EQ(cruise.tt().week_day_size(), 0);
    EXPECT_EQ(cruise.tt().enable(), 1);
    cruise = fromJson<TimedcruiseSet::Req>(R"({"tt":{"weekDay":[1],"week_day":[5]},"interval":30})");
    ASSERT_EQ(cruise.tt().week_day_size(), 1);
    EXPECT_EQ(cruise.tt().week_day(0), 5);
    EXPECT_EQ(jsonOf(cruise), R"({"tt":{"week_day":[5]},"interval":30})");

    // Switches at 0 are left out and come back as 0.
    OsdSet::Req osd;
    osd.set_channel(1);
    osd.mutable_osd()->set_chan_name("door");
    osd.mutable_osd()->mutable_name_axis()->set_show_x(10);
    osd.mutable_osd()->set_datetime_fontsize(20);
    osd.mutable_osd()->mutable_custom1_axis();
    const std::string osdJson = jsonOf(osd);
    EXPECT_EQ(osdJson,
              R"({"channel":1,"osd":{"chan_name":"door","name_axis":{"show_x":10},"datetime_fontsize":20,)"
              R"("custom1_axis":{}}})");
    EXPECT_EQ(fromJson<OsdSet::Req>(osdJson).SerializeAsString(), osd.SerializeAsString());
    EXPECT_EQ(jsonOf(OsdGet::Resp()), "{}");

    GetNetworkInfo::Resp net;
    net.set_ssid("");
    net.set_qos(0);
    EXPECT_EQ(jsonOf(net), "{}");
    net.set_ipaddr("192.0.2.7");
    net.set_mac("00:11:22:33:44:55");
    EXPECT_EQ(jsonOf(net), R"({"ipaddr":"192.0.2.7","mac":"00:11:22:33:44:55"})");

    // The unsigned alarm value reaches JSON as itself.
    AlarmGet::Resp alarm;
    alarm.set_motion(4294967295u);
    alarm.set_sound(-1);
    EXPECT_EQ(jsonOf(alarm), R"({"motion":4294967295,"sound":-1})");
    EXPECT_EQ(fromJson<AlarmGet::Resp>(jsonOf(alarm)).motion(), 4294967295u);

    PspList::Resp presets;
    auto* p = presets.add_psps();
    p->set_psp_id(3);
    p->set_psp_name("1");
    p->set_is_def(true);
    presets.add_psps()->set_psp_name("2");
    EXPECT_EQ(jsonOf(presets), R"({"psps":[{"psp_id":3,"psp_name":"1","is_def":true},{"psp_name":"2"}]})");
    MotionzoneGet::Resp zone;
    zone.set_mz(std::string("\x01\x02", 2));
    zone.add_points()->set_rightdown_x(5);
    zone.add_points();
    EXPECT_EQ(jsonOf(zone), R"({"mz":"AQI=","points":[{"rightdown_x":5},{}]})");
}

TEST(DeviceSettingsLogForm, TheWifiPasswordIsRedactedInLogsOnly) {
    WifiSet::Req req;
    req.set_channel(1);
    req.set_ssid("home");
    req.set_pwd("hunter22");
    const std::string log = pbjson::ToLogJson(req).value();
    const std::string text = pbjson::String(req);
    EXPECT_EQ(log, R"({"channel":1,"ssid":"home","pwd":"[redacted]"})");
    EXPECT_EQ(text.find("hunter22"), std::string::npos) << text;
    EXPECT_NE(text.find("[redacted]"), std::string::npos) << text;
    EXPECT_NE(text.find("home"), std::string::npos) << text;
    // The client's JSON and the wire keep it.
    EXPECT_EQ(jsonOf(req), R"({"channel":1,"ssid":"home","pwd":"hunter22"})");
    EXPECT_NE(req.SerializeAsString().find("hunter22"), std::string::npos);
}

}  // namespace
}  // namespace pellwin::ipc
