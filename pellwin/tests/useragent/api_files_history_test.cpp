// The device-file, IoT-command, history-day, FLV-link and network units:
// their JSON and wire forms, reading them back, their log forms, and the
// IoT-command and file-addition handlers over a real qerpc TCP server.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "HistoryDayList.pb.h"
#include "support/api_qerpc_fixture.h"
#include "pbjson/decode.h"
#include "pbjson/encode.h"
#include "pbjson/text.h"
#include "ravlink/useragent/api_unit_headers.h"
#include "support/decode_raw.h"

namespace pellwin::useragent {
namespace {

using namespace std::chrono_literals;
using google::protobuf::Message;

constexpr uint64_t kAbove53 = 9007199254740993ull;  // 2^53 + 1, no double holds it
constexpr uint64_t kUint64Max = 18446744073709551615ull;

// Writes the record, compares the text, reads it back to the same bytes.
void ExpectJson(const Message& m, const std::string& want) {
    SCOPED_TRACE(m.GetTypeName());
    auto j = pbjson::ToJson(m);
    ASSERT_TRUE(j.ok()) << j.error().text();
    EXPECT_EQ(j.value(), want);
    std::unique_ptr<Message> back(m.New());
    auto st = pbjson::FromJson(j.value(), *back);
    ASSERT_TRUE(st.ok()) << st.error().text();
    EXPECT_EQ(back->SerializeAsString(), m.SerializeAsString());
}

// What the schemas themselves hold: the shared IoT records, the order of
// the history unit's messages, and the FLV answer's code declared first.
TEST(FilesHistorySchema, SharedRecordsAndDeclarationOrder) {
    const auto* iotReq = ConnExecIOTCMD::Req::descriptor();
    const auto* iotResp = ConnExecIOTCMD::Resp::descriptor();
    for (const auto* d : {iotReq, iotResp}) {
        SCOPED_TRACE(d->full_name());
        EXPECT_EQ(d->FindFieldByNumber(1)->message_type(), ::common::QeiotCmd::descriptor());
        EXPECT_EQ(d->FindFieldByNumber(2)->message_type(), ::common::TimetaskCmd::descriptor());
    }
    EXPECT_EQ(iotReq->file()->message_type_count(), 2);
    const auto* file = ConnHistoryDayList::Req::descriptor()->file();
    ASSERT_EQ(file->message_type_count(), 4);
    EXPECT_EQ(file->message_type(0)->name(), "Req");
    EXPECT_EQ(file->message_type(1)->name(), "Resp");
    EXPECT_EQ(file->message_type(2)->name(), "HistoryInfo");
    EXPECT_EQ(file->message_type(3)->name(), "HistoryTimeRange");
    EXPECT_EQ(ConnHistoryDayList::HistoryInfo::descriptor()->FindFieldByName("channel"), nullptr);
    EXPECT_EQ(ConnHistoryDayList::HistoryInfo::descriptor()->FindFieldByName("lock"), nullptr);
    const auto* flv = ConnGetFlv::Resp::descriptor();
    EXPECT_EQ(flv->field(0)->name(), "code");
    EXPECT_EQ(flv->field(0)->number(), 6);
    // The singular name holds a list; the attribute command's list is plural.
    EXPECT_TRUE(ConnFileDel::Req::descriptor()->FindFieldByName("file_id")->is_repeated());
    EXPECT_EQ(ConnFileDel::Req::descriptor()->FindFieldByName("file_ids"), nullptr);
    EXPECT_TRUE(ConnFileAttrSet::Req::descriptor()->FindFieldByName("file_ids")->is_repeated());
}

TEST(FlvJson, CodeIsWrittenFirstAndLinksAfter) {
    ExpectJson(ConnGetFlv::Resp(), R"({"code":0,"flv_link":"","mjpeg_link":"","qos":0,"format":0,"rtmp_link":""})");
    ConnGetFlv::Resp r;
    r.set_code(-3);
    r.set_flv_link("https://live.x:8443/live/u.flv");
    r.set_qos(2);
    r.set_rtmp_link("rtmp://live.x:1935/live/D_u");
    ExpectJson(r, R"({"code":-3,"flv_link":"https://live.x:8443/live/u.flv","mjpeg_link":"","qos":2,"format":0,)"
                  R"("rtmp_link":"rtmp://live.x:1935/live/D_u"})");
    ConnGetFlv::Req q;
    q.set_record_sec(300);
    ExpectJson(q, R"({"session_id":"","did":"","channel":0,"qos":0,"format":0,"record_sec":300,"record_key":"",)"
                  R"("lslat":""})");
}

TEST(IotCmdJson, TtcmdIsAlwaysNullAndInnerZerosAreLeftOut) {
    ExpectJson(ConnExecIOTCMD::Resp(), R"({"iot_cmds":null,"ttcmd":null})");
    ConnExecIOTCMD::Resp r;
    auto* cmd = r.mutable_iot_cmds();
    cmd->set_did("D1");
    cmd->set_ans(true);
    cmd->add_cmds();  // every member zero
    auto* b = cmd->add_cmds();
    b->set_cid(7);
    b->add_pint(0);
    b->add_pstr("");
    b->set_pbs(std::string("\x00\xff", 2));
    ExpectJson(r, R"({"iot_cmds":{"did":"D1","cmds":[{},{"cid":7,"pint":[0],"pstr":[""],"pbs":"AP8="}],"ans":true},)"
                  R"("ttcmd":null})");
    // An empty command is present but has no keys of its own.
    ConnExecIOTCMD::Resp empty;
    empty.mutable_iot_cmds();
    ExpectJson(empty, R"({"iot_cmds":{},"ttcmd":null})");
    // The request's timed-task command is the shared record's own form.
    ConnExecIOTCMD::Req q;
    q.set_did("D1");
    q.mutable_ttcmd()->add_week_day(1);
    q.mutable_ttcmd()->mutable_ttcmd()->set_seq(3);
    ExpectJson(q, R"({"session_id":"","did":"D1","iot_cmds":null,"ttcmd":{"week_day":[1],"ttcmd":{"seq":3}}})");
}

TEST(FilesJson, ListsIdsAndBodies) {
    ConnFileDel::Req del;
    del.set_dir_path("/rec");
    del.add_file_id(1);
    del.add_file_id(kUint64Max);
    ExpectJson(del, R"({"session_id":"","did":"","dir_path":"/rec","file_id":[1,18446744073709551615]})");
    ExpectJson(ConnFileDel::Req(), R"({"session_id":"","did":"","dir_path":"","file_id":null})");
    ConnFileAttrSet::Req attr;
    attr.add_file_ids(kAbove53);
    attr.set_attr(-1);
    ExpectJson(attr, R"({"session_id":"","did":"","dir_path":"","file_ids":[9007199254740993],"attr":-1})");
    ConnFileAdd::Req add;
    add.set_file_id(kAbove53);
    add.set_create_timesec(-9223372036854775807ll - 1);
    add.set_total_size(9223372036854775807ll);
    add.set_file_body("hello");
    ExpectJson(add, R"({"session_id":"","did":"","dir_path":"","file_id":9007199254740993,"file_name":"",)"
                    R"("create_timesec":-9223372036854775808,"total_size":9223372036854775807,"file_suffix":"",)"
                    R"("file_body":"aGVsbG8="})");
    ExpectJson(ConnFileAdd::Req(), R"({"session_id":"","did":"","dir_path":"","file_id":0,"file_name":"",)"
                                   R"("create_timesec":0,"total_size":0,"file_suffix":"","file_body":null})");
    ConnFileStart::Req start;
    start.set_offset(kUint64Max);
    start.set_length(kAbove53);
    ExpectJson(start, R"({"session_id":"","did":"","channel":0,"file_id":0,"offset":18446744073709551615,)"
                      R"("length":9007199254740993})");
    ConnFileStart::Resp started;
    started.set_total_size(kUint64Max);
    ExpectJson(started, R"({"code":0,"total_size":18446744073709551615,"file_hash":""})");
    ConnFileRecvRate::Req rate;
    rate.set_recv_size(-5);
    ExpectJson(rate, R"({"session_id":"","did":"","file_id":0,"recv_size":-5})");
    ConnFileThumList::Resp thum;
    thum.set_thum_fid(kUint64Max);
    thum.set_thum_body(std::string("\xff\xd8\xff", 3));
    ExpectJson(thum, R"({"thum_fid":18446744073709551615,"thum_body":"/9j/"})");
    ExpectJson(ConnFileThumList::Resp(), R"({"thum_fid":0,"thum_body":null})");
    ExpectJson(ConnFileEdit::Resp(), "{}");
}

TEST(HistoryJson, EmptyListsAreNullAndEntriesKeepTheirOrder) {
    ExpectJson(ConnHistoryDays::Resp(), R"({"total":0,"days":null})");
    ConnHistoryDays::Resp days;
    days.set_total(2);
    days.add_days(1);
    days.add_days(31);
    ExpectJson(days, R"({"total":2,"days":[1,31]})");
    ExpectJson(ConnHistoryDayList::Resp(), R"({"total":0,"historys":null,"history_range":null})");
    ConnHistoryDayList::Resp list;
    list.set_total(1);
    auto* h = list.add_historys();
    h->set_start_time(20261227093015123ll);
    h->set_length(60);
    h->set_file_id(kUint64Max);
    h->set_thum_fid(kAbove53);
    list.add_history_range()->set_history_type(2);
    ExpectJson(list, R"({"total":1,"historys":[{"start_time":20261227093015123,"length":60,)"
                     R"("file_id":18446744073709551615,"thum_fid":9007199254740993,"history_type":0}],)"
                     R"("history_range":[{"start_time":0,"length":0,"history_type":2}]})");
    ConnHistoryDayList::Req q;
    q.set_day(20000101);
    q.set_page_size(50);
    ExpectJson(q, R"({"session_id":"","did":"","channel":0,"day":20000101,"page":0,"page_size":50,"order":0,)"
                  R"("start_time":0,"history_type":null,"rtype":0})");
}

TEST(DeviceInfoJson, KeysInDeclarationOrder) {
    ConnGetNetworkInfo::Resp net;
    net.set_mac("00:11");
    net.set_qos(-9223372036854775807ll - 1);
    ExpectJson(net, R"({"ssid":"","qos":-9223372036854775808,"ipaddr":"","netmask":"","gateway":"","dns1":"",)"
                    R"("dns2":"","mac":"00:11"})");
    ConnGetConninfo::Resp info;
    info.set_code(1);
    info.set_upspeed(1);
    ExpectJson(info, R"({"code":1,"downspeed":0,"upspeed":1,"timems":0})");
    ExpectJson(ConnGetConninfo::Req(), R"({"session_id":"","did":""})");
    ConnEventRecordGet::Resp dur;
    dur.set_duration(4294967295u);
    ExpectJson(dur, R"({"duration":4294967295})");
    ConnFlipSet::Req flip;
    flip.set_flip(4);
    ExpectJson(flip, R"({"session_id":"","did":"","channel":0,"flip":4})");
    ExpectJson(ConnFirmwareNotify::Resp(), R"({"rate":0})");
}

TEST(FilesJsonRead, TheOtherCommandsListKeyIsUnknown) {
    ConnFileDel::Req del;
    ASSERT_TRUE(pbjson::FromJson(R"({"dir_path":"/rec","file_ids":[1,2]})", del).ok());
    EXPECT_EQ(del.dir_path(), "/rec");
    EXPECT_EQ(del.file_id_size(), 0);
    ConnFileAttrSet::Req attr;
    ASSERT_TRUE(pbjson::FromJson(R"({"file_id":[1,2],"attr":3})", attr).ok());
    EXPECT_EQ(attr.file_ids_size(), 0);
    EXPECT_EQ(attr.attr(), 3);
    ASSERT_TRUE(pbjson::FromJson(R"({"file_id":[5,18446744073709551615]})", del).ok());
    ASSERT_EQ(del.file_id_size(), 2);
    EXPECT_EQ(del.file_id(1), kUint64Max);
}

TEST(FilesJsonRead, QuotedNumbersAndBadBodiesFail) {
    struct Bad {
        std::function<std::unique_ptr<Message>()> make;
        const char* json;
    };
    auto of = [](auto prototype) {
        return [prototype] { return std::unique_ptr<Message>(prototype.New()); };
    };
    const Bad rows[] = {
        {of(ConnFileAdd::Req()), R"({"file_id":"1"})"},
        {of(ConnFileAdd::Req()), R"({"create_timesec":"1700000000"})"},
        {of(ConnFileAdd::Req()), R"({"total_size":"10"})"},
        {of(ConnFileAdd::Req()), R"({"file_body":"aGVsbG8"})"},
        {of(ConnFileAdd::Req()), R"({"file_body":[104]})"},
        {of(ConnFileAdd::Req()), R"({"file_id":-1})"},
        {of(ConnFileDel::Req()), R"({"file_id":["1"]})"},
        {of(ConnFileDel::Req()), R"({"file_id":1})"},
        {of(ConnFileDel::Req()), R"({"file_id":[18446744073709551616]})"},
        {of(ConnFileAttrSet::Req()), R"({"file_ids":["9007199254740993"]})"},
        {of(ConnFileStart::Req()), R"({"offset":"0"})"},
        {of(ConnFileStart::Req()), R"({"length":"4096"})"},
        {of(ConnFileStart::Req()), R"({"length":1.5})"},
        {of(ConnFileRecvRate::Req()), R"({"recv_size":"5"})"},
        {of(ConnFileThumList::Req()), R"({"thum_fid":"1"})"},
        {of(ConnHistoryDayList::Resp()), R"({"historys":[{"file_id":"1"}]})"},
        {of(ConnHistoryDayList::Resp()), R"({"history_range":{}})"},
        {of(ConnHistoryDays::Resp()), R"({"days":[1,"2"]})"},
        {of(ConnExecIOTCMD::Req()), R"({"iot_cmds":{"cmds":[{"pbs":"!!"}]}})"},
        {of(ConnExecIOTCMD::Req()), R"({"iot_cmds":{"timestamp":"1"}})"},
    };
    for (const auto& b : rows) {
        auto m = b.make();
        EXPECT_FALSE(pbjson::FromJson(b.json, *m).ok()) << m->GetTypeName() << " " << b.json;
    }
}

// Ids above 2^53 come back exactly through JSON and the wire, wherever a
// unit carries one.
TEST(FilesJsonRead, IdsAbove53BitsSurviveReadAndWrite) {
    struct Place {
        std::function<std::unique_ptr<Message>()> make;
        const char* key;
        const char* prefix;  // the JSON written before the id
        const char* suffix;
    };
    const Place places[] = {
        {[] { return std::make_unique<ConnFileThumList::Req>(); }, "thum_fid",
         R"({"session_id":"","did":"","thum_fid":)", R"(,"thum_mode":0})"},
        {[] { return std::make_unique<ConnFileThumList::Resp>(); }, "thum_fid", R"({"thum_fid":)",
         R"(,"thum_body":null})"},
        {[] { return std::make_unique<ConnFileEdit::Req>(); }, "file_id",
         R"({"session_id":"","did":"","dir_path":"","file_id":)", R"(,"file_name":""})"},
        {[] { return std::make_unique<ConnFileStop::Req>(); }, "file_id",
         R"({"session_id":"","did":"","channel":0,"file_id":)", "}"},
        {[] { return std::make_unique<ConnFileRecvRate::Req>(); }, "file_id",
         R"({"session_id":"","did":"","file_id":)", R"(,"recv_size":0})"},
        {[] { return std::make_unique<ConnHistoryDayList::HistoryInfo>(); }, "thum_fid",
         R"({"start_time":0,"length":0,"file_id":0,"thum_fid":)", R"(,"history_type":0})"},
    };
    for (const char* id : {"9007199254740993", "9223372036854775808", "18446744073709551614", "18446744073709551615"}) {
        for (const auto& p : places) {
            auto m = p.make();
            SCOPED_TRACE(m->GetTypeName() + " " + id);
            const std::string in = std::string(R"({")") + p.key + R"(":)" + id + "}";
            ASSERT_TRUE(pbjson::FromJson(in, *m).ok());
            const auto* f = m->GetDescriptor()->FindFieldByName(p.key);
            EXPECT_EQ(m->GetReflection()->GetUInt64(*m, f), std::stoull(id));
            auto out = pbjson::ToJson(*m);
            ASSERT_TRUE(out.ok());
            EXPECT_EQ(out.value(), std::string(p.prefix) + id + p.suffix);
            std::unique_ptr<Message> wire(m->New());
            ASSERT_TRUE(wire->ParseFromString(m->SerializeAsString()));
            EXPECT_EQ(wire->GetReflection()->GetUInt64(*wire, f), std::stoull(id));
        }
    }
}

// The top-level field numbers of `protoc --decode_raw`'s reading, and those
// one level in, in the order they stand.
struct RawNumbers {
    std::vector<int> top, inner;
};

RawNumbers ReadRaw(const std::string& bytes) {
    RawNumbers out;
    std::istringstream raw(testsupport::DecodeRaw(PROTOC_PATH, bytes));
    for (std::string line; std::getline(raw, line);) {
        if (line.empty() || line.find('}') != std::string::npos) continue;
        const size_t indent = line.find_first_not_of(' ');
        if (indent == 0) out.top.push_back(std::stoi(line));
        if (indent == 2) out.inner.push_back(std::stoi(line.substr(2)));
    }
    return out;
}

TEST(FlvWire, CodeComesLast) {
    ConnGetFlv::Resp r;
    r.set_code(1);
    r.set_flv_link("f");
    r.set_mjpeg_link("m");
    r.set_qos(3);
    r.set_format(4);
    r.set_rtmp_link("r");
    const std::string bytes = r.SerializeAsString();
    EXPECT_EQ(ReadRaw(bytes).top, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(testsupport::HexOf(bytes), "0a 01 66 12 01 6d 18 03 20 04 2a 01 72 30 01");
    EXPECT_EQ(pbjson::ToJson(r).value().rfind(R"({"code":1,)", 0), 0u);
}

TEST(IotCmdWire, NoTimedTaskInTheAnswer) {
    ConnExecIOTCMD::Resp r;
    r.mutable_iot_cmds()->set_seq(9);
    r.mutable_iot_cmds()->add_cmds()->set_cid(2);
    EXPECT_EQ(ReadRaw(r.SerializeAsString()).top, (std::vector<int>{1}));
    EXPECT_EQ(testsupport::HexOf(r.SerializeAsString()), "0a 06 22 02 08 02 28 09");
    // The request's fields are the shared records' own encodings.
    ConnExecIOTCMD::Req q;
    *q.mutable_iot_cmds() = r.iot_cmds();
    q.mutable_ttcmd()->set_ttid(1);
    EXPECT_EQ(ReadRaw(q.SerializeAsString()).top, (std::vector<int>{1, 2}));
    EXPECT_EQ(q.iot_cmds().SerializeAsString(), r.iot_cmds().SerializeAsString());
}

TEST(HistoryWire, AscendingNumbersAndUnknownFieldsSurvive) {
    ConnHistoryDayList::Resp r;
    r.set_total(2);
    for (int i = 0; i < 2; ++i) {
        auto* h = r.add_historys();
        h->set_start_time(20261227000000000ll + i);
        h->set_length(1);
        h->set_file_id(kUint64Max);
        h->set_thum_fid(kAbove53);
        h->set_history_type(1);
    }
    auto* span = r.add_history_range();
    span->set_start_time(20261227000000000ll);
    span->set_length(2);
    span->set_history_type(3);
    const RawNumbers n = ReadRaw(r.SerializeAsString());
    EXPECT_EQ(n.top, (std::vector<int>{1, 2, 2, 3}));
    EXPECT_EQ(n.inner, (std::vector<int>{1, 3, 4, 5, 6, 1, 3, 4, 5, 6, 1, 2, 6}));

    // The camera's entries read into the API record keep their channel and
    // lock as unknown fields and write them back: nothing is lost.
    HistoryDayList::Resp cam;
    auto* c = cam.add_historys();
    c->set_channel(1);
    c->set_start_time(20261227000000000ll);
    c->set_lock(1);
    c->set_file_id(kUint64Max);
    cam.add_history_range()->set_channel(2);
    ConnHistoryDayList::Resp api;
    ASSERT_TRUE(api.ParseFromString(cam.SerializeAsString()));
    EXPECT_EQ(api.historys(0).file_id(), kUint64Max);
    HistoryDayList::Resp again;
    ASSERT_TRUE(again.ParseFromString(api.SerializeAsString()));
    EXPECT_EQ(again.historys(0).channel(), 1);
    EXPECT_EQ(again.historys(0).lock(), 1);
    EXPECT_EQ(again.history_range(0).channel(), 2);
    EXPECT_EQ(again.SerializeAsString().size(), cam.SerializeAsString().size());
    // JSON has no place for them.
    EXPECT_EQ(pbjson::ToJson(api.historys(0)).value(),
              R"({"start_time":20261227000000000,"length":0,"file_id":18446744073709551615,"thum_fid":0,)"
              R"("history_type":0})");
}

TEST(FlvLogForms, KeyLslatAndMjpegLinkAreRedactedInLogsOnly) {
    ConnGetFlv::Req req;
    req.set_did("D1");
    req.set_record_key("0123456789abcdef0123456789abcdef");
    req.set_lslat("lslat-secret");
    ConnGetFlv::Resp resp;
    resp.set_flv_link("https://live.x:8443/live/u.flv");
    resp.set_mjpeg_link("https://live.x:9443/v3/useragent/mjpeg/u?did=D1&&req_time=1&&sign_key=sig-secret");
    resp.set_rtmp_link("rtmp://live.x:1935/live/D1_u");
    const std::pair<const Message*, std::vector<std::string>> rows[] = {
        {&req, {"0123456789abcdef", "lslat-secret"}}, {&resp, {"sig-secret", "mjpeg/u"}}};
    for (const auto& [m, secrets] : rows) {
        SCOPED_TRACE(m->GetTypeName());
        const std::string text = pbjson::String(*m);
        auto log = pbjson::ToLogJson(*m);
        ASSERT_TRUE(log.ok());
        auto api = pbjson::ToJson(*m);
        ASSERT_TRUE(api.ok());
        for (const auto& s : secrets) {
            EXPECT_EQ(text.find(s), std::string::npos) << text;
            EXPECT_EQ(log.value().find(s), std::string::npos) << log.value();
            EXPECT_NE(api.value().find(s), std::string::npos) << api.value();
        }
        EXPECT_NE(text.find("[redacted]"), std::string::npos) << text;
    }
    EXPECT_NE(pbjson::ToLogJson(req).value().find(R"("record_key":"[redacted]","lslat":"[redacted]")"),
              std::string::npos);
    // The other links carry no key and stay readable.
    const std::string log = pbjson::ToLogJson(resp).value();
    EXPECT_NE(log.find(R"("mjpeg_link":"[redacted]")"), std::string::npos) << log;
    EXPECT_NE(log.find("live/u.flv"), std::string::npos) << log;
    EXPECT_NE(log.find("D1_u"), std::string::npos) << log;
}

// Stubs for the IoT command and the file addition on a qerpc TCP server.
struct DeviceStubs : ApiTcpServer {
    std::shared_ptr<Controller<ConnExecIOTCMD::Req, ConnExecIOTCMD::Resp>> iot =
        std::make_shared<Controller<ConnExecIOTCMD::Req, ConnExecIOTCMD::Resp>>();
    std::shared_ptr<Controller<ConnFileAdd::Req, ConnFileAdd::Resp>> fileAdd =
        std::make_shared<Controller<ConnFileAdd::Req, ConnFileAdd::Resp>>();

    void SetUp() override {
        ApiTcpServer::SetUp();
        if (HasFatalFailure()) return;
        // The device answers the command it ran, marked as an answer.
        iot->onReq = [](const qerpc::RPCConnPtr& c, packets::CmdPacket& p, ConnExecIOTCMD::Req& req) {
            ConnExecIOTCMD::Resp resp;
            *resp.mutable_iot_cmds() = req.iot_cmds();
            resp.mutable_iot_cmds()->set_ans(true);
            return Answer(c, p, resp);
        };
        // The addition refused without its directory, id or time, else the
        // device's own code.
        fileAdd->onReq = [](const qerpc::RPCConnPtr& c, packets::CmdPacket& p, ConnFileAdd::Req& req) -> Status {
            if (req.dir_path().empty() || req.file_id() == 0 || req.create_timesec() == 0) {
                p.Code = 104;
                (void)Answer(c, p, ConnFileAdd::Resp());
                return Error("file add: dir_path, file_id and create_timesec are required");
            }
            ConnFileAdd::Resp resp;
            resp.set_code(static_cast<int32_t>(req.file_body().size() % 1000));
            return Answer(c, p, resp);
        };
        ConnExecIOTCMD::RegisterService(*clientSvc, nullptr);
        ConnFileAdd::RegisterService(*clientSvc, nullptr);
        ConnExecIOTCMD::RegisterService(*svc, iot);
        ConnFileAdd::RegisterService(*svc, fileAdd);
    }
};

TEST_F(DeviceStubs, AnIotCommandIsAnsweredWithoutTimedTask) {
    auto conn = Client();
    ASSERT_TRUE(conn);
    ConnExecIOTCMD::Req req;
    req.set_session_id("s1");
    req.set_did("D1");
    auto* cmd = req.mutable_iot_cmds();
    cmd->set_did("D1");
    cmd->set_seq(5);
    auto* b = cmd->add_cmds();
    b->set_cid(66);
    b->add_pint(1);
    b->set_pbs(std::string("\x00\x01\x02", 3));
    req.mutable_ttcmd()->set_ttid(9);
    auto a = conn->Invoke(Context::Background(), ConnExecIOTCMD::kCmdID, req);
    ASSERT_TRUE(a.ok()) << a.error().text();
    EXPECT_EQ(a.value().Packet->Code, 0u);
    auto* resp = dynamic_cast<ConnExecIOTCMD::Resp*>(a.value().Message.get());
    ASSERT_NE(resp, nullptr);
    EXPECT_TRUE(resp->iot_cmds().ans());
    ASSERT_EQ(resp->iot_cmds().cmds_size(), 1);
    EXPECT_EQ(resp->iot_cmds().cmds(0).pbs(), std::string("\x00\x01\x02", 3));
    EXPECT_FALSE(resp->has_ttcmd());
    EXPECT_EQ(ReadRaw(ToString(a.value().Packet->Payload)).top, (std::vector<int>{1}));
    ASSERT_TRUE(waitUntil([&] { return iot->destructs.load() == 1; }, 30s));
    std::lock_guard<std::mutex> l(iot->mu);
    EXPECT_EQ(iot->lastReq.ttcmd().ttid(), 9);
    EXPECT_EQ(iot->lastReq.iot_cmds().cmds(0).cid(), 66);
    (void)conn->Close();
}

TEST_F(DeviceStubs, AFileAdditionCarriesItsBodyOrIsRefused) {
    auto conn = Client();
    ASSERT_TRUE(conn);
    ConnFileAdd::Req req;
    req.set_did("D1");
    req.set_dir_path("/music");
    req.set_file_id(kUint64Max);
    req.set_create_timesec(1798000000);
    std::string body(1 << 20, '\0');
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 131);
    req.set_file_body(body);
    auto a = conn->Invoke(Context::Background(), ConnFileAdd::kCmdID, req);
    ASSERT_TRUE(a.ok()) << a.error().text();
    auto* resp = dynamic_cast<ConnFileAdd::Resp*>(a.value().Message.get());
    ASSERT_NE(resp, nullptr);
    EXPECT_EQ(resp->code(), static_cast<int32_t>(body.size() % 1000));
    ASSERT_TRUE(waitUntil([&] { return fileAdd->destructs.load() == 1; }, 30s));
    {
        std::lock_guard<std::mutex> l(fileAdd->mu);
        EXPECT_EQ(fileAdd->lastReq.file_id(), kUint64Max);
        EXPECT_TRUE(fileAdd->lastReq.file_body() == body);
    }
    // Without a creation time: the code reaches the caller and the server's
    // error callback, the error wrapped by the request hook.
    req.set_create_timesec(0);
    req.clear_file_body();
    a = conn->Invoke(Context::Background(), ConnFileAdd::kCmdID, req);
    ASSERT_TRUE(a.ok()) << a.error().text();
    EXPECT_EQ(a.value().Packet->Code, 104u);
    ASSERT_TRUE(WaitFailure(1));
    {
        std::lock_guard<std::mutex> l(mu);
        EXPECT_EQ(failures[0].code, 104u);
        EXPECT_EQ(failures[0].name, "ConnFileAdd");
        EXPECT_EQ(failures[0].err,
                  "code: 104, file add: dir_path, file_id and create_timesec are required, RequestHook");
    }
    ASSERT_TRUE(waitUntil([&] { return fileAdd->destructs.load() == 2; }, 30s));
    EXPECT_EQ(fileAdd->reqs.load(), 2);
    (void)conn->Close();
}

TEST_F(DeviceStubs, AJsonPayloadNeverReachesTheStub) {
    auto conn = Client();
    ASSERT_TRUE(conn);
    packets::CmdPacket p;
    p.MessageType = packets::kTypePBJson;
    p.Flag = packets::kFlagPlain;
    p.CmdID = ConnExecIOTCMD::kCmdID;
    p.RPCType = packets::kRPCRequest;
    p.Payload = ToBytes(R"({"did":"D1","iot_cmds":{"seq":1}})");
    auto bytes = p.Pack();
    ASSERT_TRUE(bytes.ok()) << bytes.error().text();
    ASSERT_TRUE(conn->Write(bytes.value().data(), bytes.value().size()).ok());
    ASSERT_TRUE(waitUntil([&] { return iot->destructs.load() == 1; }, 30s));
    EXPECT_EQ(iot->reqs.load(), 0);
    (void)conn->Close();
}

}  // namespace
}  // namespace pellwin::useragent
