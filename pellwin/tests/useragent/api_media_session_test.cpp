// The media, data, session and service units: their schemas row by row,
// registration, JSON and wire forms, log forms, and ConnVideoPlay and
// WriteAVData through a real qerpc TCP server on 127.0.0.1.
#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "pbjson/decode.h"
#include "pbjson/encode.h"
#include "pbjson/text.h"
#include "qerpc/descriptorgzip.h"
#include "qerpc/rpctcpserver.h"
#include "qerpc/tcpcliconn.h"
#include "ravlink/useragent/api_commands.h"
#include "ravlink/useragent/api_unit_headers.h"
#include "support/decode_raw.h"
#include "testsupport/wait.h"

namespace pellwin::useragent {
namespace {

using namespace std::chrono_literals;
using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using qerpc::RPCConnPtr;

// ---- The schema tables, one row per field in declaration order ----

constexpr auto S = FieldDescriptor::TYPE_STRING;
constexpr auto I32 = FieldDescriptor::TYPE_INT32;
constexpr auto U32 = FieldDescriptor::TYPE_UINT32;
constexpr auto I64 = FieldDescriptor::TYPE_INT64;
// B and BY differ by one letter but not in kind: a bool is a JSON true or false, while bytes
// travel as base64 and turn into null when empty.
constexpr auto B = FieldDescriptor::TYPE_BOOL;
constexpr auto BY = FieldDescriptor::TYPE_BYTES;
constexpr auto M = FieldDescriptor::TYPE_MESSAGE;

// cmd does several jobs: it is the stem of the .proto file name, the package, the command's name
// and the key into Records().
struct UnitRow {
    const char* cmd;
    uint64_t id;
    // The position in this list is the message's index in its file, so UADiscovery, which declares
    // DeviceInfo first, has Req at index 1.
    std::vector<std::string> messages;  // in the file's order
};

// Rows are tied to their message by full name, and rows of one message must stand in declaration
// order, which need not be number order.
struct FieldRow {
    const char* message;  // full name
    const char* name;
    int number;
    FieldDescriptor::Type type;
    bool repeated = false;
    // Null for scalar fields, in which case the check of the field's message type is skipped.
    const char* record = nullptr;  // full name of a message field's type
};

// The ids have gaps, and a unit that is missing here is not checked by the loops over this table.
const UnitRow kUnits[] = {
    {"CreateSession", 350001, {"Req", "Resp"}},
    {"DestroyedSession", 350002, {"Req", "Resp"}},
    {"SetLog", 350003, {"Req", "Resp"}},
    {"RemoveDevices", 350005, {"Req", "Resp"}},
    {"UADiscovery", 350007, {"DeviceInfo", "Req", "Resp"}},
    {"DetectNetwork", 350008, {"Req", "Resp"}},
    {"OpenDevice", 350009, {"Req", "Resp"}},
    {"RegisterCallback", 350100, {"Req", "Resp"}},
    {"WriteAVData", 350150, {"AudioVideoPacket", "Req", "Resp"}},
    {"WriteCustomerData", 350151, {"Req", "Resp"}},
    {"WriteFileData", 350152, {"Req", "Resp"}},
    {"ConnVideoPlay", 350200, {"Req", "Resp"}},
    {"ConnVideoPause", 350201, {"Req", "Resp"}},
    {"ConnTalkbackPlay", 350204, {"Req", "Resp"}},
    {"ConnTalkbackPause", 350205, {"Req", "Resp"}},
    {"ConnVideoQosSet", 350206, {"Req", "Resp"}},
    {"ConnVideoChanChange", 350208, {"Req", "Resp"}},
    {"ConnScreenshot", 350249, {"Req", "Resp"}},
    {"ConnVolumeGet", 350258, {"Req", "Resp"}},
    {"ConnVolumeSet", 350259, {"Req", "Resp"}},
    {"UAStartPush", 350350, {"Req", "Resp"}},
    {"UAStopPush", 350351, {"Req", "Resp"}},
};

// A message without fields has no row, such as DestroyedSession.Resp; the schema test then expects
// it to have zero fields. ConnVideoPlay.Req shows why order and number are separate: session_id
// comes first but is number 11, so it leads in JSON and comes after the low numbers on the wire.
const FieldRow kFields[] = {
    {"CreateSession.Req", "country_code", 1, S},
    {"CreateSession.Req", "user", 2, S},
    {"CreateSession.Req", "pass", 3, S},
    {"CreateSession.Req", "client_id", 5, S},
    {"CreateSession.Req", "client_seckey", 6, S},
    {"CreateSession.Req", "iotgw", 7, S},
    {"CreateSession.Req", "glbs", 8, S},
    {"CreateSession.Resp", "session_id", 1, S},
    {"CreateSession.Resp", "expired_time", 2, I64},
    {"DestroyedSession.Req", "session_id", 1, S},
    {"SetLog.Req", "session_id", 1, S},
    {"SetLog.Req", "level", 2, I32},
    {"SetLog.Req", "log_buffer", 3, I32},
    {"SetLog.Req", "log_path", 5, S},
    {"RemoveDevices.Req", "session_id", 1, S},
    {"RemoveDevices.Req", "dids", 2, S, true},
    {"UADiscovery.DeviceInfo", "did", 1, S},
    {"UADiscovery.DeviceInfo", "ipaddr", 2, S},
    {"UADiscovery.DeviceInfo", "netmask", 3, S},
    {"UADiscovery.DeviceInfo", "lis_port", 4, I32},
    {"UADiscovery.DeviceInfo", "sdk_ver", 5, S},
    {"UADiscovery.DeviceInfo", "mode", 7, U32},
    {"UADiscovery.DeviceInfo", "lsign", 8, S},
    {"UADiscovery.DeviceInfo", "skill", 9, S},
    {"UADiscovery.DeviceInfo", "IotDevice", 10, B},
    {"UADiscovery.Req", "session_id", 1, S},
    {"UADiscovery.Req", "did", 2, S},
    {"UADiscovery.Req", "class_code", 3, S},
    {"UADiscovery.Req", "port", 5, I32},
    {"UADiscovery.Req", "timeoutms", 6, I32},
    {"UADiscovery.Resp", "devices", 1, M, true, "UADiscovery.DeviceInfo"},
    {"DetectNetwork.Req", "session_id", 1, S},
    {"DetectNetwork.Resp", "code", 1, I32},
    {"OpenDevice.Req", "session_id", 1, S},
    {"OpenDevice.Req", "did", 2, S},
    {"OpenDevice.Resp", "localip", 1, S},
    {"RegisterCallback.Req", "session_id", 1, S},
    {"RegisterCallback.Req", "callback_url", 2, S},
    {"WriteAVData.AudioVideoPacket", "did", 1, S},
    {"WriteAVData.AudioVideoPacket", "iframe", 2, B},
    {"WriteAVData.AudioVideoPacket", "av_format", 3, I32},
    {"WriteAVData.AudioVideoPacket", "av_channel", 5, I32},
    {"WriteAVData.AudioVideoPacket", "av_seq", 6, I32},
    {"WriteAVData.AudioVideoPacket", "timestamp_ms", 7, I64},
    {"WriteAVData.AudioVideoPacket", "source", 8, I32},
    {"WriteAVData.AudioVideoPacket", "file_id", 9, I64},
    {"WriteAVData.AudioVideoPacket", "payload", 10, BY},
    {"WriteAVData.AudioVideoPacket", "ext_data", 11, BY},
    {"WriteAVData.AudioVideoPacket", "ext_json", 12, S},
    {"WriteAVData.Req", "session_id", 1, S},
    {"WriteAVData.Req", "av", 2, M, false, "WriteAVData.AudioVideoPacket"},
    {"WriteCustomerData.Req", "session_id", 1, S},
    {"WriteCustomerData.Req", "did", 2, S},
    {"WriteCustomerData.Req", "payload", 3, BY},
    {"WriteFileData.Req", "session_id", 1, S},
    {"WriteFileData.Req", "did", 2, S},
    {"WriteFileData.Req", "fileid", 3, I64},
    {"WriteFileData.Req", "offset", 5, I64},
    {"WriteFileData.Req", "payload", 6, BY},
    {"ConnVideoPlay.Req", "session_id", 11, S},
    {"ConnVideoPlay.Req", "did", 12, S},
    {"ConnVideoPlay.Req", "channel", 1, I32},
    {"ConnVideoPlay.Req", "qos", 2, I32},
    {"ConnVideoPlay.Req", "speed", 3, I32},
    {"ConnVideoPlay.Req", "format", 5, I32},
    {"ConnVideoPlay.Resp", "code", 1, I32},
    {"ConnVideoPlay.Resp", "qos", 5, I32},
    {"ConnVideoPlay.Resp", "fps", 6, I32},
    {"ConnVideoPlay.Resp", "format", 7, I32},
    {"ConnVideoPlay.Resp", "render", 8, I32},
    {"ConnVideoPause.Req", "session_id", 11, S},
    {"ConnVideoPause.Req", "did", 12, S},
    {"ConnVideoPause.Req", "channel", 1, I32},
    {"ConnTalkbackPlay.Req", "session_id", 11, S},
    {"ConnTalkbackPlay.Req", "did", 12, S},
    {"ConnTalkbackPlay.Req", "channel", 1, I32},
    {"ConnTalkbackPlay.Req", "rate", 2, I32},
    {"ConnTalkbackPlay.Resp", "code", 1, I32},
    {"ConnTalkbackPlay.Resp", "codec", 5, I32},
    {"ConnTalkbackPlay.Resp", "rate", 6, I32},
    {"ConnTalkbackPlay.Resp", "bit", 7, I32},
    {"ConnTalkbackPlay.Resp", "track", 8, I32},
    {"ConnTalkbackPause.Req", "session_id", 11, S},
    {"ConnTalkbackPause.Req", "did", 12, S},
    {"ConnTalkbackPause.Req", "channel", 1, I32},
    {"ConnVideoQosSet.Req", "session_id", 11, S},
    {"ConnVideoQosSet.Req", "did", 12, S},
    {"ConnVideoQosSet.Req", "channel", 1, I32},
    {"ConnVideoQosSet.Req", "qos", 2, I32},
    {"ConnVideoQosSet.Req", "speed", 3, I32},
    {"ConnVideoChanChange.Req", "session_id", 11, S},
    {"ConnVideoChanChange.Req", "did", 12, S},
    {"ConnVideoChanChange.Req", "channel", 1, I32, true},
    {"ConnVideoChanChange.Resp", "render", 1, I32, true},
    {"ConnScreenshot.Req", "session_id", 11, S},
    {"ConnScreenshot.Req", "did", 12, S},
    {"ConnScreenshot.Req", "channel", 1, I32},
    {"ConnScreenshot.Resp", "format", 1, I32},
    {"ConnScreenshot.Resp", "body", 2, BY},
    {"ConnVolumeGet.Req", "session_id", 11, S},
    {"ConnVolumeGet.Req", "did", 12, S},
    {"ConnVolumeGet.Req", "channel", 1, I32},
    {"ConnVolumeGet.Resp", "volume", 2, U32},
    {"ConnVolumeSet.Req", "session_id", 11, S},
    {"ConnVolumeSet.Req", "did", 12, S},
    {"ConnVolumeSet.Req", "channel", 1, I32},
    {"ConnVolumeSet.Req", "volume", 2, U32},
    {"UAStartPush.Req", "session_id", 1, S},
    {"UAStopPush.Req", "session_id", 1, S},
};

// Every built unit's service record, by name.
std::map<std::string, qerpc::ServiceDesc*> Records() {
    // The pointers lead to records that live outside this map, so changes made through them are
    // seen by everything else in the process that uses the same record.
    std::map<std::string, qerpc::ServiceDesc*> out;
// Run once for each entry of the unit list: #Cmd turns the name into the map key, and Cmd:: picks
// that unit's record.
#define UNIT(Cmd) out[#Cmd] = &Cmd::_QERpc_ServiceDesc();
    PELLWIN_API_UNITS(UNIT)
#undef UNIT
    return out;
}

// Three sources have to agree for each unit: the descriptors linked into the program, the command
// table and the service record. The loops go from unit to message to field and compare by
// position.
TEST(MediaSessionSchemas, EveryUnitIsItsTableRowForRow) {
    const auto records = Records();
    std::map<std::string, std::vector<const FieldRow*>> byMessage;
    // Appending keeps the table's order within each message, which the comparison by index relies
    // on. The pointers stay valid because kFields is a static array.
    for (const auto& f : kFields) byMessage[f.message].push_back(&f);
    for (const auto& u : kUnits) {
        SCOPED_TRACE(u.cmd);
        // The generated pool knows only the files linked into this program, so a unit whose
        // generated code is left out gives null here.
        const auto* file = DescriptorPool::generated_pool()->FindFileByName(std::string(u.cmd) + ".proto");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->package(), u.cmd);
        // With no imports, one file's schema describes every type that its messages use.
        EXPECT_EQ(file->dependency_count(), 0);
        // The command: its row in the table and its service record.
        const ApiCommand* row = FindApiCommand(u.id);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->name, u.cmd);
        // Checked first because at() throws on a missing name, which would end the test without a
        // clear message.
        ASSERT_EQ(records.count(u.cmd), 1u);
        EXPECT_EQ(records.at(u.cmd)->CmdID, u.id);
        EXPECT_EQ(records.at(u.cmd)->CmdName, u.cmd);
        // The messages in the file's order, each its index in the stored
        // schema, each field as the table has it.
        ASSERT_EQ(file->message_type_count(), static_cast<int>(u.messages.size()));
        for (int i = 0; i < file->message_type_count(); ++i) {
            const Descriptor* d = file->message_type(i);
            const std::string full = std::string(u.cmd) + "." + u.messages[static_cast<size_t>(i)];
            ASSERT_EQ(d->full_name(), full);
            // Without nested messages, a single index is the whole path to a message, as the check
            // of stored.index below expects.
            EXPECT_EQ(d->nested_type_count(), 0);
            // The stored form is the compressed file schema plus the path to the message in it;
            // for WriteAVData.Req that path is {1}, behind AudioVideoPacket at {0}.
            const auto stored = qerpc::DescriptorGzip(d);
            EXPECT_EQ(stored.index, std::vector<int>{i}) << full;
            EXPECT_FALSE(stored.gzip.empty());
            // Looking up a message that has no rows inserts an empty list, so a message without
            // fields passes and a field missing from the table fails on the count.
            const auto& want = byMessage[full];
            ASSERT_EQ(d->field_count(), static_cast<int>(want.size())) << full;
            // The count was asserted, not just expected, because this loop indexes want by k and
            // would run past its end on a mismatch.
            for (int k = 0; k < d->field_count(); ++k) {
                // field(k) counts in declaration order, not by number: for ConnVideoPlay.Req,
                // field(0) is session_id with number 11.
                const FieldDescriptor* got = d->field(k);
                const FieldRow& w = *want[static_cast<size_t>(k)];
                SCOPED_TRACE(got->full_name());
                EXPECT_EQ(got->name(), w.name);
                EXPECT_EQ(got->number(), w.number);
                EXPECT_EQ(got->type(), w.type);
                EXPECT_EQ(got->is_repeated(), w.repeated);
                // Singular fields carry the optional label, so this also rules out a required one.
                EXPECT_EQ(got->label(), w.repeated ? FieldDescriptor::LABEL_REPEATED : FieldDescriptor::LABEL_OPTIONAL);
                if (w.record) {
                    ASSERT_NE(got->message_type(), nullptr);
                    EXPECT_EQ(got->message_type()->full_name(), w.record);
                }
                // Only repeated numbers can be packed, so this covers channel and render of
                // ConnVideoChanChange; repeated strings such as dids and repeated messages such as
                // devices are passed over.
                if (got->is_repeated() && got->is_packable()) {
                    EXPECT_TRUE(got->is_packed());
                }
            }
        }
        const auto* svc = file->FindServiceByName("QERpc");
        ASSERT_NE(svc, nullptr);
        EXPECT_EQ(svc->method(0)->full_name(), std::string(u.cmd) + ".QERpc.PCall");
    }
}

// Each record files under its id; the second registration replaces the
// controller.
TEST(MediaSessionSchemas, RecordsFileUnderTheirIds) {
    qerpc::Service registry;
    const auto records = Records();
    for (const auto& u : kUnits) {
        // Two controllers of different types, first an int and then a string, so that the type
        // found later tells which registration won.
        registry.RegisterService(*records.at(u.cmd), std::any(1));
        registry.RegisterService(*records.at(u.cmd), std::any(std::string(u.cmd)));
    }
    for (const auto& u : kUnits) {
        const qerpc::ServiceDesc* got = registry.GetService(u.id);
        ASSERT_NE(got, nullptr) << u.cmd;
        EXPECT_EQ(got->CmdName, u.cmd);
        // A local copy, which must stay alive while held is used, because held points into it.
        const std::any slot = got->Hanlder.Load();
        // The pointer form of any_cast gives null on a wrong type instead of throwing, so a
        // leftover int shows up as a failed check with the unit's name.
        const auto* held = std::any_cast<std::string>(&slot);
        ASSERT_NE(held, nullptr) << u.cmd;
        EXPECT_EQ(*held, u.cmd);
    }
    // This is id 351004, beyond the highest id in the table, so the lookup must come back empty.
    EXPECT_EQ(registry.GetService(350004 + 1000), nullptr);
    // The records are the process's own: leave them without a controller.
    for (const auto& u : kUnits) registry.RegisterService(*records.at(u.cmd), std::any());
}

// ---- JSON form ----

struct JsonRow {
    // Becomes part of the test's name, so it has to be unique and made of letters, digits or
    // underscores.
    const char* name;
    // A factory rather than a message, since the rows are static and each run needs a message of
    // its own.
    std::function<std::unique_ptr<Message>()> make;
    // Compared character by character, so key order, spelled-out zeros and escapes all count.
    const char* json;
};

// T is named by the caller, which lets the rows pass a lambda with an auto parameter. The returned
// function holds its own copy of fill and builds a new message on each call; without a fill the
// message keeps its defaults.
template <typename T>
std::function<std::unique_ptr<Message>()> Make(std::function<void(T&)> fill = [](T&) {}) {
    return [fill] {
        auto m = std::make_unique<T>();
        fill(*m);
        return m;
    };
}

class MediaSessionJson : public ::testing::TestWithParam<JsonRow> {};

TEST_P(MediaSessionJson, GoldenAndBack) {
    auto m = GetParam().make();
    auto j = pbjson::ToJson(*m);
    ASSERT_TRUE(j.ok()) << j.error().text();
    // An exact match keeps the output stable for clients: keys in declaration order, zero numbers
    // and empty strings written out, and null for an empty list, empty bytes or an absent message.
    EXPECT_EQ(j.value(), GetParam().json);
    // New() gives an empty message of the same concrete type, so the test needs no knowledge of
    // which type the row holds.
    std::unique_ptr<Message> back(m->New());
    auto st = pbjson::FromJson(GetParam().json, *back);
    ASSERT_TRUE(st.ok()) << st.error().text();
    // Serialized bytes are compared because they also show presence: an av that is set but empty
    // takes two bytes, an absent one none.
    EXPECT_EQ(back->SerializeAsString(), m->SerializeAsString());
}

const JsonRow kJsonRows[] = {
    {"VideoPlayRespZero", Make<ConnVideoPlay::Resp>(), R"({"code":0,"qos":0,"fps":0,"format":0,"render":0})"},
    {"VideoPlayReq", Make<ConnVideoPlay::Req>([](auto& r) {
         r.set_session_id("s");
         r.set_did("D");
         // A negative channel keeps its sign, and qos and speed, which are not set here, still
         // appear as 0.
         r.set_channel(-1);
         r.set_format(2);
     }),
     R"({"session_id":"s","did":"D","channel":-1,"qos":0,"speed":0,"format":2})"},
    {"VideoPauseRespEmpty", Make<ConnVideoPause::Resp>(), R"({})"},
    {"ChanChangeRespWithoutEntries", Make<ConnVideoChanChange::Resp>(), R"({"render":null})"},
    {"ChanChangeReqList", Make<ConnVideoChanChange::Req>([](auto& r) {
         r.add_channel(1);
         r.add_channel(2);
     }),
     R"({"session_id":"","did":"","channel":[1,2]})"},
    {"TalkbackPlayReq", Make<ConnTalkbackPlay::Req>([](auto& r) { r.set_rate(16000); }),
     R"({"session_id":"","did":"","channel":0,"rate":16000})"},
    {"VolumeGetZero", Make<ConnVolumeGet::Resp>(), R"({"volume":0})"},
    {"VolumeSetTop", Make<ConnVolumeSet::Req>([](auto& r) { r.set_volume(4294967295u); }),
     R"({"session_id":"","did":"","channel":0,"volume":4294967295})"},
    {"ScreenshotBodyBase64", Make<ConnScreenshot::Resp>([](auto& r) {
         r.set_format(1);
         // The length is given because the data ends in a zero byte, at which a plain C string
         // would stop. The bytes ff d8 ff become "/9j/" and the single 00 becomes "AA==".
         r.set_body(std::string("\xff\xd8\xff\x00", 4));
     }),
     R"({"format":1,"body":"/9j/AA=="})"},
    {"ScreenshotWithoutBody", Make<ConnScreenshot::Resp>(), R"({"format":0,"body":null})"},
    {"AVDataWithoutAv", Make<WriteAVData::Req>([](auto& r) { r.set_session_id("s"); }),
     R"({"session_id":"s","av":null})"},
    {"AVDataPacket", Make<WriteAVData::Req>([](auto& r) {
         // Merely asking for the mutable record makes it present, so av is written as an object
         // and not as null.
         auto* av = r.mutable_av();
         av->set_did("D");
         av->set_av_format(21);
         av->set_av_channel(1);
         av->set_av_seq(7);
         av->set_timestamp_ms(1700000000000);
         av->set_source(1);
         av->set_payload("abcd");
         av->set_ext_json(R"(<a&b>)");
     }),
     R"({"session_id":"","av":{"did":"D","iframe":false,"av_format":21,"av_channel":1,"av_seq":7,)"
     R"("timestamp_ms":1700000000000,"source":1,"file_id":0,"payload":"YWJjZA==","ext_data":null,)"
     R"("ext_json":"\u003ca\u0026b\u003e"}})"},
    {"AVDataEmptyPacket", Make<WriteAVData::Req>([](auto& r) {
         r.mutable_av()->set_iframe(true);
         // The lowest int64. Written as a subtraction because 9223372036854775808 does not fit a
         // signed literal before the minus is applied. In JSON it is a plain number, not a string.
         r.mutable_av()->set_file_id(-9223372036854775807ll - 1);
     }),
     R"({"session_id":"","av":{"did":"","iframe":true,"av_format":0,"av_channel":0,"av_seq":0,)"
     R"("timestamp_ms":0,"source":0,"file_id":-9223372036854775808,"payload":null,"ext_data":null,"ext_json":""}})"},
    {"CustomerData", Make<WriteCustomerData::Req>([](auto& r) { r.set_payload(std::string(1, '\0')); }),
     R"({"session_id":"","did":"","payload":"AA=="})"},
    {"FileDataKeyIsFileid", Make<WriteFileData::Req>([](auto& r) {
         r.set_fileid(1700000000000);
         r.set_offset(4096);
     }),
     R"({"session_id":"","did":"","fileid":1700000000000,"offset":4096,"payload":null})"},
    {"CreateSessionResp", Make<CreateSession::Resp>([](auto& r) {
         r.set_session_id("0b9c2f44-6a51-4d8e-9f3a-2c1d5e7b8a90");
     }),
     R"({"session_id":"0b9c2f44-6a51-4d8e-9f3a-2c1d5e7b8a90","expired_time":0})"},
    {"CreateSessionReqOrder", Make<CreateSession::Req>([](auto& r) { r.set_glbs("g<"); }),
     R"({"country_code":"","user":"","pass":"","client_id":"","client_seckey":"","iotgw":"","glbs":"g\u003c"})"},
    {"DiscoveryNoneAnswered", Make<UADiscovery::Resp>(), R"({"devices":null})"},
    {"DiscoveryIotDevice", Make<UADiscovery::Resp>([](auto& r) {
         auto* d = r.add_devices();
         d->set_did("D");
         d->set_lis_port(6000);
         // The highest uint32; treated as signed it would print as -1.
         d->set_mode(4294967295u);
         // The C++ accessor is all lower case, but the JSON key keeps the spelling of the schema,
         // IotDevice.
         d->set_iotdevice(true);
     }),
     R"({"devices":[{"did":"D","ipaddr":"","netmask":"","lis_port":6000,"sdk_ver":"","mode":4294967295,)"
     R"("lsign":"","skill":"","IotDevice":true}]})"},
    {"DiscoveryReq", Make<UADiscovery::Req>([](auto& r) { r.set_timeoutms(1500); }),
     R"({"session_id":"","did":"","class_code":"","port":0,"timeoutms":1500})"},
    {"DetectNetworkResp", Make<DetectNetwork::Resp>(), R"({"code":0})"},
    {"OpenDeviceResp", Make<OpenDevice::Resp>(), R"({"localip":""})"},
    {"SetLogReq", Make<SetLog::Req>([](auto& r) { r.set_level(-3); }),
     R"({"session_id":"","level":-3,"log_buffer":0,"log_path":""})"},
    {"RemoveDevicesWithoutDids", Make<RemoveDevices::Req>(), R"({"session_id":"","dids":null})"},
    {"RegisterCallbackReq", Make<RegisterCallback::Req>([](auto& r) { r.set_callback_url("http://h/?a=1&b=2"); }),
     R"({"session_id":"","callback_url":"http://h/?a=1\u0026b=2"})"},
    {"StopPushRespEmpty", Make<UAStopPush::Resp>(), R"({})"},
};

// The row's name replaces the default numeric suffix, so a failure names its row.
INSTANTIATE_TEST_SUITE_P(Rows, MediaSessionJson, ::testing::ValuesIn(kJsonRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MediaSessionJsonRead, KeysAnyCaseUnknownKeysAndNulls) {
    ConnVideoPlay::Req play;
    // Keys match in any letter case, and an unknown key is skipped together with everything nested
    // under it.
    ASSERT_TRUE(pbjson::FromJson(R"({"SESSION_ID":"s","Did":"D","channel":2,"unknown":{"x":[1]}})", play).ok());
    EXPECT_EQ(play.session_id(), "s");
    EXPECT_EQ(play.did(), "D");
    EXPECT_EQ(play.channel(), 2);
    // The same message is used again on purpose. did is not in this text, yet the size must be 0,
    // so the earlier "D" has to be gone: decoding replaces the message rather than merging into
    // it.
    ASSERT_TRUE(pbjson::FromJson(R"({"session_id":null,"channel":null,"qos":null})", play).ok());
    EXPECT_EQ(play.ByteSizeLong(), 0u);

    WriteAVData::Req av;
    ASSERT_TRUE(pbjson::FromJson(R"({"session_id":"s","av":null})", av).ok());
    // null leaves the record absent, unlike an empty object, which would create it.
    EXPECT_FALSE(av.has_av());
    // An absent record reads as its defaults.
    EXPECT_EQ(av.av().did(), "");
    // Reading through the const accessor returns the type's default record and does not make av
    // present.
    EXPECT_EQ(av.av().payload(), "");
    // Here the object itself makes av present even though two of its values are null. Matching in
    // any letter case also holds for keys inside a nested record.
    ASSERT_TRUE(pbjson::FromJson(R"({"av":{"payload":null,"ext_data":null,"TIMESTAMP_MS":1700000000000}})", av).ok());
    ASSERT_TRUE(av.has_av());
    EXPECT_EQ(av.av().timestamp_ms(), 1700000000000);

    // The key is fileid; file_id is someone else's and ignored here.
    WriteFileData::Req file;
    ASSERT_TRUE(pbjson::FromJson(R"({"file_id":5,"offset":9})", file).ok());
    EXPECT_EQ(file.fileid(), 0);
    EXPECT_EQ(file.offset(), 9);

    UADiscovery::Resp found;
    ASSERT_TRUE(pbjson::FromJson(R"({"devices":[{"iotdevice":true},{}]})", found).ok());
    // The empty object counts as an entry with default values, so the list has two entries.
    ASSERT_EQ(found.devices_size(), 2);
    EXPECT_TRUE(found.devices(0).iotdevice());
    EXPECT_FALSE(found.devices(1).iotdevice());
}

// The number rows sit just past the edge of their type: 2147483648 and -2147483649 for int32,
// 9223372036854775808 for int64, and -1 for an unsigned volume. The others give a string,
// fraction, list or object where another kind is due, or base64 with wrong characters or missing
// padding.
TEST(MediaSessionJsonRead, AWrongKindOrRangeFailsTheWholeDecode) {
    struct Bad {
        std::function<std::unique_ptr<Message>()> make;
        const char* json;
    } rows[] = {
        {Make<ConnVideoPlay::Req>(), R"({"session_id":"s","channel":"1"})"},
        {Make<ConnVideoPlay::Req>(), R"({"session_id":"s","channel":1.5})"},
        {Make<ConnVideoPlay::Req>(), R"({"session_id":"s","channel":2147483648})"},
        {Make<ConnVideoPlay::Req>(), R"({"session_id":"s","channel":-2147483649})"},
        {Make<ConnVolumeSet::Req>(), R"({"volume":-1})"},
        {Make<ConnVideoChanChange::Req>(), R"({"channel":1})"},
        {Make<ConnVideoChanChange::Req>(), R"({"channel":[1,"2"]})"},
        {Make<WriteAVData::Req>(), R"({"session_id":"s","av":{"did":"D","payload":"not base64!"}})"},
        {Make<WriteAVData::Req>(), R"({"av":{"payload":"YWJ"}})"},
        {Make<WriteAVData::Req>(), R"({"av":[]})"},
        {Make<WriteAVData::Req>(), R"({"av":{"timestamp_ms":9223372036854775808}})"},
        {Make<WriteAVData::Req>(), R"({"av":{"iframe":1}})"},
        {Make<WriteCustomerData::Req>(), R"({"payload":"@@@@"})"},
        {Make<WriteFileData::Req>(), R"({"fileid":"1"})"},
        {Make<UADiscovery::Resp>(), R"({"devices":{}})"},
        {Make<UADiscovery::Resp>(), R"({"devices":[{"lis_port":1.5}]})"},
        {Make<CreateSession::Req>(), R"({"user":1})"},
    };
    for (const auto& b : rows) {
        auto m = b.make();
        // Only the failure is checked; what a failed decode leaves in the message is not part of
        // this test.
        EXPECT_FALSE(pbjson::FromJson(b.json, *m).ok()) << m->GetTypeName() << " " << b.json;
    }
}

// ---- Wire form ----

std::vector<int> TopNumbers(const std::string& bytes) {
    // The decoder prints one field per line and indents nested ones, so a line that starts at the
    // margin and is not a closing brace belongs to a top-level field. stoi reads the leading
    // digits and stops at what follows: a line such as 11: "s" gives 11.
    std::istringstream raw(testsupport::DecodeRaw(PROTOC_PATH, bytes));
    std::vector<int> numbers;
    for (std::string line; std::getline(raw, line);)
        if (!line.empty() && line[0] != ' ' && line[0] != '}') numbers.push_back(std::stoi(line));
    return numbers;
}

TEST(MediaSessionWire, AscendingNumbersEmptyAnswersAndUnknownFields) {
    ConnVideoPlay::Req play;
    // The fields are set in declaration order, with 11 and 12 first, so ascending numbers in the
    // bytes come from the serializer and not from the order of these calls.
    play.set_session_id("s");
    play.set_did("d");
    play.set_channel(1);
    play.set_qos(2);
    play.set_speed(3);
    play.set_format(5);
    const std::string bytes = play.SerializeAsString();
    EXPECT_EQ(TopNumbers(bytes), (std::vector<int>{1, 2, 3, 5, 11, 12}));
    // Each tag is number * 8 + wire type: channel is 1 * 8 + 0 = 08, format is 5 * 8 + 0 = 28,
    // session_id is 11 * 8 + 2 = 90 = 5a and did is 12 * 8 + 2 = 98 = 62. The strings carry their
    // length after the tag.
    EXPECT_EQ(testsupport::HexOf(bytes), "08 01 10 02 18 03 28 05 5a 01 73 62 01 64");

    // Zero scalars, empty answers and the zero play answer are no bytes.
    EXPECT_EQ(ConnVideoPlay::Resp().SerializeAsString(), "");
    EXPECT_EQ(ConnVideoPause::Resp().SerializeAsString(), "");
    EXPECT_EQ(WriteAVData::Resp().SerializeAsString(), "");
    EXPECT_EQ(UADiscovery::Resp().SerializeAsString(), "");
    EXPECT_EQ(DetectNetwork::Resp().SerializeAsString(), "");

    // Packed channels; raw image bytes.
    ConnVideoChanChange::Req chans;
    chans.add_channel(1);
    chans.add_channel(2);
    // One tag and one length cover both values; unpacked they would be 08 01 08 02.
    EXPECT_EQ(testsupport::HexOf(chans.SerializeAsString()), "0a 02 01 02");
    ConnScreenshot::Resp shot;
    shot.set_body(std::string("\xff\xd8", 2));
    EXPECT_EQ(testsupport::HexOf(shot.SerializeAsString()), "12 02 ff d8");

    // The nested packet: a present but empty av is two bytes.
    WriteAVData::Req av;
    av.mutable_av();
    EXPECT_EQ(testsupport::HexOf(av.SerializeAsString()), "12 00");
    av.mutable_av()->set_timestamp_ms(1700000000000);
    // The timestamp inside av is indented in the decoder's output, so only av's own number 2 is
    // listed.
    EXPECT_EQ(TopNumbers(av.SerializeAsString()), (std::vector<int>{2}));

    // Field 4 of CreateSession.Req is unused: kept as unknown, written back.
    const std::string withFour = std::string("\x12\x01u\x22\x02xy", 7);
    CreateSession::Req cs;
    // 12 01 75 is user with one character, and 22 02 78 79 is field 4 with two bytes. The parse
    // must accept a number that the schema does not have.
    ASSERT_TRUE(cs.ParseFromString(withFour));
    EXPECT_EQ(cs.user(), "u");
    EXPECT_EQ(cs.pass(), "");
    // Equal byte for byte because unknown fields are written after the known ones, and field 4
    // already stood last in the input.
    EXPECT_EQ(cs.SerializeAsString(), withFour);
}

// ---- Log forms ----

TEST(MediaSessionLogForms, CreateSessionSecretsAreRedactedInLogsOnly) {
    CreateSession::Req req;
    req.set_country_code("86");
    req.set_user("alice");
    req.set_pass("account-secret");
    req.set_client_id("client-7");
    req.set_client_seckey("client-secret");
    req.set_iotgw("gw.example");
    const std::string text = pbjson::String(req);
    auto log = pbjson::ToLogJson(req);
    ASSERT_TRUE(log.ok());
    auto api = pbjson::ToJson(req);
    ASSERT_TRUE(api.ok());
    // The two log forms must hide the values while the JSON for clients still has to carry them,
    // as a redacted password there would be taken for the real one.
    for (const char* secret : {"account-secret", "client-secret"}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << text;
        EXPECT_EQ(log.value().find(secret), std::string::npos) << log.value();
        EXPECT_NE(api.value().find(secret), std::string::npos) << api.value();
    }
    // The placeholder must be there, which tells a redacted field from one that was dropped from
    // the text.
    EXPECT_NE(text.find("pass: \"[redacted]\""), std::string::npos) << text;
    EXPECT_NE(text.find("client_seckey: \"[redacted]\""), std::string::npos) << text;
    EXPECT_NE(log.value().find(R"("pass":"[redacted]")"), std::string::npos) << log.value();
    EXPECT_NE(log.value().find(R"("client_seckey":"[redacted]")"), std::string::npos) << log.value();
    // The user and the client stay readable.
    EXPECT_NE(text.find("alice"), std::string::npos);
    EXPECT_NE(text.find("client-7"), std::string::npos);
    // A discovered device's LAN signature is a secret too.
    UADiscovery::Resp found;
    found.add_devices()->set_lsign("lan-sign");
    // This one sits inside a repeated record, so redaction has to reach nested messages and not
    // only the top level.
    EXPECT_EQ(pbjson::String(found).find("lan-sign"), std::string::npos);
}

// ---- qerpc over TCP ----

template <typename Req, typename Resp>
struct Recording : qerpc::Rpcer<Req, Resp> {
    // Raised on the server's side and polled by the test's thread, hence atomic. destructs also
    // goes up for requests that never reached ReqHandle.
    std::atomic<int> reqs{0}, destructs{0};
    // Read without a lock while a request is handled, so a test has to set it before it sends
    // anything.
    std::function<Resp(const Req&)> answer;  // none: no answer written
    std::mutex mu;
    Req last;

    // The tests take this count as the sign that the server has finished with a request.
    void DestructHandle(const RPCConnPtr&, packets::CmdPacket&, int64_t) override { destructs.fetch_add(1); }
    Status ReqHandle(const RPCConnPtr& conn, packets::CmdPacket& pkt, Req& req) override {
        {
            // The request is stored before reqs is raised, so whoever sees the count go up also
            // finds the request in last.
            std::lock_guard<std::mutex> l(mu);
            last = req;
        }
        reqs.fetch_add(1);
        // Without an answer function the request counts as handled and nothing is sent back.
        if (!answer) return Ok();
        const Resp resp = answer(req);
        // The client may have its answer while this handler is still running, which is why tests
        // wait for the destruct count before they look at the counters.
        auto w = qerpc::WriteResp(*conn, pkt, &resp);
        if (!w.ok()) return w.error();
        return Ok();
    }
    Status RespHandle(const RPCConnPtr&, packets::CmdPacket&, Resp&) override { return Ok(); }
};

// Two registries stand for the two ends of the connection, both in one process. The recording
// controllers belong to the server's side; the client registers none of its own.
struct MediaOverTcp : ::testing::Test {
    qerpc::ServicePtr svc = std::make_shared<qerpc::Service>();
    qerpc::ServicePtr clientSvc = std::make_shared<qerpc::Service>();
    std::shared_ptr<Recording<ConnVideoPlay::Req, ConnVideoPlay::Resp>> play =
        std::make_shared<Recording<ConnVideoPlay::Req, ConnVideoPlay::Resp>>();
    std::shared_ptr<Recording<WriteAVData::Req, WriteAVData::Resp>> av =
        std::make_shared<Recording<WriteAVData::Req, WriteAVData::Resp>>();
    std::unique_ptr<qerpc::RPCTCPServer> server;
    std::thread serving;
    // Guards failures; cv is signalled after each new entry so that a test can wait for it.
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::pair<std::string, std::string>> failures;  // command name, dispatch error

    void SetUp() override {
        // The client decodes answers through the same static records; the
        // controller is the last one written, so the server's goes last.
        ConnVideoPlay::RegisterService(*clientSvc, nullptr);
        WriteAVData::RegisterService(*clientSvc, nullptr);
        ConnVideoPlay::RegisterService(*svc, play);
        WriteAVData::RegisterService(*svc, av);
        // Port 0 lets the system pick a free port, which Client() reads back through Addr().
        auto s = qerpc::NewRPCTCPServer("tcp://127.0.0.1:0", {});
        // A failure leaves SetUp with server still null and no thread started; TearDown checks for
        // that.
        ASSERT_TRUE(s.ok()) << s.error().text();
        server = std::move(s.value());
        server->Service = svc;
        // The dispatch as the server runs it, keeping what it returns.
        server->CmdCB = [this](packets::CmdPacket& pkt, const RPCConnPtr& conn) {
            // Runs the default dispatch and only looks at its result. The status goes back
            // unchanged, so the server acts as it would without this wrapper.
            auto st = server->defcmdcb(pkt, conn);
            if (!st) {
                std::lock_guard<std::mutex> l(mu);
                failures.emplace_back(pkt.CmdName, st.error().text());
                cv.notify_all();
            }
            return st;
        };
        // Started last, because the server's thread must find Service and CmdCB already set. Serve
        // blocks, hence a thread of its own.
        serving = std::thread([this] { (void)server->Serve(); });
    }
    void TearDown() override {
        if (!server) return;
        // Stop has to come before join, as the thread ends only when Serve returns. The join
        // cannot be left out: destroying a std::thread that is still joinable ends the process.
        server->Stop();
        serving.join();
    }
    qerpc::RPCCliConnPtr Client() {
        auto c = qerpc::Dail("tcp://" + server->Addr(), {}, clientSvc, 10s, nullptr);
        // EXPECT and not ASSERT, which gtest allows only in functions returning void. On failure
        // the caller gets null and has to assert on that itself.
        EXPECT_TRUE(c.ok()) << c.error().text();
        return c.ok() ? qerpc::RPCCliConnPtr(c.value()) : nullptr;
    }
    template <typename Ctl>
    static bool WaitDestructs(Ctl& ctl, int n) {
        // At least n, so a count that has already gone past is accepted too. Gives false if 30
        // seconds go by first.
        return ostrel::testsupport::waitUntil([&] { return ctl.destructs.load() >= n; }, 30s);
    }
};

TEST_F(MediaOverTcp, VideoPlayReachesTheControllerAndItsAnswerComesBack) {
    // Set before the client connects, so the handler cannot run without it. fps and render are
    // constants of the server and cannot be echoes of the request.
    play->answer = [](const ConnVideoPlay::Req& req) {
        ConnVideoPlay::Resp resp;
        resp.set_qos(req.qos());
        resp.set_fps(25);
        resp.set_format(req.format());
        resp.set_render(1);
        return resp;
    };
    auto conn = Client();
    ASSERT_TRUE(conn);
    ConnVideoPlay::Req req;
    req.set_session_id("0b9c2f44-6a51-4d8e-9f3a-2c1d5e7b8a90");
    req.set_did("QRV-000123-ABCDE");
    req.set_channel(1);
    req.set_qos(2);
    req.set_format(2);
    auto a = conn->Invoke(Context::Background(), ConnVideoPlay::kCmdID, req);
    ASSERT_TRUE(a.ok()) << a.error().text();
    EXPECT_EQ(a.value().Packet->Code, 0u);
    // The answer arrives as a base Message; the cast gives null if it was decoded as some other
    // type.
    auto* resp = dynamic_cast<ConnVideoPlay::Resp*>(a.value().Message.get());
    ASSERT_NE(resp, nullptr);
    EXPECT_EQ(resp->qos(), 2);
    EXPECT_EQ(resp->fps(), 25);
    EXPECT_EQ(resp->render(), 1);
    // The answer is written from inside ReqHandle, so having it does not mean that the server is
    // done with the request.
    ASSERT_TRUE(WaitDestructs(*play, 1));
    EXPECT_EQ(play->reqs.load(), 1);
    std::lock_guard<std::mutex> l(play->mu);
    EXPECT_EQ(play->last.SerializeAsString(), req.SerializeAsString());
    (void)conn->Close();
}

TEST_F(MediaOverTcp, AVDataWithAFourKiBFrameArrivesWhole) {
    av->answer = [](const WriteAVData::Req&) { return WriteAVData::Resp(); };
    auto conn = Client();
    ASSERT_TRUE(conn);
    std::string frame(4096, '\0');
    // Since 131 is odd, each run of 256 bytes holds all 256 values, zero included: 7, 138, 13 and
    // so on. A frame that was cut at a zero byte or shifted would not compare equal.
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<char>(i * 131 + 7);
    WriteAVData::Req req;
    req.set_session_id("s");
    auto* p = req.mutable_av();
    p->set_did("QRV-000123-ABCDE");
    p->set_av_format(21);
    p->set_av_channel(1);
    p->set_av_seq(1);
    p->set_timestamp_ms(1700000000000);
    p->set_source(1);
    p->set_payload(frame);
    auto a = conn->Invoke(Context::Background(), WriteAVData::kCmdID, req);
    ASSERT_TRUE(a.ok()) << a.error().text();
    EXPECT_EQ(a.value().Packet->Code, 0u);
    // An answer without fields serializes to zero bytes, so success is told by Code alone.
    EXPECT_TRUE(a.value().Packet->Payload.empty());
    ASSERT_TRUE(WaitDestructs(*av, 1));
    EXPECT_EQ(av->reqs.load(), 1);
    std::lock_guard<std::mutex> l(av->mu);
    ASSERT_TRUE(av->last.has_av());
    EXPECT_EQ(av->last.av().payload(), frame);
    EXPECT_EQ(av->last.av().timestamp_ms(), 1700000000000);
    EXPECT_EQ(av->last.av().did(), "QRV-000123-ABCDE");
    (void)conn->Close();
}

TEST_F(MediaOverTcp, AnUndecodablePayloadSkipsReqHandleButNotDestructHandle) {
    auto conn = Client();
    ASSERT_TRUE(conn);
    // did (12) claims 16 bytes where 2 follow; then a 4 KiB frame cut short.
    const std::string payloads[] = {std::string("\x62\x10" "ab", 4),
                                    std::string("\x12\x85\x20\x52\x82\x20", 6) + std::string(100, 'x')};
    const uint64_t ids[] = {ConnVideoPlay::kCmdID, WriteAVData::kCmdID};
    for (int i = 0; i < 2; ++i) {
        // Built by hand because Invoke takes a message and would always encode it properly.
        packets::CmdPacket pkt;
        pkt.MessageType = packets::kTypePBBin;
        pkt.Flag = packets::kFlagPlain;
        pkt.CmdID = ids[i];
        pkt.RPCType = packets::kRPCRequest;
        pkt.CmdSeq = 3;
        // In the first payload 62 is the tag of did and 10 its length, 16. In the second, 85 20
        // reads as 5 + 32 * 128 = 4101 bytes for av, and 82 20 as 4098 for the payload within it:
        // 1 + 2 + 4098 = 4101. The lengths agree with each other, but only 100 bytes of data
        // follow.
        pkt.Payload = ToBytes(payloads[i]);
        auto bytes = pkt.Pack();
        ASSERT_TRUE(bytes.ok()) << bytes.error().text();
        // The packed bytes go straight onto the connection and no answer is waited for; the test
        // follows the server's side instead.
        ASSERT_TRUE(conn->Write(bytes.value().data(), bytes.value().size()).ok());
    }
    ASSERT_TRUE(WaitDestructs(*play, 1));
    ASSERT_TRUE(WaitDestructs(*av, 1));
    // Checked after both destruct counts have arrived, so a zero means that ReqHandle was skipped
    // and not that it was still to come.
    EXPECT_EQ(play->reqs.load() + av->reqs.load(), 0);
    std::unique_lock<std::mutex> l(mu);
    // A failure is stored only after the dispatch returns, which may be later than the destruct
    // count, so this needs a wait of its own. The predicate also covers entries made before the
    // wait began.
    ASSERT_TRUE(cv.wait_for(l, 30s, [&] { return failures.size() >= 2; }));
    std::set<std::string> names;
    for (const auto& [name, text] : failures) {
        // Collected in a set, because the order in which the two failures come in does not matter.
        names.insert(name);
        // The dispatcher puts the peer and the command before the handler's text.
        EXPECT_NE(text.find("Name: " + name + ", RPCType: 0, call Handler error: code: 0, proto.Unmarshal error: "),
                  std::string::npos)
            << text;
        const std::string tail = ", RequestHook";
        // Without this, a text shorter than the tail would make the unsigned subtraction below
        // wrap round and substr throw.
        ASSERT_GT(text.size(), tail.size());
        EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
    }
    EXPECT_EQ(names, (std::set<std::string>{"ConnVideoPlay", "WriteAVData"}));
    // Released before closing, since the dispatch callback takes the same mutex whenever it has a
    // failure to store.
    l.unlock();
    (void)conn->Close();
}

}  // namespace
}  // namespace pellwin::useragent
