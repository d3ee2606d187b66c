// The cloud playback units and the plain account and internal-call records:
// their schemas field for field, bindings (or none), JSON, wire and log forms.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "AuthAccessToken.pb.h"
#include "AuthUser.pb.h"
#include "UserDeviceCallback.pb.h"
#include "pbjson/decode.h"
#include "pbjson/encode.h"
#include "pbjson/text.h"
#include "qerpc/descriptorgzip.h"
#include "qerpc/service.h"
#include "ravlink/useragent/api_commands.h"
#include "ravlink/useragent/api_unit_headers.h"
#include "support/decode_raw.h"

#include "json_golden.h"

namespace pellwin::useragent {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

// One field as the schema declares it; `type` is the scalar type's name or
// the full name of the record it holds. Every field of these records is
// singular.
struct FieldRow {
    const char* name;
    int number;
    const char* type;
};

struct MessageRow {
    const char* name;
    std::vector<FieldRow> fields;
};

struct FileRow {
    const char* file;
    const char* package;
    std::vector<MessageRow> messages;
    const char* import;  // the one shared schema it imports, or none
};

const FileRow kFiles[] = {
    {"PlayCloudFile.proto",
     "PlayCloudFile",
     {{"Req",
       {{"session_id", 1, "string"},
        {"did", 2, "string"},
        {"file_id", 3, "int64"},
        {"payload", 5, "bytes"},
        {"dec_key", 6, "string"},
        {"paly_format", 7, "int32"}}},
      {"Resp", {}}},
     nullptr},
    {"PlayCloudByAlert.proto",
     "PlayCloudByAlert",
     {{"OssConfig",
       {{"endpoint", 1, "string"},
        {"access_keyid", 2, "string"},
        {"access_keysecret", 3, "string"},
        {"bucket", 5, "string"},
        {"dec_key", 6, "string"},
        {"security_token", 7, "string"},
        {"provider_type", 8, "int32"}}},
      {"Req",
       {{"session_id", 1, "string"},
        {"did", 2, "string"},
        {"oss", 3, "PlayCloudByAlert.OssConfig"},
        {"cos", 4, "PlayCloudByAlert.OssConfig"},
        {"alert", 5, "IotAlertList.AlertInfo"},
        {"action", 6, "int32"},
        {"paly_format", 7, "int32"}}},
      {"Resp", {{"did", 1, "string"}, {"imgurl", 2, "string"}}}},
     "base/iotpublic/IotAlertList.proto"},
    {"AuthUser.proto",
     "AuthUser",
     {{"Req",
       {{"country_code", 1, "string"},
        {"user_id", 2, "int64"},
        {"mobile", 3, "string"},
        {"email", 4, "string"},
        {"password", 5, "string"},
        {"client_id", 6, "string"},
        {"uid", 7, "string"}}},
      {"Resp", {{"code", 1, "int32"}, {"user_id", 2, "int64"}, {"uid", 3, "string"}}}},
     nullptr},
    {"AuthAccessToken.proto",
     "AuthAccessToken",
     {{"Req", {{"access_token", 1, "string"}}},
      {"Resp",
       {{"user_id", 1, "int64"},
        {"login_cid", 2, "string"},
        {"reg_cid", 3, "string"},
        {"share_cgid", 4, "int32"},
        {"login_type", 5, "int32"},
        {"deviceid", 6, "string"},
        {"login_lang", 7, "string"},
        {"login_os", 8, "int32"},
        {"token_expired", 9, "int64"},
        {"app_code", 10, "string"},
        {"uid", 11, "string"}}}},
     nullptr},
    {"UserDeviceCallback.proto",
     "UserDeviceCallback",
     {{"CallbackBody",
       {{"country_code", 1, "string"},
        {"email", 2, "string"},
        {"mobile", 3, "string"},
        {"user_id", 4, "string"},
        {"access_token", 5, "string"},
        {"refresh_token", 6, "string"},
        {"expires_in", 7, "int64"},
        {"did", 8, "string"},
        {"old_deviceid", 9, "string"},
        {"old_login_lang", 10, "string"},
        {"last_deviceid", 11, "string"},
        {"sdid", 12, "string"}}},
      {"Req",
       {{"client_id", 1, "string"},
        {"req_time", 2, "int64"},
        {"client_signkey", 3, "string"},
        {"event_type", 7, "string"},
        {"body", 8, "UserDeviceCallback.CallbackBody"}}},
      {"Resp", {}}},
     nullptr},
};

std::string typeOf(const FieldDescriptor* f) {
    return f->type() == FieldDescriptor::TYPE_MESSAGE ? f->message_type()->full_name() : f->type_name();
}

TEST(CloudAccountSchemas, EveryFileHoldsItsTableInDeclarationOrder) {
    for (const auto& row : kFiles) {
        SCOPED_TRACE(row.file);
        const auto* file = DescriptorPool::generated_pool()->FindFileByName(row.file);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->package(), row.package);
        EXPECT_EQ(file->syntax(), google::protobuf::FileDescriptor::SYNTAX_PROTO3);
        if (row.import) {
            ASSERT_EQ(file->dependency_count(), 1);
            EXPECT_EQ(file->dependency(0)->name(), row.import);
        } else {
            EXPECT_EQ(file->dependency_count(), 0);
        }
        ASSERT_EQ(file->message_type_count(), static_cast<int>(row.messages.size()));
        for (int i = 0; i < file->message_type_count(); ++i) {
            const Descriptor* d = file->message_type(i);
            const MessageRow& want = row.messages[static_cast<size_t>(i)];
            EXPECT_EQ(d->full_name(), std::string(row.package) + "." + want.name);
            EXPECT_EQ(qerpc::DescriptorGzip(d).index, std::vector<int>{i});
            EXPECT_EQ(d->nested_type_count() + d->enum_type_count() + d->oneof_decl_count(), 0);
            ASSERT_EQ(d->field_count(), static_cast<int>(want.fields.size())) << d->full_name();
            for (int k = 0; k < d->field_count(); ++k) {
                const FieldDescriptor* f = d->field(k);
                const FieldRow& w = want.fields[static_cast<size_t>(k)];
                SCOPED_TRACE(f->full_name());
                EXPECT_EQ(f->name(), w.name);
                EXPECT_EQ(f->number(), w.number);
                EXPECT_EQ(typeOf(f), w.type);
                EXPECT_EQ(f->label(), FieldDescriptor::LABEL_OPTIONAL);
                EXPECT_FALSE(f->has_presence() && f->type() != FieldDescriptor::TYPE_MESSAGE);
            }
        }
        // Every schema declares QERpc.PCall(Req) returns (Resp).
        ASSERT_EQ(file->service_count(), 1);
        const auto* svc = file->service(0);
        EXPECT_EQ(svc->full_name(), std::string(row.package) + ".QERpc");
        ASSERT_EQ(svc->method_count(), 1);
        EXPECT_EQ(svc->method(0)->name(), "PCall");
        EXPECT_EQ(svc->method(0)->input_type(), file->FindMessageTypeByName("Req"));
        EXPECT_EQ(svc->method(0)->output_type(), file->FindMessageTypeByName("Resp"));
    }
}

TEST(CloudAccountSchemas, TheAlarmIsThePlatformsOneAlertRecord) {
    const auto* alert = PlayCloudByAlert::Req::descriptor()->FindFieldByName("alert");
    EXPECT_EQ(alert->message_type(), IotAlertList::AlertInfo::descriptor());
    EXPECT_EQ(IotAlertList::AlertInfo::descriptor()->file()->name(), "base/iotpublic/IotAlertList.proto");
    // The two list types it brings beyond the family's own.
    EXPECT_EQ(IotAlertList::AlertInfo::descriptor()->FindFieldByName("pint")->type(), FieldDescriptor::TYPE_INT64);
    EXPECT_EQ(IotAlertList::AlertInfo::descriptor()->FindFieldByName("pfloat")->type(), FieldDescriptor::TYPE_FLOAT);
}

void expectCommand(const char* name, uint64_t id, uint64_t cmdID, const char* cmdName, const qerpc::ServiceDesc& desc) {
    SCOPED_TRACE(name);
    EXPECT_EQ(cmdID, id);
    EXPECT_STREQ(cmdName, name);
    EXPECT_EQ(desc.CmdID, id);
    EXPECT_EQ(desc.CmdName, name);
    EXPECT_TRUE(desc.ReqHandler && desc.RespHandler);
    const ApiCommand* row = FindApiCommand(id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->name, name);
}

TEST(CloudAccountSchemas, ThePlaybackUnitsAreCommandsOfTheCloudBlock) {
    expectCommand("PlayCloudFile", 350300, PlayCloudFile::kCmdID, PlayCloudFile::kCmdName,
                  PlayCloudFile::_QERpc_ServiceDesc());
    expectCommand("PlayCloudByAlert", 350301, PlayCloudByAlert::kCmdID, PlayCloudByAlert::kCmdName,
                  PlayCloudByAlert::_QERpc_ServiceDesc());
}

#if __has_include("AuthUser.qerpc.h") || __has_include("AuthAccessToken.qerpc.h") || \
    __has_include("UserDeviceCallback.qerpc.h")
constexpr bool kPlainUnitsHaveBinding = true;
#else
constexpr bool kPlainUnitsHaveBinding = false;
#endif
#if __has_include("AuthUser.grpc.pb.h") || __has_include("AuthAccessToken.grpc.pb.h") || \
    __has_include("UserDeviceCallback.grpc.pb.h")
constexpr bool kPlainUnitsHaveGrpc = true;
#else
constexpr bool kPlainUnitsHaveGrpc = false;
#endif
// The same look-up finds what the build makes for a command unit.
#if __has_include("PlayCloudByAlert.qerpc.h") && __has_include("PlayCloudByAlert.grpc.pb.h")
constexpr bool kCommandUnitFilesFound = true;
#else
constexpr bool kCommandUnitFilesFound = false;
#endif

// The account and internal-call records are no commands: no service record,
// no handlers, no gRPC service, nothing in the command table.
TEST(CloudAccountSchemas, ThePlainUnitsHaveNoBinding) {
    EXPECT_FALSE(kPlainUnitsHaveBinding);
    EXPECT_FALSE(kPlainUnitsHaveGrpc);
    EXPECT_TRUE(kCommandUnitFilesFound);
    for (const char* name : {"AuthUser", "AuthAccessToken", "UserDeviceCallback"}) {
        for (const auto& c : ApiCommands) EXPECT_NE(c.name, name);
#define UNIT(Cmd) EXPECT_STRNE(#Cmd, name);
        PELLWIN_API_UNITS(UNIT)
#undef UNIT
    }
}

class CloudAccountJson : public ::testing::TestWithParam<JsonGolden> {};

TEST_P(CloudAccountJson, WritesTheBodyAndReadsItBack) { ExpectJsonGolden(GetParam()); }

const char kZeroAlert[] =
    R"({"cid":0,"pint":null,"pfloat":null,"pstr":null,"pbs":null,"timestamp":0,"cs_state":0,"video_duration":0,)"
    R"("pick_up":0,"img_length":0,"clouds_size":0,"img_face":0,"uid":"","chan_num":0})";

const JsonGolden kGoldens[] = {
    {"PlayCloudFileZero", build<PlayCloudFile::Req>(),
     R"({"session_id":"","did":"","file_id":0,"payload":null,"dec_key":"","paly_format":0})"},
    {"PlayCloudFileBareMillisAndBase64", build<PlayCloudFile::Req>([](auto& r) {
         r.set_session_id("s");
         r.set_did("D<1>&");
         r.set_file_id(1700000000000);
         r.set_payload(std::string("\x00\xff\x10", 3));
         r.set_dec_key("0123456789abcdef0123456789abcdef");
         r.set_paly_format(1);
     }),
     R"({"session_id":"s","did":"D\u003c1\u003e\u0026","file_id":1700000000000,"payload":"AP8Q",)"
     R"("dec_key":"0123456789abcdef0123456789abcdef","paly_format":1})"},
    {"PlayCloudFileRespEmpty", build<PlayCloudFile::Resp>(), R"({})"},
    {"PlayCloudByAlertZero", build<PlayCloudByAlert::Req>(),
     R"({"session_id":"","did":"","oss":null,"cos":null,"alert":null,"action":0,"paly_format":0})"},
    {"AlertInfoWritesEveryKey", build<PlayCloudByAlert::Req>([](auto& r) { r.mutable_alert(); }),
     std::string(R"({"session_id":"","did":"","oss":null,"cos":null,"alert":)") + kZeroAlert +
         R"(,"action":0,"paly_format":0})"},
    {"AlertWithListsAndStorage", build<PlayCloudByAlert::Req>([](auto& r) {
         r.set_session_id("s");
         r.set_did("D");
         auto* oss = r.mutable_oss();
         oss->set_endpoint("oss.example.com");
         oss->set_access_keyid("id");
         oss->set_access_keysecret("ks");
         oss->set_bucket("b");
         oss->set_provider_type(3);
         auto* a = r.mutable_alert();
         a->set_cid(9);
         a->add_pint(-9223372036854775807ll - 1);
         a->add_pint(0);
         a->add_pint(1700000000000);
         a->add_pfloat(0.5f);
         a->add_pfloat(-1.25f);
         a->add_pfloat(0.1f);
         a->add_pstr("d/k.jpg");
         a->set_pbs("\x01");
         a->set_timestamp(1700000000000);
         a->set_cs_state(12);
         a->set_chan_num(9007199254740993ll);
         r.set_action(10);
     }),
     R"({"session_id":"s","did":"D","oss":{"endpoint":"oss.example.com","access_keyid":"id",)"
     R"("access_keysecret":"ks","bucket":"b","dec_key":"","security_token":"","provider_type":3},"cos":null,)"
     R"("alert":{"cid":9,"pint":[-9223372036854775808,0,1700000000000],"pfloat":[0.5,-1.25,0.1],)"
     R"("pstr":["d/k.jpg"],"pbs":"AQ==","timestamp":1700000000000,"cs_state":12,"video_duration":0,"pick_up":0,)"
     R"("img_length":0,"clouds_size":0,"img_face":0,"uid":"","chan_num":9007199254740993},"action":10,"paly_format":0})"},
    {"PlayCloudByAlertResp", build<PlayCloudByAlert::Resp>([](auto& r) { r.set_did("D"); }),
     R"({"did":"D","imgurl":""})"},
    {"AuthUserAccountCheckBody", build<AuthUser::Req>([](auto& r) {
         r.set_country_code("86");
         r.set_uid("u1");
         r.set_password("pw");
     }),
     R"({"country_code":"86","user_id":0,"mobile":"","email":"","password":"pw","client_id":"","uid":"u1"})"},
    {"AuthUserResp", build<AuthUser::Resp>([](auto& r) { r.set_user_id(-1); }),
     R"({"code":0,"user_id":-1,"uid":""})"},
    {"AuthAccessTokenResp", build<AuthAccessToken::Resp>([](auto& r) {
         r.set_token_expired(1700000000000);
         r.set_uid("86-u1");
     }),
     R"({"user_id":0,"login_cid":"","reg_cid":"","share_cgid":0,"login_type":0,"deviceid":"","login_lang":"",)"
     R"("login_os":0,"token_expired":1700000000000,"app_code":"","uid":"86-u1"})"},
    {"UserDeviceCallbackWithoutBody", build<UserDeviceCallback::Req>(),
     R"({"client_id":"","req_time":0,"client_signkey":"","event_type":"","body":null})"},
    {"UserDeviceCallbackEmptyBody", build<UserDeviceCallback::Req>([](auto& r) { r.mutable_body(); }),
     R"({"client_id":"","req_time":0,"client_signkey":"","event_type":"","body":{"country_code":"","email":"",)"
     R"("mobile":"","user_id":"","access_token":"","refresh_token":"","expires_in":0,"did":"","old_deviceid":"",)"
     R"("old_login_lang":"","last_deviceid":"","sdid":""}})"},
};

INSTANTIATE_TEST_SUITE_P(Rows, CloudAccountJson, ::testing::ValuesIn(kGoldens),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CloudAccountJsonRead, KeysAnyCaseUnknownKeysAndNulls) {
    PlayCloudFile::Req file;
    ASSERT_TRUE(pbjson::FromJson(R"({"PALY_FORMAT":2,"Session_Id":"s","x":[1]})", file).ok());
    EXPECT_EQ(file.paly_format(), 2);
    EXPECT_EQ(file.session_id(), "s");
    // Another spelling of the key is an unknown key: conversion, format 0.
    ASSERT_TRUE(pbjson::FromJson(R"({"play_format":2})", file).ok());
    EXPECT_EQ(file.paly_format(), 0);
    PlayCloudByAlert::Req alert;
    ASSERT_TRUE(pbjson::FromJson(R"({"oss":null,"alert":{"pint":null,"pfloat":[1,null,2.5],"PSTR":["a"]}})", alert).ok());
    EXPECT_FALSE(alert.has_oss());
    ASSERT_TRUE(alert.has_alert());
    EXPECT_EQ(alert.alert().pint_size(), 0);
    ASSERT_EQ(alert.alert().pfloat_size(), 3);
    EXPECT_EQ(alert.alert().pfloat(1), 0.0f);
    EXPECT_EQ(alert.alert().pfloat(2), 2.5f);
    EXPECT_EQ(alert.alert().pstr(0), "a");
    // An escaped surrogate pair is one character.
    ASSERT_TRUE(pbjson::FromJson(R"({"did":"\ud83d\ude00"})", file).ok());
    EXPECT_EQ(file.did(), "\xf0\x9f\x98\x80");
}

// The account check's verdict: {} is code 0 and passes; anything that is not
// the record's JSON fails.
TEST(CloudAccountJsonRead, TheAccountVerdict) {
    AuthUser::Resp resp;
    ASSERT_TRUE(pbjson::FromJson("{}", resp).ok());
    EXPECT_EQ(resp.code(), 0);
    ASSERT_TRUE(pbjson::FromJson(R"({"code":201,"uid":"u1"})", resp).ok());
    EXPECT_EQ(resp.code(), 201);
    for (const char* bad : {"", "<html>denied</html>", R"({"code":"0"})", "[]", R"({"code":0)"})
        EXPECT_FALSE(pbjson::FromJson(bad, resp).ok()) << bad;
}

TEST(CloudAccountJsonRead, AWrongValueFailsTheWholeDecode) {
    struct Bad {
        std::function<std::unique_ptr<Message>()> make;
        const char* json;
    } rows[] = {
        {build<PlayCloudFile::Req>(), R"({"file_id":"1700000000000"})"},
        {build<PlayCloudFile::Req>(), R"({"file_id":9223372036854775808})"},
        {build<PlayCloudFile::Req>(), R"({"paly_format":1.5})"},
        {build<PlayCloudFile::Req>(), R"({"paly_format":2147483648})"},
        {build<PlayCloudFile::Req>(), R"({"payload":"AP8"})"},
        {build<PlayCloudByAlert::Req>(), R"({"oss":"bucket"})"},
        {build<PlayCloudByAlert::Req>(), R"({"oss":{"provider_type":"1"}})"},
        {build<PlayCloudByAlert::Req>(), R"({"alert":{"pint":[1.5]}})"},
        {build<PlayCloudByAlert::Req>(), R"({"alert":{"pint":1}})"},
        {build<PlayCloudByAlert::Req>(), R"({"alert":{"pfloat":["1"]}})"},
        {build<PlayCloudByAlert::Req>(), R"({"alert":{"pfloat":[3.5e38]}})"},
        {build<PlayCloudByAlert::Req>(), R"({"alert":{"pbs":"not base64"}})"},
        {build<PlayCloudByAlert::Req>(), R"({"alert":{"cs_state":true}})"},
        {build<PlayCloudByAlert::Req>(), R"({"alert":{"pstr":["\ude00"]}})"},
        {build<UserDeviceCallback::Req>(), R"({"body":{"expires_in":1.5}})"},
        {build<UserDeviceCallback::Req>(), R"({"body":[]})"},
        {build<AuthUser::Req>(), R"({"user_id":"0"})"},
    };
    for (const auto& b : rows) {
        auto m = b.make();
        EXPECT_FALSE(pbjson::FromJson(b.json, *m).ok()) << m->GetTypeName() << " " << b.json;
    }
}

TEST(CloudAccountWire, StandardProto3WithPackedAlertLists) {
    PlayCloudByAlert::Req r;
    r.set_action(1);
    auto* a = r.mutable_alert();
    a->add_pint(1);
    a->add_pint(-1);
    a->add_pfloat(1.0f);
    a->set_cs_state(1);
    r.set_did("D");
    const std::string bytes = r.SerializeAsString();
    // did (2), alert (5) with pint packed (2), pfloat packed (3), cs_state (7), action (6).
    EXPECT_EQ(testsupport::HexOf(bytes),
              "12 01 44 2a 15 12 0b 01 ff ff ff ff ff ff ff ff ff 01 1a 04 00 00 80 3f 38 01 30 01");
    std::istringstream raw(testsupport::DecodeRaw(PROTOC_PATH, bytes));
    std::vector<int> numbers;
    for (std::string line; std::getline(raw, line);)
        if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) numbers.push_back(std::stoi(line));
    EXPECT_EQ(numbers, (std::vector<int>{2, 5, 6}));
    // Empty messages are zero bytes; an unknown field survives.
    EXPECT_EQ(PlayCloudFile::Resp().SerializeAsString(), "");
    EXPECT_EQ(UserDeviceCallback::Resp().SerializeAsString(), "");
    const std::string withUnknown = std::string("\x0a\x01x", 3) + std::string("\x20\x07", 2);
    UserDeviceCallback::Req cb;
    ASSERT_TRUE(cb.ParseFromString(withUnknown));
    EXPECT_EQ(cb.client_id(), "x");
    EXPECT_EQ(cb.SerializeAsString(), withUnknown);
}

// Every secret of these records: redacted in the text and JSON log forms at
// any depth, kept in the API body.
TEST(CloudAccountLogForms, SecretsAreRedactedInLogsOnly) {
    PlayCloudFile::Req file;
    file.set_did("D1");
    file.set_dec_key("file-dec-key");
    PlayCloudByAlert::Req alert;
    alert.set_did("D2");
    alert.mutable_oss()->set_access_keysecret("oss-key-secret");
    alert.mutable_oss()->set_bucket("bucket1");
    alert.mutable_cos()->set_security_token("cos-sts-token");
    alert.mutable_cos()->set_dec_key("cos-dec-key");
    AuthUser::Req user;
    user.set_uid("u1");
    user.set_password("account-password");
    AuthAccessToken::Req token;
    token.set_access_token("access-token-1");
    UserDeviceCallback::Req cb;
    cb.set_client_signkey("client-sign-key");
    cb.mutable_body()->set_access_token("body-access-token");
    cb.mutable_body()->set_refresh_token("body-refresh-token");
    cb.mutable_body()->set_did("D3");
    struct {
        const Message* m;
        std::vector<const char*> secrets;
        const char* readable;
    } rows[] = {
        {&file, {"file-dec-key"}, "D1"},
        {&alert, {"oss-key-secret", "cos-sts-token", "cos-dec-key"}, "bucket1"},
        {&user, {"account-password"}, "u1"},
        {&token, {"access-token-1"}, nullptr},
        {&cb, {"client-sign-key", "body-access-token", "body-refresh-token"}, "D3"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.m->GetTypeName());
        const std::string text = pbjson::String(*row.m);
        auto log = pbjson::ToLogJson(*row.m);
        ASSERT_TRUE(log.ok());
        auto api = pbjson::ToJson(*row.m);
        ASSERT_TRUE(api.ok());
        EXPECT_NE(text.find("[redacted]"), std::string::npos) << text;
        EXPECT_NE(log.value().find("\"[redacted]\""), std::string::npos) << log.value();
        for (const char* secret : row.secrets) {
            EXPECT_EQ(text.find(secret), std::string::npos) << text;
            EXPECT_EQ(log.value().find(secret), std::string::npos) << log.value();
            EXPECT_NE(api.value().find(secret), std::string::npos) << api.value();
        }
        if (row.readable) {
            EXPECT_NE(text.find(row.readable), std::string::npos) << text;
            EXPECT_NE(log.value().find(row.readable), std::string::npos) << log.value();
        }
    }
}

// Over the unit's request handler as the dispatcher calls it: the whole
// alarm arrives, and a payload that does not decode never reaches ReqHandle.
struct AlertController : qerpc::Rpcer<PlayCloudByAlert::Req, PlayCloudByAlert::Resp> {
    int reqs = 0, destructs = 0;
    PlayCloudByAlert::Req got;
    void DestructHandle(const qerpc::RPCConnPtr&, packets::CmdPacket&, int64_t) override { ++destructs; }
    Status ReqHandle(const qerpc::RPCConnPtr&, packets::CmdPacket&, PlayCloudByAlert::Req& req) override {
        ++reqs;
        got = req;
        return Ok();
    }
    Status RespHandle(const qerpc::RPCConnPtr&, packets::CmdPacket&, PlayCloudByAlert::Resp&) override {
        return Ok();
    }
};

TEST(CloudAccountHandlers, TheWholeAlarmReachesTheController) {
    auto ctl = std::make_shared<AlertController>();
    std::any h{PlayCloudByAlert::RpcerPtr(ctl)};
    PlayCloudByAlert::Req req;
    req.set_session_id("s");
    req.mutable_oss()->set_bucket("b");
    req.mutable_alert()->add_pfloat(2.5f);
    req.mutable_alert()->add_pint(4);
    req.mutable_alert()->set_timestamp(1700000000000);
    packets::CmdPacket p;
    p.MessageType = packets::kTypePBBin;
    p.CmdID = PlayCloudByAlert::kCmdID;
    p.Payload = ToBytes(req.SerializeAsString());
    auto r = PlayCloudByAlert::_QERpc_Req_Handler(h, nullptr, p, true, qerpc::NewDecodeFunc(p));
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(ctl->reqs, 1);
    EXPECT_EQ(ctl->destructs, 1);
    EXPECT_EQ(ctl->got.SerializeAsString(), req.SerializeAsString());
    // The alert's packed list cut short inside.
    std::string cut = req.SerializeAsString();
    cut.resize(cut.size() - 3);
    p.Payload = ToBytes(cut);
    r = PlayCloudByAlert::_QERpc_Req_Handler(h, nullptr, p, true, qerpc::NewDecodeFunc(p));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text().rfind("code: 0, proto.Unmarshal error: ", 0), 0u) << r.error().text();
    EXPECT_NE(r.error().text().find(", RequestHook"), std::string::npos);
    EXPECT_EQ(ctl->reqs, 1);
    EXPECT_EQ(ctl->destructs, 2);
}

}  // namespace
}  // namespace pellwin::useragent
