// The PTZ, preset, cruise, Wi-Fi and data-point units: their schemas field
// by field, their JSON, wire and log forms, and the decoded data-point list
// whose empty entries stand for frames without an IoT command.
#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>

#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "IotEventPut.pb.h"
#include "pbjson/decode.h"
#include "pbjson/encode.h"
#include "pbjson/text.h"
#include "qerpc/descriptorgzip.h"
#include "ravlink/useragent/api_commands.h"
#include "ravlink/useragent/api_unit_headers.h"
#include "support/decode_raw.h"

namespace pellwin::useragent {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;
using google::protobuf::Message;

// ---- Schemas ----

struct UnitRow {
    const char* name;
    uint64_t id;
    uint64_t cmdID;
    std::string cmdName;
    const qerpc::ServiceDesc* desc;
    const FileDescriptor* file;
    bool importsCommon;
};

#define PTZ_WIFI_UNIT(Cmd, Id, Imports) \
    UnitRow { #Cmd, Id, Cmd::kCmdID, Cmd::kCmdName, &Cmd::_QERpc_ServiceDesc(), Cmd::Req::descriptor()->file(), Imports }

std::vector<UnitRow> Units() {
    return {
        PTZ_WIFI_UNIT(ConnPspAdd, 350242, false),         PTZ_WIFI_UNIT(ConnPspCall, 350243, false),
        PTZ_WIFI_UNIT(ConnPspDel, 350244, false),         PTZ_WIFI_UNIT(ConnPspList, 350245, false),
        PTZ_WIFI_UNIT(ConnPtzCtrl, 350246, false),        PTZ_WIFI_UNIT(ConnTimedcruiseGet, 350256, true),
        PTZ_WIFI_UNIT(ConnTimedcruiseSet, 350257, true),  PTZ_WIFI_UNIT(ConnWifiGet, 350260, false),
        PTZ_WIFI_UNIT(ConnWifiSet, 350261, false),        PTZ_WIFI_UNIT(ConnWifiAPGet, 350262, false),
        PTZ_WIFI_UNIT(ConnQorvppEncode, 350282, true),    PTZ_WIFI_UNIT(ConnQorvppDecode, 350283, true),
    };
}
#undef PTZ_WIFI_UNIT

constexpr auto kI32 = FieldDescriptor::TYPE_INT32;
constexpr auto kStr = FieldDescriptor::TYPE_STRING;
constexpr auto kBool = FieldDescriptor::TYPE_BOOL;
constexpr auto kBytes = FieldDescriptor::TYPE_BYTES;
constexpr auto kMsg = FieldDescriptor::TYPE_MESSAGE;
constexpr auto kOne = FieldDescriptor::LABEL_OPTIONAL;
constexpr auto kMany = FieldDescriptor::LABEL_REPEATED;

// One row per field in declaration order; a message without fields has one
// row with no field name. record: the full name of a nested record.
struct FieldRow {
    const char* unit;
    const char* message;
    int index;  // the message's place in its file
    const char* field;
    int number;
    FieldDescriptor::Type type;
    FieldDescriptor::Label label;
    const char* record;
};

const FieldRow kFields[] = {
    {"ConnPspAdd", "Req", 0, "session_id", 11, kStr, kOne, ""},
    {"ConnPspAdd", "Req", 0, "did", 12, kStr, kOne, ""},
    {"ConnPspAdd", "Req", 0, "channel", 1, kI32, kOne, ""},
    {"ConnPspAdd", "Req", 0, "psp_name", 2, kStr, kOne, ""},
    {"ConnPspAdd", "Req", 0, "is_def", 3, kBool, kOne, ""},
    {"ConnPspAdd", "Req", 0, "psp_id", 5, kI32, kOne, ""},
    {"ConnPspAdd", "Resp", 1, nullptr, 0, kI32, kOne, ""},

    {"ConnPspCall", "Req", 0, "session_id", 11, kStr, kOne, ""},
    {"ConnPspCall", "Req", 0, "did", 12, kStr, kOne, ""},
    {"ConnPspCall", "Req", 0, "channel", 1, kI32, kOne, ""},
    {"ConnPspCall", "Req", 0, "psp_id", 2, kI32, kOne, ""},
    {"ConnPspCall", "Resp", 1, nullptr, 0, kI32, kOne, ""},

    {"ConnPspDel", "Req", 0, "session_id", 11, kStr, kOne, ""},
    {"ConnPspDel", "Req", 0, "did", 12, kStr, kOne, ""},
    {"ConnPspDel", "Req", 0, "channel", 1, kI32, kOne, ""},
    {"ConnPspDel", "Req", 0, "psp_id", 2, kI32, kOne, ""},
    {"ConnPspDel", "Resp", 1, nullptr, 0, kI32, kOne, ""},

    {"ConnPspList", "Req", 0, "session_id", 11, kStr, kOne, ""},
    {"ConnPspList", "Req", 0, "did", 12, kStr, kOne, ""},
    {"ConnPspList", "Req", 0, "channel", 1, kI32, kOne, ""},
    {"ConnPspList", "Resp", 1, "psps", 1, kMsg, kMany, "ConnPspList.PspInfo"},
    {"ConnPspList", "PspInfo", 2, "psp_id", 1, kI32, kOne, ""},
    {"ConnPspList", "PspInfo", 2, "psp_name", 2, kStr, kOne, ""},
    {"ConnPspList", "PspInfo", 2, "is_def", 3, kBool, kOne, ""},

    {"ConnPtzCtrl", "Req", 0, "session_id", 11, kStr, kOne, ""},
    {"ConnPtzCtrl", "Req", 0, "did", 12, kStr, kOne, ""},
    {"ConnPtzCtrl", "Req", 0, "channel", 1, kI32, kOne, ""},
    {"ConnPtzCtrl", "Req", 0, "func_code", 2, kI32, kOne, ""},
    {"ConnPtzCtrl", "Req", 0, "para1", 3, kI32, kOne, ""},
    {"ConnPtzCtrl", "Req", 0, "para2", 4, kI32, kOne, ""},
    {"ConnPtzCtrl", "Resp", 1, nullptr, 0, kI32, kOne, ""},

    {"ConnTimedcruiseGet", "Req", 0, "session_id", 11, kStr, kOne, ""},
    {"ConnTimedcruiseGet", "Req", 0, "did", 12, kStr, kOne, ""},
    {"ConnTimedcruiseGet", "Req", 0, "channel", 1, kI32, kOne, ""},
    {"ConnTimedcruiseGet", "Resp", 1, "states", 2, kI32, kOne, ""},
    {"ConnTimedcruiseGet", "Resp", 1, "mode", 5, kI32, kOne, ""},
    {"ConnTimedcruiseGet", "Resp", 1, "tt", 6, kMsg, kOne, "common.Timetask"},
    {"ConnTimedcruiseGet", "Resp", 1, "interval", 7, kI32, kOne, ""},

    {"ConnTimedcruiseSet", "Req", 0, "session_id", 11, kStr, kOne, ""},
    {"ConnTimedcruiseSet", "Req", 0, "did", 12, kStr, kOne, ""},
    {"ConnTimedcruiseSet", "Req", 0, "channel", 1, kI32, kOne, ""},
    {"ConnTimedcruiseSet", "Req", 0, "states", 2, kI32, kOne, ""},
    {"ConnTimedcruiseSet", "Req", 0, "mode", 5, kI32, kOne, ""},
    {"ConnTimedcruiseSet", "Req", 0, "tt", 6, kMsg, kOne, "common.Timetask"},
    {"ConnTimedcruiseSet", "Req", 0, "interval", 7, kI32, kOne, ""},
    {"ConnTimedcruiseSet", "Resp", 1, nullptr, 0, kI32, kOne, ""},

    {"ConnWifiGet", "Req", 0, "session_id", 11, kStr, kOne, ""},
    {"ConnWifiGet", "Req", 0, "did", 12, kStr, kOne, ""},
    {"ConnWifiGet", "Req", 0, "channel", 1, kI32, kOne, ""},
    {"ConnWifiGet", "Resp", 1, "support", 1, kI32, kOne, ""},
    {"ConnWifiGet", "Resp", 1, "ssid", 2, kStr, kOne, ""},
    {"ConnWifiGet", "Resp", 1, "qos", 3, kI32, kOne, ""},

    {"ConnWifiSet", "Req", 0, "session_id", 11, kStr, kOne, ""},
    {"ConnWifiSet", "Req", 0, "did", 12, kStr, kOne, ""},
    {"ConnWifiSet", "Req", 0, "channel", 1, kI32, kOne, ""},
    {"ConnWifiSet", "Req", 0, "ssid", 2, kStr, kOne, ""},
    {"ConnWifiSet", "Req", 0, "pwd", 3, kStr, kOne, ""},
    {"ConnWifiSet", "Resp", 1, nullptr, 0, kI32, kOne, ""},

    {"ConnWifiAPGet", "Req", 0, "session_id", 11, kStr, kOne, ""},
    {"ConnWifiAPGet", "Req", 0, "did", 12, kStr, kOne, ""},
    {"ConnWifiAPGet", "Req", 0, "channel", 1, kI32, kOne, ""},
    {"ConnWifiAPGet", "Resp", 1, "support", 1, kI32, kOne, ""},
    {"ConnWifiAPGet", "Resp", 1, "wifis", 2, kMsg, kMany, "ConnWifiAPGet.WifiInfo"},
    {"ConnWifiAPGet", "WifiInfo", 2, "ssid", 1, kStr, kOne, ""},
    {"ConnWifiAPGet", "WifiInfo", 2, "qos", 2, kI32, kOne, ""},

    {"ConnQorvppEncode", "Req", 0, "session_id", 11, kStr, kOne, ""},
    {"ConnQorvppEncode", "Req", 0, "iot_cmds", 1, kMsg, kOne, "common.QeiotCmd"},
    {"ConnQorvppEncode", "Resp", 1, "output_bytes", 1, kBytes, kOne, ""},

    {"ConnQorvppDecode", "Req", 0, "session_id", 11, kStr, kOne, ""},
    {"ConnQorvppDecode", "Req", 0, "input_bytes", 1, kBytes, kOne, ""},
    {"ConnQorvppDecode", "Req", 0, "clear_buffer", 2, kBool, kOne, ""},
    {"ConnQorvppDecode", "Resp", 1, "iot_cmds", 1, kMsg, kMany, "common.QeiotCmd"},
};

TEST(PtzWifiUnits, IdsNamesAndFilesFollowTheTable) {
    const auto units = Units();
    ASSERT_EQ(units.size(), 12u);
    for (const auto& u : units) {
        SCOPED_TRACE(u.name);
        const ApiCommand* row = FindApiCommand(u.id);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->name, u.name);
        EXPECT_EQ(u.cmdID, u.id);
        EXPECT_EQ(u.cmdName, u.name);
        EXPECT_EQ(u.desc->CmdID, u.id);
        EXPECT_EQ(u.desc->CmdName, u.name);
        EXPECT_EQ(u.file->name(), std::string(u.name) + ".proto");
        EXPECT_EQ(u.file->package(), u.name);
        ASSERT_EQ(u.file->service_count(), 1);
        EXPECT_EQ(u.file->service(0)->full_name(), std::string(u.name) + ".QERpc");
        // The shared records are imported, never copied.
        ASSERT_EQ(u.file->dependency_count(), u.importsCommon ? 1 : 0);
        if (u.importsCommon) {
            EXPECT_EQ(u.file->dependency(0)->name(), "base/common/common.proto");
        }
    }
}

TEST(PtzWifiUnits, EveryFieldStandsAsTheTableSays) {
    // Group the rows by unit, then by message, keeping their order.
    std::map<std::string, std::vector<std::vector<const FieldRow*>>> byUnit;
    for (const auto& r : kFields) {
        auto& msgs = byUnit[r.unit];
        if (msgs.empty() || std::string(msgs.back().front()->message) != r.message) msgs.emplace_back();
        msgs.back().push_back(&r);
    }
    ASSERT_EQ(byUnit.size(), Units().size());
    for (const auto& u : Units()) {
        SCOPED_TRACE(u.name);
        const auto& msgs = byUnit[u.name];
        ASSERT_EQ(u.file->message_type_count(), static_cast<int>(msgs.size()));
        for (const auto& rows : msgs) {
            const FieldRow& head = *rows.front();
            const Descriptor* d = u.file->message_type(head.index);
            ASSERT_EQ(d->name(), head.message);
            EXPECT_EQ(d->full_name(), std::string(u.name) + "." + head.message);
            EXPECT_EQ(d->index(), head.index);
            EXPECT_EQ(qerpc::DescriptorGzip(d).index, std::vector<int>{head.index});
            EXPECT_EQ(d->nested_type_count(), 0);
            const int want = head.field ? static_cast<int>(rows.size()) : 0;
            ASSERT_EQ(d->field_count(), want) << d->full_name();
            for (int i = 0; i < want; ++i) {
                const FieldRow& r = *rows[static_cast<size_t>(i)];
                const FieldDescriptor* f = d->field(i);
                SCOPED_TRACE(f->full_name());
                EXPECT_EQ(f->name(), r.field);
                EXPECT_EQ(f->number(), r.number);
                EXPECT_EQ(f->type(), r.type);
                EXPECT_EQ(f->label(), r.label);
                EXPECT_EQ(f->message_type() ? f->message_type()->full_name() : "", r.record);
            }
        }
    }
    // The nested records are the shared ones.
    EXPECT_EQ(ConnTimedcruiseSet::Req::descriptor()->FindFieldByName("tt")->message_type(),
              ::common::Timetask::descriptor());
    EXPECT_EQ(ConnQorvppDecode::Resp::descriptor()->FindFieldByName("iot_cmds")->message_type(),
              ::common::QeiotCmd::descriptor());
    EXPECT_EQ(ConnQorvppEncode::Req::descriptor()->FindFieldByName("iot_cmds")->message_type(),
              ::common::QeiotCmd::descriptor());
}

TEST(PtzWifiUnits, AbsentRecordsReadAsZero) {
    ConnTimedcruiseGet::Resp r;
    EXPECT_FALSE(r.has_tt());
    EXPECT_EQ(r.tt().enable(), 0);
    EXPECT_EQ(r.tt().week_day_size(), 0);
    ConnQorvppEncode::Req e;
    EXPECT_FALSE(e.has_iot_cmds());
    EXPECT_EQ(e.iot_cmds().did(), "");
    EXPECT_EQ(ConnPspList::Resp().psps_size(), 0);
}

// ---- JSON form ----

struct JsonRow {
    const char* name;
    std::function<std::unique_ptr<Message>()> make;
    const char* json;
};

template <typename T>
std::function<std::unique_ptr<Message>()> build(std::function<void(T&)> fill = [](T&) {}) {
    return [fill] {
        auto m = std::make_unique<T>();
        fill(*m);
        return m;
    };
}

const std::string kEmptyFrame("\x55\xaa\x00\x04\x00\x04\xc3\x1b", 8);

void FillCmd(::common::QeiotCmd& c) {
    c.set_t(1);
    c.set_did("D1");
    c.set_seq(5);
    c.set_timestamp(1700000000000);
}

class PtzWifiJson : public ::testing::TestWithParam<JsonRow> {};

TEST_P(PtzWifiJson, WritesAndReadsBack) {
    auto m = GetParam().make();
    auto j = pbjson::ToJson(*m);
    ASSERT_TRUE(j.ok()) << j.error().text();
    EXPECT_EQ(j.value(), GetParam().json);
    std::unique_ptr<Message> back(m->New());
    auto st = pbjson::FromJson(j.value(), *back);
    ASSERT_TRUE(st.ok()) << st.error().text();
    EXPECT_EQ(back->SerializeAsString(), m->SerializeAsString());
}

const JsonRow kJsonRows[] = {
    {"PspListWithoutPresetsIsNull", build<ConnPspList::Resp>(), R"({"psps":null})"},
    {"PspListKeepsTheCamerasOrderAndTwins", build<ConnPspList::Resp>([](auto& r) {
         auto* a = r.add_psps();
         a->set_psp_id(9);
         a->set_psp_name("1");
         a->set_is_def(true);
         auto* b = r.add_psps();
         b->set_psp_id(2);
         b->set_psp_name("1");
     }),
     R"({"psps":[{"psp_id":9,"psp_name":"1","is_def":true},{"psp_id":2,"psp_name":"1","is_def":false}]})"},
    {"PspAddRespIsEmpty", build<ConnPspAdd::Resp>(), "{}"},
    {"PspCallRespIsEmpty", build<ConnPspCall::Resp>(), "{}"},
    {"PspDelRespIsEmpty", build<ConnPspDel::Resp>(), "{}"},
    {"PtzCtrlRespIsEmpty", build<ConnPtzCtrl::Resp>(), "{}"},
    {"TimedcruiseSetRespIsEmpty", build<ConnTimedcruiseSet::Resp>(), "{}"},
    {"WifiSetRespIsEmpty", build<ConnWifiSet::Resp>(), "{}"},
    {"PspAddAsTheClientStoresAPreset", build<ConnPspAdd::Req>([](auto& r) {
         r.set_session_id("s");
         r.set_did("d");
         r.set_psp_name("1");
         r.set_is_def(true);
         r.set_psp_id(-1);
     }),
     R"({"session_id":"s","did":"d","channel":0,"psp_name":"1","is_def":true,"psp_id":-1})"},
    {"PspCallReq", build<ConnPspCall::Req>([](auto& r) { r.set_psp_id(256); }),
     R"({"session_id":"","did":"","channel":0,"psp_id":256})"},
    {"PtzCtrlCodeOutsideTheClientsTable", build<ConnPtzCtrl::Req>([](auto& r) {
         r.set_channel(1);
         r.set_func_code(99);
         r.set_para2(-3);
     }),
     R"({"session_id":"","did":"","channel":1,"func_code":99,"para1":0,"para2":-3})"},
    {"TimedcruiseGetWithoutSchedule", build<ConnTimedcruiseGet::Resp>([](auto& r) {
         r.set_states(1);
         r.set_mode(2);
         r.set_interval(30);
     }),
     R"({"states":1,"mode":2,"tt":null,"interval":30})"},
    {"TimedcruiseScheduleLeavesZerosOut", build<ConnTimedcruiseGet::Resp>([](auto& r) {
         auto* tt = r.mutable_tt();
         tt->add_week_day(1);
         tt->add_week_day(2);
         tt->add_time()->set_end_sec(3600);
         tt->set_enable(1);
     }),
     R"({"states":0,"mode":0,"tt":{"week_day":[1,2],"time":[{"end_sec":3600}],"enable":1},"interval":0})"},
    // Elsewhere an empty record, single or in a list, stays {}.
    {"TimedcruiseEmptyScheduleAndWindowStayObjects", build<ConnTimedcruiseSet::Req>([](auto& r) {
         r.mutable_tt()->add_time();
     }),
     R"({"session_id":"","did":"","channel":0,"states":0,"mode":0,"tt":{"time":[{}]},"interval":0})"},
    {"WifiGetRespZero", build<ConnWifiGet::Resp>(), R"({"support":0,"ssid":"","qos":0})"},
    {"WifiAPGetWithoutAccessPoints", build<ConnWifiAPGet::Resp>(), R"({"support":0,"wifis":null})"},
    {"WifiAPGetEntries", build<ConnWifiAPGet::Resp>([](auto& r) {
         r.set_support(1);
         auto* w = r.add_wifis();
         w->set_ssid("a<b");
         w->set_qos(80);
         r.add_wifis();
     }),
     R"({"support":1,"wifis":[{"ssid":"a\u003cb","qos":80},{"ssid":"","qos":0}]})"},
    {"WifiSetEmptyPassPhrase", build<ConnWifiSet::Req>([](auto& r) { r.set_ssid("net"); }),
     R"({"session_id":"","did":"","channel":0,"ssid":"net","pwd":""})"},
    {"WifiSetBodyKeepsThePassPhrase", build<ConnWifiSet::Req>([](auto& r) { r.set_pwd("p&w>"); }),
     R"({"session_id":"","did":"","channel":0,"ssid":"","pwd":"p\u0026w\u003e"})"},
    {"QorvppEncodeEmptyFrame", build<ConnQorvppEncode::Resp>([](auto& r) { r.set_output_bytes(kEmptyFrame); }),
     R"({"output_bytes":"VaoABAAEwxs="})"},
    {"QorvppEncodeRespZero", build<ConnQorvppEncode::Resp>(), R"({"output_bytes":null})"},
    {"QorvppEncodeWithoutCommand", build<ConnQorvppEncode::Req>([](auto& r) { r.set_session_id("s"); }),
     R"({"session_id":"s","iot_cmds":null})"},
    {"QorvppEncodeCommandLeavesZerosOut", build<ConnQorvppEncode::Req>([](auto& r) {
         FillCmd(*r.mutable_iot_cmds());
         auto* b = r.mutable_iot_cmds()->add_cmds();
         b->set_cid(3);
         b->add_pint(0);
         b->add_pfloat(1.5f);
         r.mutable_iot_cmds()->add_cmds();
     }),
     R"({"session_id":"","iot_cmds":{"t":1,"did":"D1","cmds":[{"cid":3,"pint":[0],"pfloat":[1.5]},{}],)"
     R"("seq":5,"timestamp":1700000000000}})"},
    {"QorvppEncodeEmptyCommandIsAnObject", build<ConnQorvppEncode::Req>([](auto& r) { r.mutable_iot_cmds(); }),
     R"({"session_id":"","iot_cmds":{}})"},
    {"QorvppDecodeReq", build<ConnQorvppDecode::Req>([](auto& r) {
         r.set_session_id("s");
         r.set_input_bytes(kEmptyFrame.substr(0, 5));
         r.set_clear_buffer(true);
     }),
     R"({"session_id":"s","input_bytes":"VaoABAA=","clear_buffer":true})"},
    {"QorvppDecodeReqZero", build<ConnQorvppDecode::Req>(),
     R"({"session_id":"","input_bytes":null,"clear_buffer":false})"},
    {"QorvppDecodeNoFrameYet", build<ConnQorvppDecode::Resp>(), R"({"iot_cmds":null})"},
    {"QorvppDecodeOneAbsentEntry", build<ConnQorvppDecode::Resp>([](auto& r) { r.add_iot_cmds(); }),
     R"({"iot_cmds":[null]})"},
    {"QorvppDecodeAbsentEntriesKeepTheirPlaces", build<ConnQorvppDecode::Resp>([](auto& r) {
         r.add_iot_cmds();
         FillCmd(*r.add_iot_cmds());
         r.add_iot_cmds();
     }),
     R"({"iot_cmds":[null,{"t":1,"did":"D1","seq":5,"timestamp":1700000000000},null]})"},
    // The shared record itself, outside that list, is written as before.
    {"EmptyIotCommandElsewhereIsAnObject", build<IotEventPut::Req>([](auto& r) { r.mutable_cmd(); }),
     R"({"did":"","slat_signkey":"","sdid":"","cmd":{}})"},
};

INSTANTIATE_TEST_SUITE_P(Rows, PtzWifiJson, ::testing::ValuesIn(kJsonRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PtzWifiJsonRead, KeysAnyCaseNullsAndAbsentEntries) {
    ConnTimedcruiseSet::Req r;
    ASSERT_TRUE(pbjson::FromJson(R"({"SESSION_ID":"s","Did":"d","TT":{"Week_Day":[7],"time":[null,{"END_SEC":5}]},)"
                                 R"("mode":null,"interval":-1,"other":[1]})",
                                 r)
                    .ok());
    EXPECT_EQ(r.session_id(), "s");
    EXPECT_EQ(r.did(), "d");
    ASSERT_TRUE(r.has_tt());
    EXPECT_EQ(r.tt().week_day(0), 7);
    ASSERT_EQ(r.tt().time_size(), 2);
    EXPECT_EQ(r.tt().time(1).end_sec(), 5);
    EXPECT_EQ(r.mode(), 0);
    EXPECT_EQ(r.interval(), -1);
    ASSERT_TRUE(pbjson::FromJson(R"({"tt":null})", r).ok());
    EXPECT_FALSE(r.has_tt());

    // Each null entry of the decoded list reads back as one empty entry.
    ConnQorvppDecode::Resp d;
    ASSERT_TRUE(pbjson::FromJson(R"({"iot_cmds":[null,{"t":1,"ans":false},null]})", d).ok());
    ASSERT_EQ(d.iot_cmds_size(), 3);
    EXPECT_EQ(d.iot_cmds(0).ByteSizeLong(), 0u);
    EXPECT_EQ(d.iot_cmds(1).t(), 1);
    EXPECT_EQ(d.iot_cmds(2).ByteSizeLong(), 0u);

    ConnPspAdd::Req add;
    ASSERT_TRUE(pbjson::FromJson(R"({"psp_name":"1","is_def":true,"psp_id":-1})", add).ok());
    EXPECT_EQ(add.psp_id(), -1);
    EXPECT_TRUE(add.is_def());
}

TEST(PtzWifiJsonRead, AWrongKindFailsTheWholeDecode) {
    struct Bad {
        std::function<std::unique_ptr<Message>()> make;
        const char* json;
    } rows[] = {
        {build<ConnTimedcruiseSet::Req>(), R"({"channel":"1"})"},
        {build<ConnTimedcruiseSet::Req>(), R"({"interval":2147483648})"},
        {build<ConnTimedcruiseSet::Req>(), R"({"states":1.5})"},
        {build<ConnTimedcruiseSet::Req>(), R"({"tt":[]})"},
        {build<ConnTimedcruiseSet::Req>(), R"({"tt":{"week_day":"1"}})"},
        {build<ConnTimedcruiseSet::Req>(), R"({"tt":{"time":[{"start_sec":true}]}})"},
        {build<ConnPspAdd::Req>(), R"({"is_def":1})"},
        {build<ConnPspAdd::Req>(), R"({"psp_id":-2147483649})"},
        {build<ConnPspList::Resp>(), R"({"psps":{}})"},
        {build<ConnPspList::Resp>(), R"({"psps":[1]})"},
        {build<ConnWifiSet::Req>(), R"({"pwd":1})"},
        {build<ConnWifiAPGet::Resp>(), R"({"wifis":[{"qos":"x"}]})"},
        {build<ConnQorvppDecode::Req>(), R"({"input_bytes":"VaoABAA"})"},
        {build<ConnQorvppDecode::Req>(), R"({"input_bytes":"not base64!"})"},
        {build<ConnQorvppDecode::Resp>(), R"({"iot_cmds":{}})"},
        {build<ConnQorvppDecode::Resp>(), R"({"iot_cmds":[null,"x"]})"},
        {build<ConnQorvppEncode::Req>(), R"({"iot_cmds":[]})"},
        {build<ConnQorvppEncode::Req>(), R"({"iot_cmds":{"cmds":[{"pfloat":["1"]}]}})"},
    };
    for (const auto& b : rows) {
        auto m = b.make();
        EXPECT_FALSE(pbjson::FromJson(b.json, *m).ok()) << m->GetTypeName() << " " << b.json;
    }
}

// ---- Wire form ----

std::vector<int> TopLevelNumbers(const std::string& bytes) {
    std::istringstream raw(testsupport::DecodeRaw(bytes));
    std::vector<int> numbers;
    for (std::string line; std::getline(raw, line);)
        if (!line.empty() && line[0] != ' ' && line[0] != '}') numbers.push_back(std::stoi(line));
    return numbers;
}

TEST(PtzWifiWire, PspAddGoesInAscendingNumbersWithoutZeros) {
    ConnPspAdd::Req r;
    r.set_session_id("s");
    r.set_did("d");
    r.set_channel(1);
    r.set_psp_name("1");
    EXPECT_EQ(TopLevelNumbers(r.SerializeAsString()), (std::vector<int>{1, 2, 11, 12}));
    EXPECT_EQ(testsupport::HexOf(r.SerializeAsString()), "08 01 12 01 31 5a 01 73 62 01 64");
    r.set_is_def(true);
    r.set_psp_id(3);
    EXPECT_EQ(TopLevelNumbers(r.SerializeAsString()), (std::vector<int>{1, 2, 3, 5, 11, 12}));
    EXPECT_EQ(testsupport::HexOf(r.SerializeAsString()), "08 01 12 01 31 18 01 28 03 5a 01 73 62 01 64");
}

TEST(PtzWifiWire, MinusOneTakesTenBytes) {
    ConnPspAdd::Req r;
    r.set_psp_id(-1);
    EXPECT_EQ(testsupport::HexOf(r.SerializeAsString()), "28 ff ff ff ff ff ff ff ff ff 01");
    EXPECT_EQ(testsupport::DecodeRaw(r.SerializeAsString()), "5: 18446744073709551615\n");
    ConnPspAdd::Req back;
    ASSERT_TRUE(back.ParseFromString(r.SerializeAsString()));
    EXPECT_EQ(back.psp_id(), -1);
}

TEST(PtzWifiWire, EmptyMessagesAreZeroBytes) {
    const std::unique_ptr<Message> empty[] = {
        std::make_unique<ConnPspAdd::Resp>(),       std::make_unique<ConnPspCall::Resp>(),
        std::make_unique<ConnPspDel::Resp>(),       std::make_unique<ConnPtzCtrl::Resp>(),
        std::make_unique<ConnTimedcruiseSet::Resp>(), std::make_unique<ConnWifiSet::Resp>(),
        std::make_unique<ConnPspList::Resp>(),      std::make_unique<ConnWifiAPGet::Resp>(),
        std::make_unique<ConnQorvppDecode::Resp>(), std::make_unique<ConnTimedcruiseGet::Req>(),
        std::make_unique<ConnQorvppEncode::Req>(),
    };
    for (const auto& m : empty) EXPECT_EQ(m->SerializeAsString(), "") << m->GetTypeName();
}

TEST(PtzWifiWire, ScheduleAndFrame) {
    // A present but empty schedule is written; an absent one is not.
    ConnTimedcruiseSet::Req set;
    set.set_mode(2);
    EXPECT_EQ(testsupport::HexOf(set.SerializeAsString()), "28 02");
    set.mutable_tt();
    EXPECT_EQ(testsupport::HexOf(set.SerializeAsString()), "28 02 32 00");
    set.mutable_tt()->add_week_day(1);
    set.mutable_tt()->add_week_day(2);
    EXPECT_EQ(testsupport::HexOf(set.SerializeAsString()), "28 02 32 04 12 02 01 02");

    ConnQorvppEncode::Resp enc;
    enc.set_output_bytes(kEmptyFrame);
    EXPECT_EQ(testsupport::HexOf(enc.SerializeAsString()), "0a 08 55 aa 00 04 00 04 c3 1b");
    EXPECT_EQ(TopLevelNumbers(enc.SerializeAsString()), std::vector<int>{1});
}

TEST(PtzWifiWire, AFieldLeftFreeIsUnknownAndKept) {
    // Number 1 is free in the cruise answer: a peer's field 1 survives,
    // written after the known fields.
    const std::string withUnknown = std::string("\x10\x01\x08\x07", 4);
    ConnTimedcruiseGet::Resp r;
    ASSERT_TRUE(r.ParseFromString(withUnknown));
    EXPECT_EQ(r.states(), 1);
    EXPECT_EQ(r.SerializeAsString(), withUnknown);
}

// Frames without an IoT command are empty entries on the wire, so the count
// of frames reaches the peer.
TEST(PtzWifiWire, AbsentDecodedEntriesKeepTheCount) {
    ConnQorvppDecode::Resp r;
    r.add_iot_cmds();
    EXPECT_EQ(testsupport::HexOf(r.SerializeAsString()), "0a 00");
    FillCmd(*r.add_iot_cmds());
    r.add_iot_cmds();
    const std::string bytes = r.SerializeAsString();
    EXPECT_EQ(TopLevelNumbers(bytes), (std::vector<int>{1, 1, 1}));

    // Through the unit's qerpc answer handler, as a caller decodes it.
    packets::CmdPacket p;
    p.MessageType = packets::kTypePBBin;
    p.RPCType = packets::kRPCAnswer;
    p.CmdID = ConnQorvppDecode::kCmdID;
    p.Payload = ToBytes(bytes);
    auto got = ConnQorvppDecode::_QERpc_Resp_Handler(std::any(), nullptr, p, false, qerpc::NewDecodeFunc(p));
    ASSERT_TRUE(got.ok()) << got.error().text();
    const auto& back = static_cast<const ConnQorvppDecode::Resp&>(*got.value());
    ASSERT_EQ(back.iot_cmds_size(), 3);
    EXPECT_EQ(back.iot_cmds(0).ByteSizeLong(), 0u);
    EXPECT_EQ(back.iot_cmds(1).did(), "D1");
    EXPECT_EQ(back.iot_cmds(1).timestamp(), 1700000000000);
    EXPECT_EQ(back.iot_cmds(2).ByteSizeLong(), 0u);
    auto j = pbjson::ToJson(back);
    ASSERT_TRUE(j.ok());
    EXPECT_EQ(j.value(), R"({"iot_cmds":[null,{"t":1,"did":"D1","seq":5,"timestamp":1700000000000},null]})");
}

// ---- Log form ----

TEST(PtzWifiLog, ThePassPhraseIsMaskedInLogsOnly) {
    ConnWifiSet::Req r;
    r.set_session_id("s1");
    r.set_did("cam");
    r.set_ssid("home-net");
    r.set_pwd("wifi-pass-secret");
    const std::string text = pbjson::String(r);
    EXPECT_EQ(text.find("wifi-pass-secret"), std::string::npos) << text;
    EXPECT_NE(text.find("[redacted]"), std::string::npos) << text;
    EXPECT_NE(text.find("home-net"), std::string::npos) << text;
    EXPECT_NE(text.find("cam"), std::string::npos) << text;
    auto log = pbjson::ToLogJson(r);
    ASSERT_TRUE(log.ok());
    EXPECT_EQ(log.value(), R"({"session_id":"s1","did":"cam","channel":0,"ssid":"home-net","pwd":"[redacted]"})");
    // The API body and the wire keep it: the camera needs it.
    auto api = pbjson::ToJson(r);
    ASSERT_TRUE(api.ok());
    EXPECT_NE(api.value().find("\"pwd\":\"wifi-pass-secret\""), std::string::npos) << api.value();
    ConnWifiSet::Req back;
    ASSERT_TRUE(back.ParseFromString(r.SerializeAsString()));
    EXPECT_EQ(back.pwd(), "wifi-pass-secret");
    // An empty pass phrase is masked all the same in the log JSON.
    r.clear_pwd();
    EXPECT_NE(pbjson::LogJson(r).find(R"("pwd":"[redacted]")"), std::string::npos);
}

}  // namespace
}  // namespace pellwin::useragent
