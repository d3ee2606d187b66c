// The device settings units (OSD, PIR, power frequency, reboot and reset,
// secret mode, storage card, clock): their schema field by field, their
// records, JSON, wire and log forms, and their handlers.
#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>

#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pbjson/decode.h"
#include "pbjson/encode.h"
#include "pbjson/form.h"
#include "pbjson/text.h"
#include "json_golden.h"
#include "qerpc/descriptorgzip.h"
#include "ravlink/useragent/api_commands.h"
#include "ravlink/useragent/api_unit_headers.h"
#include "support/decode_raw.h"

namespace pellwin::useragent {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

#define DEVICE_SETTINGS_UNITS(X)                                                                               \
    X(ConnPirGet) X(ConnPirSet) X(ConnPowerFreqGet) X(ConnPowerFreqSet) X(ConnReboot) X(ConnReset) X(ConnSecretGet) \
    X(ConnSecretSet) X(ConnStorageFormat) X(ConnStorageInfo) X(ConnTimeGet) X(ConnTimeSet) X(ConnOsdSet)

struct UnitRow {
    std::string name;
    const qerpc::ServiceDesc* desc;
    std::string cmdName;
    uint64_t cmdID;
};

std::vector<UnitRow> Units() {
    std::vector<UnitRow> out;
#define UNIT(Cmd) out.push_back({#Cmd, &Cmd::_QERpc_ServiceDesc(), Cmd::kCmdName, Cmd::kCmdID});
    DEVICE_SETTINGS_UNITS(UNIT)
#undef UNIT
    return out;
}

// The command ids as the table of commands gives them.
const std::map<std::string, uint64_t> kIds = {
    {"ConnPirGet", 350238},       {"ConnPirSet", 350239},      {"ConnPowerFreqGet", 350240}, {"ConnPowerFreqSet", 350241},
    {"ConnReboot", 350247},       {"ConnReset", 350248},       {"ConnSecretGet", 350250},    {"ConnSecretSet", 350251},
    {"ConnStorageFormat", 350252}, {"ConnStorageInfo", 350253}, {"ConnTimeGet", 350254},      {"ConnTimeSet", 350255},
    {"ConnOsdSet", 350275},
};

// One row per field in declaration order; a message without fields has one
// row with no field, so its name and index are still checked.
struct FieldRow {
    const char* unit;
    const char* message;
    int index;  // the message's place in its file
    const char* field;
    int number;
    FieldDescriptor::Type type;
    FieldDescriptor::Label label;
    const char* record;  // full name of a message field's record
};

constexpr auto kStr = FieldDescriptor::TYPE_STRING;
constexpr auto kI32 = FieldDescriptor::TYPE_INT32;
constexpr auto kU32 = FieldDescriptor::TYPE_UINT32;
constexpr auto kI64 = FieldDescriptor::TYPE_INT64;
constexpr auto kMsg = FieldDescriptor::TYPE_MESSAGE;
constexpr auto kOpt = FieldDescriptor::LABEL_OPTIONAL;
constexpr auto kRep = FieldDescriptor::LABEL_REPEATED;

#define HEAD(U, I)                                 \
    {U, "Req", I, "session_id", 11, kStr, kOpt, ""}, \
    {U, "Req", I, "did", 12, kStr, kOpt, ""},        \
    {U, "Req", I, "channel", 1, kI32, kOpt, ""}
#define EMPTY(U, M, I) \
    { U, M, I, nullptr, 0, kI32, kOpt, "" }

const FieldRow kFields[] = {
    HEAD("ConnPirGet", 0),
    {"ConnPirGet", "Resp", 1, "pirs", 1, kMsg, kRep, "ConnPirGet.PirInfo"},
    {"ConnPirGet", "PirInfo", 2, "num", 1, kI32, kOpt, ""},
    {"ConnPirGet", "PirInfo", 2, "level", 2, kI32, kOpt, ""},

    HEAD("ConnPirSet", 0),
    {"ConnPirSet", "Req", 0, "pir", 2, kMsg, kOpt, "ConnPirSet.PirInfo"},
    EMPTY("ConnPirSet", "Resp", 1),
    {"ConnPirSet", "PirInfo", 2, "num", 1, kI32, kOpt, ""},
    {"ConnPirSet", "PirInfo", 2, "level", 2, kI32, kOpt, ""},

    HEAD("ConnPowerFreqGet", 0),
    {"ConnPowerFreqGet", "Resp", 1, "power_freq", 1, kU32, kOpt, ""},

    HEAD("ConnPowerFreqSet", 0),
    {"ConnPowerFreqSet", "Req", 0, "power_freq", 2, kU32, kOpt, ""},
    EMPTY("ConnPowerFreqSet", "Resp", 1),

    HEAD("ConnReboot", 0),
    EMPTY("ConnReboot", "Resp", 1),

    HEAD("ConnReset", 0),
    EMPTY("ConnReset", "Resp", 1),

    HEAD("ConnSecretGet", 0),
    {"ConnSecretGet", "Resp", 1, "secret", 1, kI32, kOpt, ""},

    HEAD("ConnSecretSet", 0),
    {"ConnSecretSet", "Req", 0, "secret", 2, kI32, kOpt, ""},
    EMPTY("ConnSecretSet", "Resp", 1),

    HEAD("ConnStorageFormat", 0),
    {"ConnStorageFormat", "Resp", 1, "code", 1, kI32, kOpt, ""},

    HEAD("ConnStorageInfo", 0),
    {"ConnStorageInfo", "Resp", 1, "status", 1, kI32, kOpt, ""},
    {"ConnStorageInfo", "Resp", 1, "total_size", 2, kI64, kOpt, ""},
    {"ConnStorageInfo", "Resp", 1, "use_size", 3, kI64, kOpt, ""},

    HEAD("ConnTimeGet", 0),
    {"ConnTimeGet", "Resp", 1, "now_time", 3, kI64, kOpt, ""},
    {"ConnTimeGet", "Resp", 1, "time_zone", 6, kStr, kOpt, ""},
    {"ConnTimeGet", "Resp", 1, "dst", 7, kI32, kOpt, ""},
    {"ConnTimeGet", "Resp", 1, "offset", 8, kI32, kOpt, ""},

    HEAD("ConnTimeSet", 0),
    {"ConnTimeSet", "Req", 0, "now_time", 3, kI64, kOpt, ""},
    {"ConnTimeSet", "Req", 0, "time_zone", 6, kStr, kOpt, ""},
    {"ConnTimeSet", "Req", 0, "dst", 7, kI32, kOpt, ""},
    {"ConnTimeSet", "Req", 0, "offset", 8, kI32, kOpt, ""},
    EMPTY("ConnTimeSet", "Resp", 1),

    {"ConnOsdSet", "AxisInfo", 0, "show_x", 1, kI32, kOpt, ""},
    {"ConnOsdSet", "AxisInfo", 0, "show_y", 2, kI32, kOpt, ""},
    {"ConnOsdSet", "OsdInfo", 1, "chan_name_enable", 1, kI32, kOpt, ""},
    {"ConnOsdSet", "OsdInfo", 1, "chan_name", 2, kStr, kOpt, ""},
    {"ConnOsdSet", "OsdInfo", 1, "name_axis", 3, kMsg, kOpt, "ConnOsdSet.AxisInfo"},
    {"ConnOsdSet", "OsdInfo", 1, "chan_name_fontsize", 13, kI32, kOpt, ""},
    {"ConnOsdSet", "OsdInfo", 1, "datetime_enable", 4, kI32, kOpt, ""},
    {"ConnOsdSet", "OsdInfo", 1, "datetime_axis", 5, kMsg, kOpt, "ConnOsdSet.AxisInfo"},
    {"ConnOsdSet", "OsdInfo", 1, "show_format", 6, kI32, kOpt, ""},
    {"ConnOsdSet", "OsdInfo", 1, "hour_format", 7, kI32, kOpt, ""},
    {"ConnOsdSet", "OsdInfo", 1, "show_week", 8, kI32, kOpt, ""},
    {"ConnOsdSet", "OsdInfo", 1, "datetime_attr", 9, kI32, kOpt, ""},
    {"ConnOsdSet", "OsdInfo", 1, "datetime_fontsize", 14, kI32, kOpt, ""},
    {"ConnOsdSet", "OsdInfo", 1, "custom1_show", 10, kI32, kOpt, ""},
    {"ConnOsdSet", "OsdInfo", 1, "show_custom1_str", 11, kStr, kOpt, ""},
    {"ConnOsdSet", "OsdInfo", 1, "custom1_axis", 12, kMsg, kOpt, "ConnOsdSet.AxisInfo"},
    {"ConnOsdSet", "OsdInfo", 1, "custom1_fontsize", 15, kI32, kOpt, ""},
    HEAD("ConnOsdSet", 2),
    {"ConnOsdSet", "Req", 2, "osd", 2, kMsg, kOpt, "ConnOsdSet.OsdInfo"},
    EMPTY("ConnOsdSet", "Resp", 3),
};

#undef HEAD
#undef EMPTY

TEST(DeviceSettingsUnits, IdsAndNamesFollowTheTableOfCommands) {
    const auto units = Units();
    ASSERT_EQ(units.size(), kIds.size());
    for (const auto& u : units) {
        SCOPED_TRACE(u.name);
        ASSERT_EQ(kIds.count(u.name), 1u);
        const uint64_t id = kIds.at(u.name);
        EXPECT_EQ(u.cmdID, id);
        EXPECT_EQ(u.cmdName, u.name);
        EXPECT_EQ(u.desc->CmdID, id);
        EXPECT_EQ(u.desc->CmdName, u.name);
        const ApiCommand* row = FindApiCommand(id);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->name, u.name);
    }
}

TEST(DeviceSettingsUnits, MatchTheirFieldTable) {
    // The rows gathered per unit and message, in declaration order.
    std::map<std::string, std::map<int, std::pair<std::string, std::vector<const FieldRow*>>>> byUnit;
    for (const auto& r : kFields) {
        auto& slot = byUnit[r.unit][r.index];
        slot.first = r.message;
        if (r.field) slot.second.push_back(&r);
    }
    ASSERT_EQ(byUnit.size(), kIds.size());
    for (const auto& [unit, messages] : byUnit) {
        SCOPED_TRACE(unit);
        ASSERT_EQ(kIds.count(unit), 1u);
        const auto* file = DescriptorPool::generated_pool()->FindFileByName(unit + ".proto");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->package(), unit);
        EXPECT_EQ(file->dependency_count(), 0);  // nothing shared: each unit holds its records
        ASSERT_EQ(file->message_type_count(), static_cast<int>(messages.size()));
        ASSERT_EQ(file->service_count(), 1);
        EXPECT_EQ(file->service(0)->full_name(), unit + ".QERpc");
        EXPECT_EQ(file->service(0)->method(0)->full_name(), unit + ".QERpc.PCall");
        for (const auto& [index, message] : messages) {
            const auto& [name, fields] = message;
            const Descriptor* d = file->message_type(index);
            SCOPED_TRACE(name);
            EXPECT_EQ(d->full_name(), unit + "." + name);
            EXPECT_EQ(d->index(), index);
            EXPECT_EQ(qerpc::DescriptorGzip(d).index, std::vector<int>{index});
            EXPECT_EQ(d->nested_type_count(), 0);
            EXPECT_FALSE(pbjson::LeavesZerosOut(d));  // the API form
            ASSERT_EQ(d->field_count(), static_cast<int>(fields.size()));
            for (int i = 0; i < d->field_count(); ++i) {
                const FieldDescriptor* f = d->field(i);
                const FieldRow& want = *fields[static_cast<size_t>(i)];
                SCOPED_TRACE(want.field);
                EXPECT_EQ(f->name(), want.field);
                EXPECT_EQ(f->number(), want.number);
                EXPECT_EQ(f->type(), want.type);
                EXPECT_EQ(f->label(), want.label);
                EXPECT_EQ(f->message_type() ? f->message_type()->full_name() : "", want.record);
            }
        }
    }
}

TEST(DeviceSettingsUnits, RegisterUnderTheirIdsAndTheLastControllerWins) {
    qerpc::Service svc;
#define UNIT(Cmd) Cmd::RegisterService(svc, nullptr);
    DEVICE_SETTINGS_UNITS(UNIT)
#undef UNIT
    for (const auto& u : Units()) {
        EXPECT_EQ(svc.GetService(u.cmdID), u.desc) << u.name;
    }
    struct Ctl : qerpc::Rpcer<ConnOsdSet::Req, ConnOsdSet::Resp> {
        void DestructHandle(const qerpc::RPCConnPtr&, packets::CmdPacket&, int64_t) override {}
        Status ReqHandle(const qerpc::RPCConnPtr&, packets::CmdPacket&, ConnOsdSet::Req&) override { return Ok(); }
        Status RespHandle(const qerpc::RPCConnPtr&, packets::CmdPacket&, ConnOsdSet::Resp&) override { return Ok(); }
    };
    auto first = std::make_shared<Ctl>();
    auto second = std::make_shared<Ctl>();
    ConnOsdSet::RegisterService(svc, first);
    ConnOsdSet::RegisterService(svc, second);
    auto held = svc.GetService(ConnOsdSet::kCmdID)->Hanlder.Load();
    auto* ptr = std::any_cast<ConnOsdSet::RpcerPtr>(&held);
    ASSERT_NE(ptr, nullptr);
    EXPECT_EQ(ptr->get(), second.get());
}

// An OSD request with every part set, and its record as the controller sees it.
ConnOsdSet::Req FullOsdRequest() {
    ConnOsdSet::Req r;
    r.set_session_id("s");
    r.set_did("D1");
    r.set_channel(1);
    auto* o = r.mutable_osd();
    o->set_chan_name_enable(1);
    o->set_chan_name("Gate");
    o->mutable_name_axis()->set_show_x(10);
    o->mutable_name_axis()->set_show_y(20);
    o->set_chan_name_fontsize(32);
    o->set_datetime_enable(1);
    o->mutable_datetime_axis()->set_show_x(30);
    o->set_show_format(2);
    o->set_hour_format(1);
    o->set_show_week(1);
    o->set_datetime_attr(3);
    o->set_datetime_fontsize(24);
    o->set_custom1_show(1);
    o->set_show_custom1_str("<north>");
    o->mutable_custom1_axis()->set_show_y(40);
    o->set_custom1_fontsize(16);
    return r;
}

class DeviceSettingsJson : public ::testing::TestWithParam<JsonGolden> {};

TEST_P(DeviceSettingsJson, WritesAndReadsBack) { ExpectJsonGolden(GetParam()); }

const JsonGolden kJsonRows[] = {
    {"PirGetWithoutSensors", build<ConnPirGet::Resp>(), R"({"pirs":null})"},
    {"PirGetSensorsInCameraOrder", build<ConnPirGet::Resp>([](auto& r) {
         auto* a = r.add_pirs();
         a->set_num(2);
         a->set_level(5);
         r.add_pirs()->set_num(1);
     }),
     R"({"pirs":[{"num":2,"level":5},{"num":1,"level":0}]})"},
    {"PirSetWithoutPir", build<ConnPirSet::Req>([](auto& r) { r.set_did("D"); }),
     R"({"session_id":"","did":"D","channel":0,"pir":null})"},
    {"PirSetPir", build<ConnPirSet::Req>([](auto& r) { r.mutable_pir()->set_level(-1); }),
     R"({"session_id":"","did":"","channel":0,"pir":{"num":0,"level":-1}})"},
    {"HeadOnlyRequest", build<ConnReboot::Req>([](auto& r) {
         r.set_session_id("s");
         r.set_did("D");
         r.set_channel(2);
     }),
     R"({"session_id":"s","did":"D","channel":2})"},
    {"PowerFreqGetUnsigned", build<ConnPowerFreqGet::Resp>([](auto& r) { r.set_power_freq(4294967295u); }),
     R"({"power_freq":4294967295})"},
    {"PowerFreqSet", build<ConnPowerFreqSet::Req>([](auto& r) { r.set_power_freq(60); }),
     R"({"session_id":"","did":"","channel":0,"power_freq":60})"},
    {"SecretGetZero", build<ConnSecretGet::Resp>(), R"({"secret":0})"},
    {"SecretSet", build<ConnSecretSet::Req>([](auto& r) { r.set_secret(1); }),
     R"({"session_id":"","did":"","channel":0,"secret":1})"},
    {"StorageFormatCode", build<ConnStorageFormat::Resp>([](auto& r) { r.set_code(-3); }), R"({"code":-3})"},
    {"StorageInfoBeyond32Bits", build<ConnStorageInfo::Resp>([](auto& r) {
         r.set_status(1);
         r.set_total_size(128000000000ll);
         r.set_use_size(2147483648ll);
     }),
     R"({"status":1,"total_size":128000000000,"use_size":2147483648})"},
    {"TimeGetBareMilliseconds", build<ConnTimeGet::Resp>([](auto& r) {
         r.set_now_time(1700000000000ll);
         r.set_time_zone("Europe/Berlin");
         r.set_dst(1);
         r.set_offset(3600);
     }),
     R"({"now_time":1700000000000,"time_zone":"Europe/Berlin","dst":1,"offset":3600})"},
    {"TimeGetZero", build<ConnTimeGet::Resp>(), R"({"now_time":0,"time_zone":"","dst":0,"offset":0})"},
    {"TimeSetDstPassedAsGiven", build<ConnTimeSet::Req>([](auto& r) {
         r.set_now_time(-1);
         r.set_dst(2);
     }),
     R"({"session_id":"","did":"","channel":0,"now_time":-1,"time_zone":"","dst":2,"offset":0})"},
    {"OsdSetWithoutOsd", build<ConnOsdSet::Req>(), R"({"session_id":"","did":"","channel":0,"osd":null})"},
    {"OsdKeysInDeclarationOrder", [] { return std::make_unique<ConnOsdSet::Req>(FullOsdRequest()); },
     R"({"session_id":"s","did":"D1","channel":1,"osd":{"chan_name_enable":1,"chan_name":"Gate",)"
     R"("name_axis":{"show_x":10,"show_y":20},"chan_name_fontsize":32,"datetime_enable":1,)"
     R"("datetime_axis":{"show_x":30,"show_y":0},"show_format":2,"hour_format":1,"show_week":1,)"
     R"("datetime_attr":3,"datetime_fontsize":24,"custom1_show":1,"show_custom1_str":"\u003cnorth\u003e",)"
     R"("custom1_axis":{"show_x":0,"show_y":40},"custom1_fontsize":16}})"},
    {"OsdMissingPositionsAreNull", build<ConnOsdSet::OsdInfo>([](auto& o) { o.set_custom1_fontsize(8); }),
     R"({"chan_name_enable":0,"chan_name":"","name_axis":null,"chan_name_fontsize":0,"datetime_enable":0,)"
     R"("datetime_axis":null,"show_format":0,"hour_format":0,"show_week":0,"datetime_attr":0,)"
     R"("datetime_fontsize":0,"custom1_show":0,"show_custom1_str":"","custom1_axis":null,"custom1_fontsize":8})"},
};

INSTANTIATE_TEST_SUITE_P(Rows, DeviceSettingsJson, ::testing::ValuesIn(kJsonRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The seven answers without fields: {} in JSON, nothing on the wire, and
// a field from a newer peer is kept through decode and encode.
TEST(DeviceSettingsEmptyAnswers, AreEmptyObjectsAndZeroBytesAndKeepUnknownFields) {
    std::vector<std::unique_ptr<Message>> empties;
    empties.push_back(std::make_unique<ConnOsdSet::Resp>());
    empties.push_back(std::make_unique<ConnPirSet::Resp>());
    empties.push_back(std::make_unique<ConnPowerFreqSet::Resp>());
    empties.push_back(std::make_unique<ConnReboot::Resp>());
    empties.push_back(std::make_unique<ConnReset::Resp>());
    empties.push_back(std::make_unique<ConnSecretSet::Resp>());
    empties.push_back(std::make_unique<ConnTimeSet::Resp>());
    const std::string unknown("\x08\x07\x12\x02hi", 6);  // 1: 7, 2: "hi"
    for (auto& m : empties) {
        SCOPED_TRACE(m->GetTypeName());
        EXPECT_EQ(m->GetDescriptor()->field_count(), 0);
        auto j = pbjson::ToJson(*m);
        ASSERT_TRUE(j.ok());
        EXPECT_EQ(j.value(), "{}");
        EXPECT_EQ(m->SerializeAsString(), "");
        ASSERT_TRUE(m->ParseFromString(unknown));
        EXPECT_EQ(m->SerializeAsString(), unknown);
        // The JSON form writes only known fields.
        j = pbjson::ToJson(*m);
        ASSERT_TRUE(j.ok());
        EXPECT_EQ(j.value(), "{}");
    }
    // The answers with fields are empty on the wire when all are zero.
    EXPECT_EQ(ConnPirGet::Resp().SerializeAsString(), "");
    EXPECT_EQ(ConnTimeGet::Resp().SerializeAsString(), "");
    EXPECT_EQ(ConnStorageInfo::Resp().SerializeAsString(), "");
}

std::vector<int> TopLevelNumbers(const std::string& bytes) {
    std::istringstream raw(testsupport::DecodeRaw(PROTOC_PATH, bytes));
    std::vector<int> numbers;
    for (std::string line; std::getline(raw, line);)
        if (!line.empty() && line[0] != ' ' && line[0] != '}') numbers.push_back(std::stoi(line));
    return numbers;
}

TEST(DeviceSettingsWire, FontSizesGoAfterTheOtherOsdFields) {
    const auto req = FullOsdRequest();
    EXPECT_EQ(TopLevelNumbers(req.osd().SerializeAsString()),
              (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(TopLevelNumbers(req.SerializeAsString()), (std::vector<int>{1, 2, 11, 12}));
    // An absent position is not written; an empty one is an empty record.
    ConnOsdSet::OsdInfo o;
    o.set_custom1_fontsize(16);
    EXPECT_EQ(testsupport::HexOf(o.SerializeAsString()), "78 10");
    o.mutable_name_axis();
    EXPECT_EQ(testsupport::HexOf(o.SerializeAsString()), "1a 00 78 10");
}

TEST(DeviceSettingsWire, ClockFieldsKeepTheirNumbersAndFreeNumbersStayFree) {
    ConnTimeSet::Req t;
    t.set_channel(1);
    t.set_now_time(1700000000000ll);
    t.set_time_zone("UTC");
    t.set_dst(-1);
    t.set_offset(-3600);
    EXPECT_EQ(TopLevelNumbers(t.SerializeAsString()), (std::vector<int>{1, 3, 6, 7, 8}));
    // A negative int32 takes ten bytes: tag, then the sign-extended value.
    ConnTimeSet::Req neg;
    neg.set_dst(-1);
    EXPECT_EQ(neg.ByteSizeLong(), 11u);
    // Fields 2, 4 and 5 are no clock fields: a peer's value there is kept
    // as unknown and written back, after the known ones.
    const std::string withFree("\x10\x05\x18\x01\x22\x01x", 7);  // 2: 5, 3: 1, 4: "x"
    ConnTimeGet::Resp r;
    ASSERT_TRUE(r.ParseFromString(withFree));
    EXPECT_EQ(r.now_time(), 1);
    EXPECT_EQ(testsupport::HexOf(r.SerializeAsString()), "18 01 10 05 22 01 78");
    // Sizes beyond 32 bits are carried whole.
    ConnStorageInfo::Resp s;
    s.set_total_size(1ll << 40);
    ConnStorageInfo::Resp back;
    ASSERT_TRUE(back.ParseFromString(s.SerializeAsString()));
    EXPECT_EQ(back.total_size(), 1ll << 40);
}

TEST(DeviceSettingsJsonRead, LetterCaseNullsUnknownKeysAndBadValues) {
    ConnOsdSet::Req r;
    ASSERT_TRUE(pbjson::FromJson(R"({"SESSION_ID":"s","Did":"D","osd":{"CHAN_NAME_FONTSIZE":20,)"
                                 R"("name_axis":null,"custom1_axis":{"show_x":3},"newer":[1]},"extra":{}})",
                                 r)
                    .ok());
    EXPECT_EQ(r.session_id(), "s");
    EXPECT_EQ(r.did(), "D");
    EXPECT_EQ(r.osd().chan_name_fontsize(), 20);
    EXPECT_FALSE(r.osd().has_name_axis());
    EXPECT_EQ(r.osd().custom1_axis().show_x(), 3);
    ConnPirGet::Resp pirs;
    ASSERT_TRUE(pbjson::FromJson(R"({"pirs":null})", pirs).ok());
    EXPECT_EQ(pirs.pirs_size(), 0);
    struct Bad {
        MessageMaker make;
        const char* json;
    } rows[] = {
        {build<ConnOsdSet::Req>(), R"({"osd":{"name_axis":{"show_x":"1"}}})"},
        {build<ConnOsdSet::Req>(), R"({"osd":[]})"},
        {build<ConnPirSet::Req>(), R"({"pir":{"level":1.5}})"},
        {build<ConnPirGet::Resp>(), R"({"pirs":{"num":1}})"},
        {build<ConnPowerFreqSet::Req>(), R"({"power_freq":-1})"},
        {build<ConnPowerFreqSet::Req>(), R"({"power_freq":4294967296})"},
        {build<ConnTimeSet::Req>(), R"({"now_time":9223372036854775808})"},
        {build<ConnTimeSet::Req>(), R"({"time_zone":8})"},
        {build<ConnSecretSet::Req>(), R"({"channel":2147483648})"},
    };
    for (const auto& b : rows) {
        auto m = b.make();
        EXPECT_FALSE(pbjson::FromJson(b.json, *m).ok()) << m->GetTypeName() << " " << b.json;
    }
}

// None of these units carries a credential: the secret mode is a mode
// number, so the log form shows it like every other setting.
TEST(DeviceSettingsLogForms, ShowTheSettings) {
    ConnSecretSet::Req s;
    s.set_did("D");
    s.set_secret(3);
    const std::string text = pbjson::String(s);
    EXPECT_NE(text.find("secret: 3"), std::string::npos) << text;
    EXPECT_EQ(text.find("[redacted]"), std::string::npos) << text;
    const std::string osd = pbjson::String(FullOsdRequest());
    EXPECT_NE(osd.find("Gate"), std::string::npos) << osd;
    EXPECT_NE(osd.find("custom1_fontsize: 16"), std::string::npos) << osd;
    EXPECT_EQ(osd.find('\n'), std::string::npos);
}

// The request handler of a unit with nested records hands the controller
// the whole record; a payload that does not decode never reaches it.
TEST(DeviceSettingsHandlers, TheOsdRecordReachesTheControllerWhole) {
    struct Ctl : qerpc::Rpcer<ConnOsdSet::Req, ConnOsdSet::Resp> {
        int reqs = 0, destructs = 0;
        ConnOsdSet::Req last;
        void DestructHandle(const qerpc::RPCConnPtr&, packets::CmdPacket&, int64_t) override { ++destructs; }
        Status ReqHandle(const qerpc::RPCConnPtr&, packets::CmdPacket&, ConnOsdSet::Req& r) override {
            last = r;
            ++reqs;
            return Ok();
        }
        Status RespHandle(const qerpc::RPCConnPtr&, packets::CmdPacket&, ConnOsdSet::Resp&) override { return Ok(); }
    };
    auto ctl = std::make_shared<Ctl>();
    std::any h{ConnOsdSet::RpcerPtr(ctl)};
    packets::CmdPacket p;
    p.MessageType = packets::kTypePBBin;
    p.CmdID = ConnOsdSet::kCmdID;
    p.RPCType = packets::kRPCRequest;
    p.Payload = ToBytes(FullOsdRequest().SerializeAsString());
    auto r = ConnOsdSet::_QERpc_Req_Handler(h, nullptr, p, true, qerpc::NewDecodeFunc(p));
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(ctl->reqs, 1);
    EXPECT_EQ(ctl->last.SerializeAsString(), FullOsdRequest().SerializeAsString());
    EXPECT_EQ(ctl->last.osd().custom1_fontsize(), 16);

    // The osd record cut short.
    std::string cut = FullOsdRequest().SerializeAsString();
    cut.resize(cut.size() - 20);
    p.Payload = ToBytes(cut);
    r = ConnOsdSet::_QERpc_Req_Handler(h, nullptr, p, true, qerpc::NewDecodeFunc(p));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text().rfind("code: 0, proto.Unmarshal error: ", 0), 0u) << r.error().text();
    EXPECT_NE(r.error().text().find(", RequestHook"), std::string::npos);
    EXPECT_EQ(ctl->reqs, 1);
    EXPECT_EQ(ctl->destructs, 2);
}

}  // namespace
}  // namespace pellwin::useragent
