// The API units' JSON form (golden rows), reading it back, their wire form
// and their log forms.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>

#include "IotEventPut.pb.h"
#include "pbjson/decode.h"
#include "pbjson/encode.h"
#include "pbjson/text.h"
#include "json_golden.h"
#include "support/decode_raw.h"
#include "ravlink/useragent/api_unit_headers.h"

namespace pellwin::useragent {
namespace {

using google::protobuf::Message;

class ApiJsonGolden : public ::testing::TestWithParam<JsonRow> {};

TEST_P(ApiJsonGolden, WritesAndReadsBack) { CheckJsonGolden(GetParam()); }

const JsonRow kRows[] = {
    {"AVQueueClearReqZero", build<AVQueueClear::Req>(), R"({"session_id":""})"},
    {"EmptyRespIsEmptyObject", build<AVQueueClear::Resp>(), R"({})"},
    {"AddDevicesWithoutDidsIsNull", build<AddDevices::Req>([](auto& r) { r.set_session_id("s"); }),
     R"({"session_id":"s","dids":null})"},
    {"AddDevicesDids", build<AddDevices::Req>([](auto& r) {
         r.add_dids("a");
         r.add_dids("");
     }),
     R"({"session_id":"","dids":["a",""]})"},
    {"CloseDeviceMustZeroLeftOut", build<CloseDevice::Req>([](auto& r) {
         r.set_session_id("s");
         r.set_did("d");
     }),
     R"({"session_id":"s","did":"d"})"},
    {"CloseDeviceMustOne", build<CloseDevice::Req>([](auto& r) {
         r.set_session_id("s");
         r.set_did("d");
         r.set_must(1);
     }),
     R"({"session_id":"s","did":"d","must":1})"},
    {"CloseDeviceAllZero", build<CloseDevice::Req>(), R"({})"},
    {"CloseDeviceRespStaysApiForm", build<CloseDevice::Resp>(), R"({})"},
    {"ConnAlarmSetWritesZeros", build<ConnAlarmSet::Req>([](auto& r) { r.set_motion(4294967295u); }),
     R"({"session_id":"","did":"","channel":0,"motion":4294967295,"sound":0,"smoke":0,"shadow":0})"},
    {"ConnAudioPlayResp", build<ConnAudioPlay::Resp>([](auto& r) {
         r.set_code(-1);
         r.set_codec(121);
         r.set_rate(8000);
         r.set_bit(16);
         r.set_track(1);
     }),
     R"({"code":-1,"codec":121,"rate":8000,"bit":16,"track":1})"},
    {"BleDataNeverFilledIsNull", build<ConnBleWifiGet::Resp>(), R"({"ble_data":null})"},
    {"BleDataBase64Texts", build<ConnBleWifiGet::Resp>([](auto& r) {
         r.add_ble_data(std::string("\x00\x01", 2));
         r.add_ble_data("\xff");
         r.add_ble_data("");
     }),
     R"({"ble_data":["AAE=","/w==",""]})"},
    {"BleWifiPutBytesNullWhenEmpty", build<ConnBleWifiPut::Req>([](auto& r) { r.set_session_id("s"); }),
     R"({"session_id":"s","ble_data":null})"},
    {"BleWifiPutBytes", build<ConnBleWifiPut::Req>([](auto& r) { r.set_ble_data("abc"); }),
     R"({"session_id":"","ble_data":"YWJj"})"},
    {"ChanStateEntriesApiForm", build<ConnChanState::Resp>([](auto& r) { r.add_chans()->set_state(2); }),
     R"({"chans":[{"channel":0,"state":2}]})"},
    {"ConfigGetWithoutParts", build<ConnConfigGet::Resp>([](auto& r) { r.set_flip(1); }),
     R"({"wifi":null,"flip":1,"led_mode":0,"ircut_mode":0,"secret_mode":0,"notify":null,"power_freq":0,)"
     R"("volume":0,"duration":0})"},
    {"ConfigGetNestedPlainSchedule", build<ConnConfigGet::Resp>([](auto& r) {
         r.mutable_wifi()->set_ssid("net");
         auto* n = r.mutable_notify();
         n->set_states(1);
         n->mutable_tt()->add_days(3);
         n->mutable_tt()->add_time()->set_end_sec(60);
         n->mutable_tt()->set_enable(1);
         r.set_duration(4294967295u);
     }),
     R"({"wifi":{"support":0,"ssid":"net","qos":0},"flip":0,"led_mode":0,"ircut_mode":0,"secret_mode":0,)"
     R"("notify":{"states":1,"tt":{"days":[3],"time":[{"end_sec":60}],"enable":1},"level":0},"power_freq":0,)"
     R"("volume":0,"duration":4294967295})"},
    {"ConfigGetEmptyScheduleIsEmptyObject", build<ConnConfigGet::NotifyInfo>([](auto& n) { n.mutable_tt(); }),
     R"({"states":0,"tt":{},"level":0})"},
    {"CustomCmdNulls", build<ConnCustomCmd::Resp>(), R"({"arg_int32":null,"arg_string":null,"arg_bytes":null})"},
    {"CustomCmdValues", build<ConnCustomCmd::Req>([](auto& r) {
         r.add_arg_int32(-2147483647 - 1);
         r.add_arg_string("x");
         r.set_arg_bytes("\x01");
     }),
     R"({"session_id":"","did":"","arg_int32":[-2147483648],"arg_string":["x"],"arg_bytes":"AQ=="})"},
    {"DirEditReq", build<ConnDirEdit::Req>([](auto& r) { r.set_new_dir_name("n"); }),
     R"({"session_id":"","did":"","dir_path":"","old_dir_name":"","new_dir_name":"n"})"},
    {"DirListEmptyPage", build<ConnDirList::Resp>([](auto& r) { r.set_total(7); }), R"({"total":7,"lists":null})"},
    {"DirListEntriesExact64Bit", build<ConnDirList::Resp>([](auto& r) {
         auto* e = r.add_lists();
         e->set_name("a");
         e->set_file_id(18446744073709551615ull);
         e->set_thum_fid(9007199254740993ull);
         e->set_last_timesec(-9223372036854775807ll - 1);
     }),
     R"({"total":0,"lists":[{"name":"a","ftype":0,"owner_group":"","owner_user":"","last_timesec":-9223372036854775808,)"
     R"("size":0,"acl_str":"","attr":0,"video_sec":0,"file_id":18446744073709551615,"thum_fid":9007199254740993}]})"},
    {"DirListReq", build<ConnDirList::Req>([](auto& r) {
         r.set_page_size(50);
         r.add_filter_attr(1);
     }),
     R"({"session_id":"","did":"","dir_path":"","page":0,"page_size":50,"filter_ftype":null,"filter_attr":[1]})"},
    {"IotEventPutOrderAndPlainCmd", build<IotEventPut::Req>([](auto& r) {
         r.set_did("D");
         r.set_slat_signkey("$L3$abc");
         auto* c = r.mutable_cmd();
         auto* b = c->add_cmds();
         b->set_cid(66);
         b->add_pint(254);
         b->add_pint(0);
         b->add_pstr("https://b.x/k");
     }),
     R"({"did":"D","slat_signkey":"$L3$abc","sdid":"","cmd":{"cmds":[{"cid":66,"pint":[254,0],"pstr":["https://b.x/k"]}]}})"},
    {"IotEventPutWithoutCmd", build<IotEventPut::Req>(), R"({"did":"","slat_signkey":"","sdid":"","cmd":null})"},
};

INSTANTIATE_TEST_SUITE_P(Rows, ApiJsonGolden, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ApiJsonRead, ZerosNullsUnknownKeysAndLetterCase) {
    ConnAlarmSet::Req r;
    ASSERT_TRUE(pbjson::FromJson("{}", r).ok());
    EXPECT_EQ(r.ByteSizeLong(), 0u);
    ASSERT_TRUE(pbjson::FromJson(R"({"session_id":null,"did":null,"channel":null,"motion":null})", r).ok());
    EXPECT_EQ(r.ByteSizeLong(), 0u);
    ASSERT_TRUE(pbjson::FromJson(R"({"zz":{"a":[1,2]},"channel":3,"extra":"x"})", r).ok());
    EXPECT_EQ(r.channel(), 3);
    ASSERT_TRUE(pbjson::FromJson(R"({"SESSION_ID":"s","Did":"d"})", r).ok());
    EXPECT_EQ(r.session_id(), "s");
    EXPECT_EQ(r.did(), "d");
    ConnDirList::Resp list;
    ASSERT_TRUE(pbjson::FromJson(R"({"lists":null,"total":null})", list).ok());
    EXPECT_EQ(list.lists_size(), 0);
    ConnConfigGet::Resp cfg;
    ASSERT_TRUE(pbjson::FromJson(R"({"wifi":null,"notify":{"tt":{"DAYS":[1]}}})", cfg).ok());
    EXPECT_FALSE(cfg.has_wifi());
    ASSERT_TRUE(cfg.has_notify());
    EXPECT_EQ(cfg.notify().tt().days(0), 1);
}

TEST(ApiJsonRead, AWrongTypeFailsTheWholeDecode) {
    struct Bad {
        MessageMaker make;
        const char* json;
    } rows[] = {
        {build<ConnAlarmGet::Req>(), R"({"session_id":5})"},
        {build<ConnAlarmGet::Req>(), R"({"channel":"1"})"},
        {build<ConnAlarmGet::Req>(), R"({"channel":1.5})"},
        {build<ConnAlarmGet::Req>(), R"({"channel":2147483648})"},
        {build<ConnAlarmSet::Req>(), R"({"motion":-1})"},
        {build<ConnAlarmSet::Req>(), R"({"motion":4294967296})"},
        {build<ConnBleWifiPut::Req>(), R"({"ble_data":"not base64!"})"},
        {build<ConnBleWifiGet::Resp>(), R"({"ble_data":["AA=","AAE="]})"},
        {build<AddDevices::Req>(), R"({"dids":"a"})"},
        {build<AddDevices::Req>(), R"({"dids":[1]})"},
        {build<ConnDirList::Resp>(), R"({"lists":{}})"},
        {build<ConnDirList::Resp>(), R"({"lists":[{"file_id":18446744073709551616}]})"},
        {build<ConnConfigGet::Resp>(), R"({"wifi":[]})"},
        {build<ConnConfigGet::Resp>(), R"({"notify":{"tt":{"enable":"1"}}})"},
        {build<AVQueueClear::Req>(), R"(["session_id"])"},
        {build<AVQueueClear::Req>(), R"({"session_id":"s")"},
    };
    for (const auto& b : rows) {
        auto m = b.make();
        EXPECT_FALSE(pbjson::FromJson(b.json, *m).ok()) << m->GetTypeName() << " " << b.json;
    }
}

TEST(ApiJsonRead, NestingIsBounded) {
    // Deep nesting fails the decode, in a known record or under an unknown key.
    const std::string deep = std::string(200, '[') + std::string(200, ']');
    ConnConfigGet::Resp cfg;
    EXPECT_FALSE(pbjson::FromJson(R"({"extra":)" + deep + "}", cfg).ok());
    std::string nested = "{}";
    for (int i = 0; i < 100; ++i) nested = R"({"notify":)" + nested + "}";
    EXPECT_FALSE(pbjson::FromJson(nested, cfg).ok());
    // A shallow unknown structure is fine.
    EXPECT_TRUE(pbjson::FromJson(R"({"extra":[[{"a":[1]}]],"flip":2})", cfg).ok());
    EXPECT_EQ(cfg.flip(), 2);
}

TEST(ApiWire, FieldsGoInAscendingNumbers) {
    ConnDirList::Req r;
    r.set_session_id("s");
    r.set_did("d");
    r.set_dir_path("/p");
    r.set_page(1);
    r.set_page_size(2);
    r.add_filter_ftype(3);
    r.add_filter_attr(4);
    const std::string bytes = r.SerializeAsString();
    std::istringstream raw(testsupport::DecodeRaw(PROTOC_PATH, bytes));
    std::vector<int> numbers;
    for (std::string line; std::getline(raw, line);)
        if (!line.empty() && line[0] != ' ') numbers.push_back(std::stoi(line));
    EXPECT_EQ(numbers, (std::vector<int>{1, 5, 6, 7, 8, 11, 12}));
    // Packed lists: one length-delimited run each.
    EXPECT_EQ(testsupport::HexOf(bytes), "0a 02 2f 70 28 01 30 02 3a 01 03 42 01 04 5a 01 73 62 01 64");
}

TEST(ApiWire, AbsentPartsAndUnknownFields) {
    ConnConfigGet::Resp cfg;
    cfg.set_flip(1);
    EXPECT_EQ(testsupport::HexOf(cfg.SerializeAsString()), "10 01");
    cfg.mutable_notify();
    EXPECT_EQ(testsupport::HexOf(cfg.SerializeAsString()), "10 01 32 00");
    // A field this schema does not know is kept and written back.
    const std::string withUnknown = std::string("\x08\x05", 2) + std::string("\xa0\x06\x07", 3);
    ConnDirList::Resp r;
    ASSERT_TRUE(r.ParseFromString(withUnknown));
    EXPECT_EQ(r.total(), 5);
    EXPECT_EQ(r.SerializeAsString(), withUnknown);
    // A negative int32 takes ten bytes.
    ConnAudioPlay::Resp neg;
    neg.set_code(-1);
    EXPECT_EQ(neg.ByteSizeLong(), 11u);
}

TEST(ApiLogForms, SecretsAreRedactedInLogsOnly) {
    ConnBleWifiGet::Req ble;
    ble.set_ssid("home");
    ble.set_ssid_pwd("wifi-secret");
    IotEventPut::Req ev;
    ev.set_did("D");
    ev.set_slat_signkey("sign-secret");
    ConnBleWifiPut::Resp put;
    put.set_did("D");
    put.set_lsign("lan-secret");
    const std::pair<const Message*, const char*> rows[] = {
        {&ble, "wifi-secret"}, {&ev, "sign-secret"}, {&put, "lan-secret"}};
    for (auto [m, secret] : rows) {
        SCOPED_TRACE(m->GetTypeName());
        const std::string text = pbjson::String(*m);
        EXPECT_EQ(text.find(secret), std::string::npos) << text;
        EXPECT_NE(text.find("[redacted]"), std::string::npos) << text;
        auto log = pbjson::ToLogJson(*m);
        ASSERT_TRUE(log.ok());
        EXPECT_EQ(log.value().find(secret), std::string::npos) << log.value();
        EXPECT_NE(log.value().find("\"[redacted]\""), std::string::npos);
        auto api = pbjson::ToJson(*m);
        ASSERT_TRUE(api.ok());
        EXPECT_NE(api.value().find(secret), std::string::npos) << api.value();
    }
    // What is not a secret stays readable in the log form.
    EXPECT_NE(pbjson::String(ble).find("home"), std::string::npos);
}

}  // namespace
}  // namespace pellwin::useragent
