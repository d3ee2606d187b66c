// The camera command packages against their table: stored schema, binding,
// plain JSON form, log form and golden wire (also read by protoc
// --decode_raw).
#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <limits>
#include <set>
#include <thread>

#include "CustomCmd.qerpc.h"
#include "Discovery.qerpc.h"
#include "ExecIOTCMD.qerpc.h"
#include "ExecTimetaskCMD.qerpc.h"
#include "LanAuth.qerpc.h"
#include "ai.pb.h"
#include "base/ipc/camera_command_table.h"
#include "pbjson/decode.h"
#include "pbjson/encode.h"
#include "pbjson/form.h"
#include "pbjson/text.h"
#include "pbjson/wire.h"
#include "qerpc/descriptorgzip.h"
#include "golden_wire.h"
#include "support/hex.h"

namespace pellwin::ipc {
namespace {

using google::protobuf::DescriptorPool;
using google::protobuf::FileDescriptorProto;
using testsupport::HexOf;

using testing::DecodeRaw;

std::string fileOf(const CameraCommand& c) { return c.name == "aidesc" ? "ai.proto" : std::string(c.name) + ".proto"; }

std::string inflate(const Bytes& gz) {
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
    std::string out;
    z.next_in = const_cast<Bytef*>(gz.data());
    z.avail_in = static_cast<uInt>(gz.size());
    char buf[4096];
    int rc;
    do {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = ::inflate(&z, Z_NO_FLUSH);
        out.append(buf, sizeof buf - z.avail_out);
    } while (rc == Z_OK);
    EXPECT_EQ(rc, Z_STREAM_END);
    inflateEnd(&z);
    return out;
}

// The messages of each package in their schema's order.
const std::map<std::string, std::vector<std::string>>& messageOrder() {
    static const std::map<std::string, std::vector<std::string>> m{
        {"aidesc", {"Face", "ObjDesc", "AIDesc"}},
        {"ChanState", {"ChanInfo", "Req", "Resp"}},
        {"HistoryDayList", {"HistoryInfo", "HistoryTimeRange", "Req", "Resp"}},
        {"DirList", {"DirList", "Req", "Resp"}},
        {"ConfigGet", {"WifiInfo", "NotifyInfo", "Req", "Resp"}},
        {"MotionzoneSet", {"XYPoint", "Req", "Resp"}},
        {"MotionzoneGet", {"XYPoint", "Req", "Resp"}},
        {"PirSet", {"PirInfo", "Req", "Resp"}},
        {"PirGet", {"PirInfo", "Req", "Resp"}},
        {"OsdGet", {"AxisInfo", "OsdInfo", "Req", "Resp"}},
        {"OsdSet", {"AxisInfo", "OsdInfo", "Req", "Resp"}},
        {"PspList", {"PspInfo", "Req", "Resp"}},
        {"WifiAPGet", {"WifiInfo", "Req", "Resp"}},
    };
    return m;
}

// The packages whose records hold a record of the common schema.
const std::set<std::string>& commonSchemaImporters() {
    static const std::set<std::string> s{"ExecIOTCMD",     "ExecTimetaskCMD", "HistoryPlanSet", "HistoryPlanGet", "ConfigGet",
                                         "NotifySet",      "NotifyGet",       "TimedcruiseSet", "TimedcruiseGet"};
    return s;
}

std::vector<std::string> expectedMessages(const CameraCommand& c) {
    auto it = messageOrder().find(std::string(c.name));
    return it != messageOrder().end() ? it->second : std::vector<std::string>{"Req", "Resp"};
}

TEST(CameraCommandTable, IdsAreUniqueAndTheTableFindsThem) {
    std::set<uint64_t> ids;
    std::set<std::string_view> names;
    for (const auto& c : CameraCommandTable) {
        EXPECT_TRUE(names.insert(c.name).second) << c.name;
        if (c.id == 0) {
            EXPECT_EQ(c.direction, CommandDirection::RecordsOnly) << c.name;
            continue;
        }
        EXPECT_TRUE(ids.insert(c.id).second) << c.name;
        EXPECT_EQ(FindCameraCommand(c.id), &c);
    }
    EXPECT_EQ(FindCameraCommand(0), nullptr);
    EXPECT_EQ(FindCameraCommand(2601 + 1000), nullptr);
}

TEST(CameraCommandTable, EveryPackageStoresItsSchemaAsTheTableSays) {
    size_t importing = 0;
    for (const auto& c : CameraCommandTable) {
        SCOPED_TRACE(std::string(c.name));
        const auto* file = DescriptorPool::generated_pool()->FindFileByName(fileOf(c));
        ASSERT_NE(file, nullptr);
        auto want = expectedMessages(c);
        ASSERT_EQ(file->message_type_count(), static_cast<int>(want.size()));
        for (int i = 0; i < file->message_type_count(); ++i) {
            const auto* d = file->message_type(i);
            EXPECT_EQ(d->name(), want[static_cast<size_t>(i)]);
            // The stored schema: gzip of the file, the message's index.
            auto stored = qerpc::DescriptorGzip(d);
            EXPECT_EQ(stored.index, std::vector<int>{i});
            FileDescriptorProto proto;
            ASSERT_TRUE(proto.ParseFromString(inflate(stored.gzip)));
            EXPECT_EQ(proto.name(), fileOf(c));
            EXPECT_EQ(proto.syntax(), "proto3");
            ASSERT_EQ(proto.message_type_size(), static_cast<int>(want.size()));
            EXPECT_EQ(proto.message_type(i).name(), want[static_cast<size_t>(i)]);
            // Every record of a package takes the plain JSON form.
            EXPECT_TRUE(pbjson::LeavesZerosOut(d)) << d->full_name();
        }
        const bool imports = commonSchemaImporters().count(std::string(c.name)) == 1;
        ASSERT_EQ(file->dependency_count(), imports ? 1 : 0);
        if (imports) {
            EXPECT_EQ(file->dependency(0)->name(), "base/common/common.proto");
            ++importing;
        }
        if (c.id == 0) {
            EXPECT_EQ(file->package(), "");
            EXPECT_EQ(file->service_count(), 0);
            continue;
        }
        EXPECT_EQ(file->package(), c.name);
        ASSERT_EQ(file->service_count(), 1);
        const auto* svc = file->service(0);
        EXPECT_EQ(svc->name(), "QERpc");
        ASSERT_EQ(svc->method_count(), 1);
        EXPECT_EQ(svc->method(0)->name(), "PCall");
        EXPECT_EQ(svc->method(0)->input_type()->full_name(), std::string(c.name) + ".Req");
        EXPECT_EQ(svc->method(0)->output_type()->full_name(), std::string(c.name) + ".Resp");
        FileDescriptorProto proto;
        file->CopyTo(&proto);
        EXPECT_FALSE(proto.service(0).has_options());
        EXPECT_FALSE(proto.service(0).method(0).has_options());
    }
    EXPECT_EQ(importing, commonSchemaImporters().size());
}

void expectBinding(const CameraCommand& row, const qerpc::ServiceDesc& desc) {
    SCOPED_TRACE(std::string(row.name));
    EXPECT_EQ(desc.CmdID, row.id);
    EXPECT_EQ(desc.CmdName, row.name);
    EXPECT_TRUE(desc.ReqHandler);
    EXPECT_TRUE(desc.RespHandler);
}

TEST(CameraCommandTable, BindingsCarryTheTablesIdsAndNames) {
    auto row = [](std::string_view n) {
        for (const auto& c : CameraCommandTable)
            if (c.name == n) return c;
        ADD_FAILURE() << n;
        return CameraCommandTable[0];
    };
    expectBinding(row("Discovery"), Discovery::_QERpc_ServiceDesc());
    expectBinding(row("LanAuth"), LanAuth::_QERpc_ServiceDesc());
    expectBinding(row("CustomCmd"), CustomCmd::_QERpc_ServiceDesc());
    expectBinding(row("ExecIOTCMD"), ExecIOTCMD::_QERpc_ServiceDesc());
    expectBinding(row("ExecTimetaskCMD"), ExecTimetaskCMD::_QERpc_ServiceDesc());
    // The clients of the table, by their generated constructors.
    qerpc::RPCCliConnPtr none;
    (void)LanAuth::NewLanAuthClient(none);
    (void)CustomCmd::NewCustomCmdClient(none);
    (void)ExecIOTCMD::NewExecIOTCMDClient(none);
    (void)ExecTimetaskCMD::NewExecTimetaskCMDClient(none);
}

TEST(StoredSchema, ManyThreadsGetTheSameBytesCompressedOnce) {
    // A package no other test asked for yet: the first ask is concurrent.
    std::vector<const Bytes*> seen(16);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = &qerpc::DescriptorGzip(LanAuth::Resp()).gzip; });
    for (auto& t : threads) t.join();
    for (const auto* s : seen) EXPECT_EQ(s, seen[0]);
    EXPECT_EQ(&qerpc::DescriptorGzip(LanAuth::Req()).gzip, seen[0]);
    EXPECT_EQ(qerpc::DescriptorGzip(LanAuth::Resp()).index, std::vector<int>{1});
    EXPECT_NE(&qerpc::DescriptorGzip(CustomCmd::Req()).gzip, seen[0]);
}

TEST(CameraWire, GoldenBytesInFieldNumberOrder) {
    ExecIOTCMD::Req iot;
    iot.mutable_iot_cmds()->set_t(5);
    iot.mutable_iot_cmds()->add_cmds()->set_cid(590);
    ExecTimetaskCMD::Req tt;
    tt.mutable_ttcmd()->set_ttid(3);
    Discovery::Resp disc;
    disc.set_skill("s");
    disc.set_mode(2);
    disc.set_did("d");
    CustomCmd::Req custom;
    custom.add_arg_int32(1);
    custom.add_arg_int32(300);
    testing::ExpectGolden({
        // The bare QeiotCmd under field 1.
        {"ExecIOTCMD.Req", iot.SerializeAsString(), "0a 07 08 05 22 03 08 ce 04",
         "1 {\n  1: 5\n  4 {\n    1: 590\n  }\n}\n"},
        {"ExecTimetaskCMD.Req", tt.SerializeAsString(), "12 02 08 03", "2 {\n  1: 3\n}\n"},
        {"Discovery.Resp", disc.SerializeAsString(), "0a 01 64 38 02 4a 01 73", "1: \"d\"\n7: 2\n9: \"s\"\n"},
        // Packed.
        {"CustomCmd.Req", custom.SerializeAsString(), "0a 03 01 ac 02", "1: \"\\001\\254\\002\"\n"},
    });
    // The IoT request holds exactly the shared record's bytes.
    EXPECT_EQ(iot.SerializeAsString().substr(2), iot.iot_cmds().SerializeAsString());
    EXPECT_EQ(static_cast<uint8_t>(iot.SerializeAsString()[1]), iot.iot_cmds().ByteSizeLong());
    // Field 1 of the timed-task request is never written.
    EXPECT_EQ(DecodeRaw(tt.SerializeAsString()).find("1 {"), std::string::npos);
}

TEST(CameraWire, UnknownFieldsAndEmptyMessagesSurvive) {
    // Field 6 of Discovery.Resp is unused: a peer's value comes back out.
    Bytes in = testsupport::H("0a 01 64 30 07 4a 01 73");
    Discovery::Resp r;
    ASSERT_TRUE(pbjson::DecodeWire(in.data(), in.size(), r).ok());
    EXPECT_EQ(r.did(), "d");
    std::string out;
    ASSERT_TRUE(pbjson::EncodeWire(r, out).ok());
    EXPECT_EQ(HexOf(out), "0a 01 64 4a 01 73 30 07");  // known fields, then the kept ones
    EXPECT_EQ(DecodeRaw(out), "1: \"d\"\n9: \"s\"\n6: 7\n");
    // An AIDesc of no bytes is the empty record, "{}" in JSON.
    AIDesc empty;
    ASSERT_TRUE(pbjson::DecodeWire(nullptr, 0, empty).ok());
    EXPECT_EQ(pbjson::ToJson(empty).value(), "{}");
    // Garbage extension data is an error, never a crash.
    for (const char* bad : {"0a", "0a 05 08", "0b", "ff ff ff ff ff ff ff ff ff ff 01", "0a ff ff ff ff 0f"}) {
        Bytes b = testsupport::H(bad);
        AIDesc a;
        EXPECT_FALSE(pbjson::DecodeWire(b.data(), b.size(), a).ok()) << bad;
    }
}

TEST(CameraJson, ThePlainForm) {
    CustomCmd::Req c;
    c.add_arg_int32(1);
    c.add_arg_int32(2);
    EXPECT_EQ(pbjson::ToJson(c).value(), R"({"arg_int32":[1,2]})");
    ASSERT_TRUE(pbjson::FromJson(R"({"ARG_INT32":[7]})", c).ok());
    ASSERT_EQ(c.arg_int32_size(), 1);
    EXPECT_EQ(c.arg_int32(0), 7);
    EXPECT_EQ(pbjson::ToJson(CustomCmd::Resp()).value(), "{}");
    c.Clear();
    c.set_arg_bytes("ab");
    EXPECT_EQ(pbjson::ToJson(c).value(), R"({"arg_bytes":"YWI="})");
    // The largest 64-bit number round-trips exactly.
    ExecIOTCMD::Req iot;
    iot.mutable_iot_cmds()->add_cmds()->add_pint(std::numeric_limits<int64_t>::max());
    iot.mutable_iot_cmds()->set_timestamp(std::numeric_limits<int64_t>::min());
    auto j = pbjson::ToJson(iot).value();
    EXPECT_EQ(j, R"({"iot_cmds":{"cmds":[{"pint":[9223372036854775807]}],"timestamp":-9223372036854775808}})");
    ExecIOTCMD::Req back;
    ASSERT_TRUE(pbjson::FromJson(j, back).ok());
    EXPECT_EQ(back.SerializeAsString(), iot.SerializeAsString());
    // A client's answer read as the request fills the response's fields.
    CustomCmd::Req answer;
    ASSERT_TRUE(pbjson::FromJson(R"({"arg_int32":[3],"arg_string":["ok"],"extra":1})", answer).ok());
    CustomCmd::Resp resp;
    ASSERT_TRUE(pbjson::FromJson(pbjson::ToJson(answer).value(), resp).ok());
    EXPECT_EQ(resp.arg_int32_size(), 1);
    EXPECT_EQ(resp.arg_int32(0), 3);
    ASSERT_EQ(resp.arg_string_size(), 1);
    EXPECT_EQ(resp.arg_string(0), "ok");
    EXPECT_TRUE(resp.arg_bytes().empty());
    EXPECT_EQ(pbjson::ToJson(resp).value(), R"({"arg_int32":[3],"arg_string":["ok"]})");
    // Discovery's field 7 as a number, and the AI records plain.
    Discovery::Resp d;
    d.set_mode(4294967295u);
    EXPECT_EQ(pbjson::ToJson(d).value(), R"({"mode":4294967295})");
    AIDesc ai;
    ai.add_objs()->add_axis(5);
    EXPECT_EQ(pbjson::ToJson(ai).value(), R"({"objs":[{"axis":[5]}]})");
}

TEST(CameraJson, BadTextFailsForEveryWrapper) {
    const char* const rows[] = {
        {"{"}, {"[1]"}, {R"({"arg_int32":"x"})"}, {R"({"arg_int32":[1.5]})"}, {R"({"arg_int32":[4294967296]})"},
        {R"({"arg_bytes":"!!"})"}, {R"({"arg_string":[1]})"}, {R"({"iot_cmds":5})"}, {R"({"iot_cmds":{"cmds":"x"}})"},
        {R"({"ttcmd":[]})"}, {R"({"result":"1"})"},
    };
    for (const char* row : rows) {
        CustomCmd::Req c;
        ExecIOTCMD::Req i;
        ExecTimetaskCMD::Resp t;
        std::string j = row;
        bool customOk = pbjson::FromJson(j, c).ok();
        bool iotOk = pbjson::FromJson(j, i).ok();
        bool ttOk = pbjson::FromJson(j, t).ok();
        // Each text is wrong for the wrapper whose field it names, and
        // broken JSON for all three.
        EXPECT_FALSE(customOk && iotOk && ttOk) << j;
        auto names = [&](const char* key) { return j.find(key) != std::string::npos; };
        EXPECT_FALSE(names("arg_") && customOk) << j;
        EXPECT_FALSE(names("iot_cmds") && iotOk) << j;
        EXPECT_FALSE((names("ttcmd") || names("result")) && ttOk) << j;
    }
}

TEST(CameraLogForm, SecretsAreRedactedInLogsOnly) {
    LanAuth::Req req;
    req.set_user("cam1");
    req.set_pwd("proof");
    LanAuth::Resp resp;
    resp.set_session_key("0123456789abcdef0123456789abcdef");
    Discovery::Resp disc;
    disc.set_lsign("salt");
    disc.set_did("cam1");
    for (const google::protobuf::Message* m : std::initializer_list<const google::protobuf::Message*>{&req, &resp, &disc}) {
        std::string text = pbjson::String(*m);
        std::string log = pbjson::ToLogJson(*m).value();
        std::string client = pbjson::ToJson(*m).value();
        SCOPED_TRACE(client);
        for (const char* secret : {"proof", "0123456789abcdef", "salt"}) {
            EXPECT_EQ(text.find(secret), std::string::npos) << text;
            EXPECT_EQ(log.find(secret), std::string::npos) << log;
        }
        EXPECT_NE(text.find("[redacted]"), std::string::npos) << text;
        EXPECT_NE(log.find("[redacted]"), std::string::npos) << log;
        EXPECT_EQ(client.find("[redacted]"), std::string::npos);
    }
    EXPECT_EQ(pbjson::ToJson(req).value(), R"({"user":"cam1","pwd":"proof"})");
    EXPECT_EQ(pbjson::ToLogJson(req).value(), R"({"user":"cam1","pwd":"[redacted]"})");
    // The wire keeps the secret.
    EXPECT_NE(req.SerializeAsString().find("proof"), std::string::npos);
}

}  // namespace
}  // namespace pellwin::ipc
