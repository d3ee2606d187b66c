// The frame of every gRPC command call, seen from a real client: the "code"
// header, the status text that carries the code, the one closing line with
// its fields, the shared pre-checks and after-steps, and what never reaches
// the frame.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/global/valuectx.h"
#include "controller/grpcc/grpcframe.h"
#include "grpc_face.h"
#include "support/grpc_raw_call.h"
#include "support/session_tables.h"
#include "support/test_pki.h"

namespace pellwin::controller::grpcc::testing {
namespace {

using useragent::RawCall;

TEST_F(GrpcFace, ARefusedPreCheckGivesItsCodeInHeaderStatusAndOneErrorLine) {
    ConnVideoPlay::Req req;
    req.set_did("cam-1");
    ConnVideoPlay::Resp resp;
    Headers h;
    auto st = Call<ConnVideoPlay::QERpc>(req, resp, &h);
    EXPECT_EQ(st.error_code(), grpc::StatusCode::UNKNOWN);
    EXPECT_EQ(st.error_message(), "code: 104, SessionId, Did 不能为空");
    EXPECT_EQ(Header(h, "code"), "104");
    EXPECT_EQ(h.count("req_id"), 0u);

    auto lines = Closings(logs, "ConnVideoPlay");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->level, "error");
    EXPECT_EQ(lines[0]->msg, "grpc, step: ctrlHandle.PreCall, SessionId, Did 不能为空.");
    EXPECT_EQ(lines[0]->keys, (std::vector<std::string>{"code", "method", "call_ms", "req", "ip"}));
    EXPECT_EQ(lines[0]->doc["code"].GetUint64(), 104u);
    EXPECT_TRUE(lines[0]->doc["call_ms"].IsInt64());
    EXPECT_EQ(lines[0]->Str("ip"), "127.0.0.1");
    ASSERT_TRUE(lines[0]->doc["req"].IsObject()) << lines[0]->raw;
    EXPECT_EQ(std::string(lines[0]->doc["req"]["did"].GetString()), "cam-1");
}

TEST_F(GrpcFace, RefusalsOfTheSharedChecksCarryTheirCodes) {
    auto session = testsupport::AddSession("u-codes", "s-codes");
    struct Row {
        const char* what;
        std::function<grpc::Status(Headers&)> call;
        std::string code, status;
    } rows[] = {
        {"unknown session",
         [&](Headers& h) {
             ConnVideoPlay::Req r;
             r.set_session_id("s-gone");
             r.set_did("cam-1");
             ConnVideoPlay::Resp resp;
             return Call<ConnVideoPlay::QERpc>(r, resp, &h);
         },
         "120", "code: 120, SessionId: s-gone, 不存在"},
        {"no device connection",
         [&](Headers& h) {
             ConnVideoPlay::Req r;
             r.set_session_id("s-codes");
             r.set_did("cam-none");
             ConnVideoPlay::Resp resp;
             return Call<ConnVideoPlay::QERpc>(r, resp, &h);
         },
         "15100", "code: 15100, did: cam-none, 连接未建立"},
        {"record longer than 300 s",
         [&](Headers& h) {
             ConnGetFlv::Req r;
             r.set_session_id("s-codes");
             r.set_did("cam-1");
             r.set_record_sec(301);
             ConnGetFlv::Resp resp;
             return Call<ConnGetFlv::QERpc>(r, resp, &h);
         },
         "104", "code: 104, RecordSec(301) > 300"},
        {"session only",
         [&](Headers& h) {
             GetAVQueue::Req r;
             GetAVQueue::Resp resp;
             return Call<GetAVQueue::QERpc>(r, resp, &h);
         },
         "104", "code: 104, SessionId 不能为空"},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.what);
        Headers h;
        auto st = row.call(h);
        EXPECT_EQ(st.error_code(), grpc::StatusCode::UNKNOWN);
        EXPECT_EQ(st.error_message(), row.status);
        EXPECT_EQ(Header(h, "code"), row.code);
    }
}

TEST_F(GrpcFace, AMegabyteSessionIdGetsItsCodeWithBoundedTextAndLine) {
    const std::string huge(1 << 20, 'x');
    ConnVideoPlay::Req req;
    req.set_session_id(huge);
    req.set_did("cam-1");
    ConnVideoPlay::Resp resp;
    Headers h;
    auto st = Call<ConnVideoPlay::QERpc>(req, resp, &h);
    EXPECT_EQ(st.error_code(), grpc::StatusCode::UNKNOWN) << "not the metadata limit's refusal";
    EXPECT_EQ(st.error_message(), "code: 120, SessionId: " + std::string(64, 'x') + "...(1048576 bytes), 不存在");
    EXPECT_EQ(Header(h, "code"), "120");

    auto lines = Closings(logs, "ConnVideoPlay");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_LT(lines[0]->raw.size(), 4096u) << "the closing line carries a prefix of the request";
    ASSERT_TRUE(lines[0]->doc["req"].IsString()) << "a long request is logged as text";
    EXPECT_NE(lines[0]->Str("req").find("bytes)"), std::string::npos) << lines[0]->Str("req");
}

TEST_F(GrpcFace, NoWorkCommandsWithoutAPreCheckAnswerZeroForAnyRequest) {
    DetectNetwork::Resp net;
    Headers h;
    auto st = Call<DetectNetwork::QERpc>(DetectNetwork::Req(), net, &h);
    ASSERT_TRUE(st.ok()) << st.error_message();
    EXPECT_EQ(Header(h, "code"), "0");
    EXPECT_EQ(net.code(), 0);
    EXPECT_EQ(net.ByteSizeLong(), 0u);

    RegisterCallback::Req cb;
    cb.set_session_id("");
    RegisterCallback::Resp cbResp;
    st = Call<RegisterCallback::QERpc>(cb, cbResp, &h);
    ASSERT_TRUE(st.ok()) << st.error_message();
    EXPECT_EQ(Header(h, "code"), "0");

    RemoveDevices::Resp rmResp;
    st = Call<RemoveDevices::QERpc>(RemoveDevices::Req(), rmResp, &h);
    ASSERT_TRUE(st.ok()) << st.error_message();
    EXPECT_EQ(Header(h, "code"), "0");

    SetLog::Resp logResp;
    st = Call<SetLog::QERpc>(SetLog::Req(), logResp, &h);
    ASSERT_TRUE(st.ok()) << st.error_message();
    EXPECT_EQ(Header(h, "code"), "0");

    for (const char* method : {"DetectNetwork", "RegisterCallback", "RemoveDevices", "SetLog"}) {
        SCOPED_TRACE(method);
        auto lines = Closings(logs, method);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0]->level, "info");
        EXPECT_EQ(lines[0]->msg, "pprof.");
        EXPECT_EQ(lines[0]->keys, (std::vector<std::string>{"code", "method", "call_ms", "ip"}));
        EXPECT_FALSE(lines[0]->Has("req"));
    }
}

TEST_F(GrpcFace, SessionChecksOfTheNoWorkCommands) {
    auto session = testsupport::AddSession("u-nowork", "s-nowork");
    auto conn = testsupport::AddConn(session, "cam-open");

    AVQueueClear::Req clear;
    clear.set_session_id("s-nowork");
    AVQueueClear::Resp clearResp;
    Headers h;
    auto st = Call<AVQueueClear::QERpc>(clear, clearResp, &h);
    ASSERT_TRUE(st.ok()) << st.error_message();
    EXPECT_EQ(Header(h, "code"), "0");

    ConnFileRecvRate::Req rate;
    rate.set_session_id("s-nowork");
    rate.set_did("cam-open");
    ConnFileRecvRate::Resp rateResp;
    st = Call<ConnFileRecvRate::QERpc>(rate, rateResp, &h);
    ASSERT_TRUE(st.ok()) << st.error_message();
    EXPECT_EQ(Header(h, "code"), "0");
    rate.set_did("cam-closed");
    st = Call<ConnFileRecvRate::QERpc>(rate, rateResp, &h);
    EXPECT_EQ(st.error_message(), "code: 15100, did: cam-closed, 连接未建立");
    EXPECT_EQ(Header(h, "code"), "15100");

    // An unknown session adds nothing, whatever the list says.
    AddDevices::Req add;
    add.set_session_id("s-unknown");
    add.add_dids("cam-x");
    AddDevices::Resp addResp;
    st = Call<AddDevices::QERpc>(add, addResp, &h);
    EXPECT_EQ(st.error_message(), "code: 120, SessionId: s-unknown, 不存在");
    EXPECT_EQ(Header(h, "code"), "120");
    EXPECT_FALSE(global::SessionCache.Get("s-unknown").ok());

    PlayCloudFile::Req play;
    play.set_session_id("s-unknown");
    play.set_did("cam-open");
    PlayCloudFile::Resp playResp;
    st = Call<PlayCloudFile::QERpc>(play, playResp, &h);
    EXPECT_EQ(st.error_message(), "code: 120, SessionId: s-unknown, 不存在");
    EXPECT_EQ(Header(h, "code"), "120");
    EXPECT_FALSE(testsupport::ConnClosed(conn)) << "no call closed the open connection";
}

TEST_F(GrpcFace, DestroyedSessionTwiceClosesOnlyOnce) {
    auto session = testsupport::AddSession("u-destroy", "s-destroy");
    auto first = testsupport::AddConn(session, "cam-a");
    DestroyedSession::Req req;
    req.set_session_id("s-destroy");
    DestroyedSession::Resp resp;
    Headers h;
    auto st = Call<DestroyedSession::QERpc>(req, resp, &h);
    ASSERT_TRUE(st.ok()) << st.error_message();
    EXPECT_EQ(Header(h, "code"), "0");
    EXPECT_FALSE(global::SessionCache.Get("s-destroy").ok());
    EXPECT_TRUE(testsupport::ConnClosed(first));

    // A connection recorded under the id afterwards is not the second call's.
    auto later = testsupport::AddConn(session, "cam-b");
    st = Call<DestroyedSession::QERpc>(req, resp, &h);
    EXPECT_EQ(st.error_message(), "code: 120, SessionId: s-destroy, 不存在");
    EXPECT_EQ(Header(h, "code"), "120");
    EXPECT_FALSE(testsupport::ConnClosed(later));
    EXPECT_EQ(logs.Count("DestroyedSession, remove sid: s-destroy"), 1);
    auto lines = Closings(logs, "DestroyedSession");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1]->msg, "grpc, step: ctrlHandle.PreCall, SessionId: s-destroy, 不存在.");
}

TEST_F(GrpcFace, ClearDeviceAllClosesOnlyAfterAPassedCheck) {
    auto session = testsupport::AddSession("u-clear", "s-clear");
    auto conn = testsupport::AddConn(session, "cam-c");
    global::SessionCache.Remove("s-clear");
    ClearDeviceAll::Req req;
    req.set_session_id("s-clear");
    ClearDeviceAll::Resp resp;
    Headers h;
    auto st = Call<ClearDeviceAll::QERpc>(req, resp, &h);
    EXPECT_EQ(st.error_message(), "code: 120, SessionId: s-clear, 不存在");
    EXPECT_EQ(Header(h, "code"), "120");
    EXPECT_EQ(logs.Count("sessionid: s-clear, Close."), 0);

    (void)global::SessionCache.Set("s-clear", session);
    st = Call<ClearDeviceAll::QERpc>(req, resp, &h);
    ASSERT_TRUE(st.ok()) << st.error_message();
    EXPECT_EQ(Header(h, "code"), "0");
    EXPECT_TRUE(testsupport::ConnClosed(conn));
}

PlayCloudByAlert::Req AlertReq(int32_t action, int32_t csState) {
    PlayCloudByAlert::Req r;
    r.set_session_id("s-alert");
    r.set_did("cam-alert");
    auto* oss = r.mutable_oss();
    oss->set_endpoint("http://127.0.0.1:1");
    oss->set_access_keyid("kid");
    oss->set_access_keysecret("alert-keysecret-never-logged");
    oss->set_bucket("b");
    oss->set_security_token("alert-token-never-logged");
    oss->set_dec_key("alert-deckey-never-logged");
    r.mutable_alert()->set_cs_state(csState);
    r.set_action(action);
    return r;
}

TEST_F(GrpcFace, PlayCloudByAlertChecksThenFillsItsAnswerByAction) {
    testsupport::AddSession("u-alert", "s-alert");
    struct Refusal {
        PlayCloudByAlert::Req req;
        std::string status;
    } refusals[] = {
        {AlertReq(0, 3), "code: 104, req.Alert.CsState: 3 不为[1,12], req.Action: 0, 云存状态不正确"},
        {AlertReq(1, 12), "code: 104, req.Alert.CsState: 12 不为[1], req.Action: 1, 云存状态不正确"},
    };
    for (auto& row : refusals) {
        SCOPED_TRACE(row.req.action());
        PlayCloudByAlert::Resp resp;
        Headers h;
        auto st = Call<PlayCloudByAlert::QERpc>(row.req, resp, &h);
        EXPECT_EQ(st.error_code(), grpc::StatusCode::UNKNOWN);
        EXPECT_EQ(st.error_message(), row.status);
        EXPECT_EQ(Header(h, "code"), "104");
    }
    EXPECT_EQ(logs.Count("playCloudByAlert starting..."), 0) << "a refusal runs nothing";

    // Served: the answer waits for the after-step. The storage cannot be
    // reached here, so no image address comes back; the fetch itself is the
    // cloud-alert tests' matter.
    struct Served {
        PlayCloudByAlert::Req req;
        std::string did;
        int starts;
    } served[] = {
        {AlertReq(11, 1), "", 0},           // above 10: nothing runs
        {AlertReq(-1, 12), "cam-alert", 1},  // signed: at most 10
        {AlertReq(10, 1), "cam-alert", 1},
        {AlertReq(0, 1), "cam-alert", 1},
    };
    for (auto& row : served) {
        SCOPED_TRACE(row.req.action());
        const int before = logs.Count("playCloudByAlert starting...");
        PlayCloudByAlert::Resp resp;
        Headers h;
        auto st = Call<PlayCloudByAlert::QERpc>(row.req, resp, &h);
        ASSERT_TRUE(st.ok()) << st.error_message();
        EXPECT_EQ(Header(h, "code"), "0");
        EXPECT_EQ(resp.did(), row.did);
        EXPECT_EQ(resp.imgurl(), "");
        EXPECT_EQ(logs.Count("playCloudByAlert starting...") - before, row.starts);
    }
    EXPECT_EQ(logs.Count("not support req.Action: -1."), 1);
}

// The frame alone, without a call: no peer to read, and a step that fails
// with code 0, which the settled logic never does but the frame must not
// turn into an answer.
TEST_F(GrpcFace, TheFrameWithoutAPeerAndWithAFailingCodeZero) {
    const CommandRow& row = *FindCommandRow("ConnVideoPlay");
    ConnVideoPlay::Req req;
    req.set_session_id("s-frame");
    int posts = 0;
    const google::protobuf::Message* posted = nullptr;
    struct Row {
        const char* what;
        StepOutcome outcome;
        std::string error;  // empty: an answer
    } rows[] = {
        {"code 0 with an error", StepOutcome{std::make_shared<ConnVideoPlay::Resp>(), 0, Error("half done")},
         "code: 0, half done"},
        {"a code without a text", StepOutcome{std::make_shared<ConnVideoPlay::Resp>(), 49, std::nullopt},
         "code: 49, ConnVideoPlay failed"},
        {"success", StepOutcome{std::make_shared<ConnVideoPlay::Resp>(), 0, std::nullopt}, ""},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(r.what);
        FrameSteps steps;
        steps.pre = [](const qorvtx::ContextPtr& ctx) -> PreResult {
            auto v = global::GetCtxValue(ctx);
            EXPECT_TRUE(v && v->ReqType == 3 && v->RemoteIP.empty());
            return {0, std::nullopt};
        };
        steps.step = [&](const qorvtx::ContextPtr&) { return r.outcome; };
        steps.post = [&](const qorvtx::ContextPtr&, const google::protobuf::Message* resp, uint64_t) {
            ++posts;
            posted = resp;
        };
        auto answer = RunFrame(nullptr, row, req, steps);
        EXPECT_EQ(answer.ok() ? std::string() : answer.error().text(), r.error);
        EXPECT_EQ(posted, r.outcome.resp.get()) << "the after-step sees the step's answer";
    }
    EXPECT_EQ(posts, 3);
    auto lines = Closings(logs, "ConnVideoPlay");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]->msg, "grpc, step: l.LConnVideoPlay, half done.");
    EXPECT_EQ(lines[0]->doc["code"].GetUint64(), 0u);
    EXPECT_EQ(lines[2]->msg, "pprof.");
    for (const auto& l : lines) EXPECT_EQ(l->Str("ip"), "");
}

// The order the registrar must meet the services in.
const char* const kRegistrationOrder[] = {
    "CreateSession", "DestroyedSession", "SetLog", "AddDevices", "RemoveDevices", "ClearDeviceAll", "UADiscovery",
    "DetectNetwork", "OpenDevice", "CloseDevice", "AVQueueClear", "RegisterCallback", "GetAVQueue", "WriteAVData",
    "WriteCustomerData", "WriteFileData", "ConnVideoPlay", "ConnVideoPause", "ConnAudioPlay", "ConnAudioPause",
    "ConnTalkbackPlay", "ConnTalkbackPause", "ConnVideoQosSet", "ConnChanState", "ConnVideoChanChange",
    "ConnHistoryPlanSet", "ConnHistoryPlanGet", "ConnHistoryDays", "ConnHistoryDayList", "ConnHistoryThumGet",
    "ConnHistoryPlay", "ConnHistoryPause", "ConnHistoryDel", "ConnAlarmGet", "ConnAlarmSet", "ConnConfigGet",
    "ConnCustomCmd", "ConnEventRecordGet", "ConnEventRecordSet", "ConnFileStart", "ConnFileStop",
    "ConnFirmwareNotify", "ConnFlipGet", "ConnFlipSet", "ConnGetNetworkInfo", "ConnIRCutGet", "ConnIRCutSet",
    "ConnLedGet", "ConnLedSet", "ConnMotionzoneGet", "ConnMotionzoneSet", "ConnNotifyGet", "ConnNotifySet",
    "ConnPirGet", "ConnPirSet", "ConnPowerFreqGet", "ConnPowerFreqSet", "ConnPspAdd", "ConnPspCall", "ConnPspDel",
    "ConnPspList", "ConnPtzCtrl", "ConnReboot", "ConnReset", "ConnScreenshot", "ConnSecretGet", "ConnSecretSet",
    "ConnStorageFormat", "ConnStorageInfo", "ConnTimeGet", "ConnTimeSet", "ConnTimedcruiseGet",
    "ConnTimedcruiseSet", "ConnVolumeGet", "ConnVolumeSet", "ConnWifiGet", "ConnWifiSet", "ConnWifiAPGet",
    "ConnDirCreate", "ConnDirDel", "ConnDirEdit", "ConnDirList", "ConnFileAdd", "ConnFileDel", "ConnFileEdit",
    "ConnFileRecvRate", "ConnFileThumList", "ConnFileAttrSet", "ConnExecIOTCMD", "ConnOsdGet", "ConnOsdSet",
    "ConnLowPowerGet", "ConnLowPowerSet", "ConnGetFlv", "ConnBleWifiGet", "ConnBleWifiPut", "ConnBleWifiResp",
    "ConnQorvppEncode", "ConnQorvppDecode", "ConnGetConninfo", "PlayCloudFile", "PlayCloudByAlert", "UAStartPush",
    "UAStopPush",
};

TEST_F(GrpcFace, EveryCommandIsServedInRegistrationOrder) {
    EXPECT_EQ(reg.order, std::vector<std::string>(std::begin(kRegistrationOrder), std::end(kRegistrationOrder)));
    EXPECT_EQ(reg.order.size(), 104u);
    grpc::ServerBuilder spare;
    EXPECT_EQ(RegisterCommandService("IotEventPut", spare), nullptr);

    for (const auto& name : reg.order) {
        SCOPED_TRACE(name);
        std::string answer;
        Headers h;
        // The LAN search would broadcast: a request that does not decode
        // shows its method is there without running it.
        const bool search = name == "UADiscovery";
        auto st = RawCall(channel, "/" + name + ".QERpc/PCall", search ? std::string("\x0a\x05", 2) : "", answer, &h);
        EXPECT_NE(st.error_code(), grpc::StatusCode::UNIMPLEMENTED) << st.error_message();
        if (search) continue;
        ASSERT_EQ(h.count("code"), 1u);
        const std::string code = Header(h, "code");
        if (st.ok()) {
            EXPECT_EQ(code, "0");
        } else {
            EXPECT_EQ(st.error_code(), grpc::StatusCode::UNKNOWN);
            EXPECT_EQ(st.error_message().rfind("code: " + code + ", ", 0), 0u) << st.error_message();
            EXPECT_NE(code, "0");
        }
    }
}

TEST_F(GrpcFace, APayloadThatDoesNotDecodeNeverReachesTheFrame) {
    std::string answer;
    Headers h;
    // Field 11 (session_id) announced with 5 bytes, two sent.
    auto st = RawCall(channel, "/ConnVideoPlay.QERpc/PCall", std::string("\x5a\x05" "ab", 4), answer, &h);
    EXPECT_FALSE(st.ok());
    EXPECT_NE(st.error_code(), grpc::StatusCode::UNKNOWN);
    EXPECT_EQ(h.count("code"), 0u);
    // A marker on the same ordered path: the next call's line is the only one.
    DetectNetwork::Resp resp;
    ASSERT_TRUE(Call<DetectNetwork::QERpc>(DetectNetwork::Req(), resp).ok());
    EXPECT_EQ(Closings(logs, "DetectNetwork").size(), 1u);
    EXPECT_TRUE(Closings(logs, "ConnVideoPlay").empty());
}

TEST_F(GrpcFace, SecretsNeverReachALineOrAStatus) {
    const std::vector<std::string> secrets = {
        "gs-pass-never-logged",        "gs-seckey-never-logged",      "alert-keysecret-never-logged",
        "alert-token-never-logged",    "alert-deckey-never-logged",   "file-deckey-never-logged",
        "flv-recordkey-never-logged",  "flv-lslat-never-logged",      "wifi-pwd-never-logged",
        "ble-ssidpwd-never-logged",
    };
    std::vector<std::string> statuses;
    {
        // The account check has nobody to ask: 201.
        global::PrivateConf.ApiAddr = "https://127.0.0.1:" + std::to_string(testsupport::FreePort());
        CreateSession::Req r;
        r.set_country_code("CN");
        r.set_user("u-secret");
        r.set_pass(secrets[0]);
        r.set_client_id("cid");
        r.set_client_seckey(secrets[1]);
        r.set_glbs("127.0.0.1");
        r.set_iotgw("127.0.0.1");
        CreateSession::Resp resp;
        auto st = Call<CreateSession::QERpc>(r, resp);
        EXPECT_EQ(st.error_message(), "code: 201, user: u-secret, pass: ***, not match");
        statuses.push_back(st.error_message());
    }
    {
        auto r = AlertReq(0, 3);
        r.mutable_oss()->clear_bucket();
        PlayCloudByAlert::Resp resp;
        auto st = Call<PlayCloudByAlert::QERpc>(r, resp);
        EXPECT_EQ(st.error_message().rfind("code: 104, ossConfig: [", 0), 0u) << st.error_message();
        statuses.push_back(st.error_message());
        st = Call<PlayCloudByAlert::QERpc>(AlertReq(0, 3), resp);
        statuses.push_back(st.error_message());
    }
    {
        PlayCloudFile::Req r;
        r.set_dec_key("file-deckey-never-logged");
        PlayCloudFile::Resp resp;
        statuses.push_back(Call<PlayCloudFile::QERpc>(r, resp).error_message());
    }
    {
        ConnGetFlv::Req r;
        r.set_record_key("flv-recordkey-never-logged");
        r.set_lslat("flv-lslat-never-logged");
        ConnGetFlv::Resp resp;
        statuses.push_back(Call<ConnGetFlv::QERpc>(r, resp).error_message());
    }
    {
        ConnWifiSet::Req r;
        r.set_pwd("wifi-pwd-never-logged");
        ConnWifiSet::Resp resp;
        statuses.push_back(Call<ConnWifiSet::QERpc>(r, resp).error_message());
    }
    {
        ConnBleWifiGet::Req r;
        r.set_ssid("net");
        r.set_ssid_pwd("ble-ssidpwd-never-logged");
        ConnBleWifiGet::Resp resp;
        statuses.push_back(Call<ConnBleWifiGet::QERpc>(r, resp).error_message());
    }
    int errorLines = 0;
    for (const auto& e : Entries(logs))
        if (e->msg.rfind("grpc, step: ", 0) == 0) ++errorLines;
    EXPECT_EQ(errorLines, 7);
    for (const auto& s : secrets) {
        for (const auto& line : logs.RawLines()) EXPECT_EQ(line.find(s), std::string::npos) << line;
        for (const auto& text : statuses) EXPECT_EQ(text.find(s), std::string::npos) << text;
    }
}

TEST_F(GrpcFace, TheSameResultsOverTLS) {
    auto tlsReg = std::make_unique<Registered>();
    const uint16_t tlsPort = testsupport::FreePort();
    auto srv = rpcmultiserv::GrpcTLSServ("127.0.0.1:" + std::to_string(tlsPort), testsupport::Pki().serverCert,
                                         testsupport::Pki().serverKey, tlsReg->Registrar());
    ASSERT_TRUE(srv.ok()) << srv.error().text();
    std::ifstream in(testsupport::Pki().caCert);
    std::stringstream ca;
    ca << in.rdbuf();
    grpc::SslCredentialsOptions opts;
    opts.pem_root_certs = ca.str();
    auto args = qerpc::MessageLimitArgs();
    args.SetSslTargetNameOverride("localhost");
    auto tls = grpc::CreateCustomChannel("127.0.0.1:" + std::to_string(tlsPort), grpc::SslCredentials(opts), args);

    ConnVideoPlay::Resp resp;
    Headers h;
    auto st = Call<ConnVideoPlay::QERpc>(ConnVideoPlay::Req(), resp, &h, {}, 30s, tls);
    EXPECT_EQ(st.error_message(), "code: 104, SessionId, Did 不能为空");
    EXPECT_EQ(Header(h, "code"), "104");
    DetectNetwork::Resp net;
    st = Call<DetectNetwork::QERpc>(DetectNetwork::Req(), net, &h, {}, 30s, tls);
    EXPECT_TRUE(st.ok()) << st.error_message();
    EXPECT_EQ(Header(h, "code"), "0");
    auto lines = Closings(logs, "ConnVideoPlay");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->Str("ip"), "127.0.0.1");
    srv.value()->Shutdown();
}

bool Ipv6Loopback() {
    const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

TEST_F(GrpcFace, TheIpOfAnIPv6LoopbackPeer) {
    if (!Ipv6Loopback()) GTEST_SKIP() << "IPv6 loopback is off on this machine";
    Registered v6reg;
    const uint16_t v6port = testsupport::FreePort();
    auto srv = rpcmultiserv::GrpcServ("[::1]:" + std::to_string(v6port), v6reg.Registrar());
    ASSERT_TRUE(srv.ok()) << srv.error().text();
    auto v6 = qerpc::NewLimitedChannel("ipv6:[::1]:" + std::to_string(v6port), grpc::InsecureChannelCredentials());
    ConnVideoPlay::Resp resp;
    auto st = Call<ConnVideoPlay::QERpc>(ConnVideoPlay::Req(), resp, nullptr, {}, 30s, v6);
    EXPECT_EQ(st.error_message(), "code: 104, SessionId, Did 不能为空");
    auto lines = Closings(logs, "ConnVideoPlay");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->Str("ip"), "::1");
    srv.value()->Shutdown();
}

}  // namespace
}  // namespace pellwin::controller::grpcc::testing
