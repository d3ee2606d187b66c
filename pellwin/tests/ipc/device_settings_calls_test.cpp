// ctest-labels: tsan
// Every client of the settings, alarm, display, PTZ, time, Wi-Fi, storage
// and firmware commands against the camera mode of the qerpc peer; the
// camera's two progress reports reaching their controllers; JSON that the
// wrappers refuse before anything is sent.
#include <gtest/gtest.h>

#include <type_traits>

#include "AlarmGet.qerpc.h"
#include "AlarmSet.qerpc.h"
#include "ConfigGet.qerpc.h"
#include "EventRecordGet.qerpc.h"
#include "EventRecordSet.qerpc.h"
#include "FirmwareNotify.qerpc.h"
#include "FirmwareRate.qerpc.h"
#include "FlipGet.qerpc.h"
#include "FlipSet.qerpc.h"
#include "GetNetworkInfo.qerpc.h"
#include "HistoryPlanGet.qerpc.h"
#include "HistoryPlanSet.qerpc.h"
#include "IRCutGet.qerpc.h"
#include "IRCutSet.qerpc.h"
#include "LedGet.qerpc.h"
#include "LedSet.qerpc.h"
#include "MotionzoneGet.qerpc.h"
#include "MotionzoneSet.qerpc.h"
#include "NotifyGet.qerpc.h"
#include "NotifySet.qerpc.h"
#include "OsdGet.qerpc.h"
#include "OsdSet.qerpc.h"
#include "PirGet.qerpc.h"
#include "PirSet.qerpc.h"
#include "PowerFreqGet.qerpc.h"
#include "PowerFreqSet.qerpc.h"
#include "PspAdd.qerpc.h"
#include "PspCall.qerpc.h"
#include "PspDel.qerpc.h"
#include "PspList.qerpc.h"
#include "PtzCtrl.qerpc.h"
#include "Reboot.qerpc.h"
#include "Reset.qerpc.h"
#include "SecretGet.qerpc.h"
#include "SecretSet.qerpc.h"
#include "StorageFormat.qerpc.h"
#include "StorageFormatRate.qerpc.h"
#include "StorageInfo.qerpc.h"
#include "TimeGet.qerpc.h"
#include "TimeSet.qerpc.h"
#include "TimedcruiseGet.qerpc.h"
#include "TimedcruiseSet.qerpc.h"
#include "VolumeGet.qerpc.h"
#include "VolumeSet.qerpc.h"
#include "WifiAPGet.qerpc.h"
#include "WifiGet.qerpc.h"
#include "WifiSet.qerpc.h"
#include "camera_support.h"
#include "client_rows.h"

namespace pellwin::ipc {
namespace {

using namespace std::chrono_literals;
using testing::ClientRow;

// The client types take the generator's names, GetNetworkInfo's too.
static_assert(std::is_same_v<decltype(GetNetworkInfo::NewGetNetworkInfoClient(nullptr)),
                             GetNetworkInfo::getNetworkInfoClient>);
static_assert(std::is_same_v<decltype(IRCutSet::NewIRCutSetClient(nullptr)), IRCutSet::iRCutSetClient>);

const std::vector<ClientRow>& clientRows() {
    static const std::vector<ClientRow> rows = {
        // Plans and summary.
        CLIENT_ROW(HistoryPlanSet,
                   R"({"channel":1,"record_type":2,"tt":[{"week_day":[1,2],"time":[{"start_sec":3600,"end_sec":7200}],)"
                   R"("enable":1},{"days":[3]}],"enable":1})",
                   "{}"),
        CLIENT_ROW(HistoryPlanGet, R"({"channel":1})", R"({"record_type":1,"tt":[{"days":[1]},{"month_day":[15]}],"enable":1})"),
        CLIENT_ROW(EventRecordGet, "{}", R"({"duration":4294967295})"),
        CLIENT_ROW(EventRecordSet, R"({"channel":1,"duration":30})", "{}"),
        CLIENT_ROW(ConfigGet, R"({"channel":2})",
                   R"({"wifi":{"support":1,"ssid":"home","qos":-3},"flip":1,"led_mode":2,"ircut_mode":1,"secret_mode":1,)"
                   R"("notify":{"states":1,"tt":{"enable":1},"level":2},"power_freq":60,"volume":8,"duration":30})"),
        CLIENT_ROW(SecretSet, R"({"channel":1,"secret":1})", "{}"),
        CLIENT_ROW(SecretGet, "{}", R"({"secret":1})"),
        // Picture, light, sound.
        CLIENT_ROW(FlipSet, R"({"flip":4})", "{}"),
        CLIENT_ROW(FlipGet, "{}", R"({"flip":3})"),
        CLIENT_ROW(LedSet, R"({"mode":2})", "{}"),
        CLIENT_ROW(LedGet, "{}", R"({"mode":2})"),
        CLIENT_ROW(IRCutSet, R"({"mode":1})", "{}"),
        CLIENT_ROW(IRCutGet, "{}", R"({"mode":2})"),
        CLIENT_ROW(VolumeSet, R"({"volume":80})", "{}"),
        CLIENT_ROW(VolumeGet, "{}", R"({"volume":80})"),
        CLIENT_ROW(PowerFreqSet, R"({"power_freq":50})", "{}"),
        CLIENT_ROW(PowerFreqGet, "{}", R"({"power_freq":60})"),
        // Alarms and display.
        CLIENT_ROW(NotifySet, R"({"channel":1,"states":1,"tt":{"week_day":[6,7]},"level":3})", "{}"),
        CLIENT_ROW(NotifyGet, R"({"channel":1})", R"({"states":1,"tt":{"time":[{"start_sec":1,"end_sec":2}]},"level":3})"),
        CLIENT_ROW(MotionzoneSet, R"({"mz":"AAE=","points":[{"leftup_x":1,"leftup_y":2,"rightdown_x":3,"rightdown_y":4}]})",
                   "{}"),
        CLIENT_ROW(MotionzoneGet, "{}", R"({"mz":"/w==","points":[{"rightdown_x":9},{"leftup_y":1}]})"),
        CLIENT_ROW(AlarmSet, R"({"channel":1,"motion":4294967295,"sound":-1,"smoke":1,"shadow":2})", "{}"),
        CLIENT_ROW(AlarmGet, "{}", R"({"motion":1,"sound":2,"smoke":3,"shadow":4})"),
        CLIENT_ROW(PirSet, R"({"channel":1,"pir":{"num":2,"level":3}})", "{}"),
        CLIENT_ROW(PirGet, "{}", R"({"pirs":[{"num":1,"level":2},{"num":2}]})"),
        CLIENT_ROW(OsdGet, "{}",
                   R"({"osd":{"chan_name_enable":1,"chan_name":"door","name_axis":{},"chan_name_fontsize":20,)"
                   R"("datetime_axis":{"show_x":5,"show_y":6},"custom1_fontsize":16}})"),
        CLIENT_ROW(OsdSet, R"({"channel":1,"osd":{"show_custom1_str":"hi","custom1_axis":{"show_y":7}}})", "{}"),
        // PTZ and device.
        CLIENT_ROW(PspAdd, R"({"psp_name":"1","is_def":true,"psp_id":-1})", R"({"psp_id":4})"),
        CLIENT_ROW(PspDel, R"({"psp_id":4})", "{}"),
        CLIENT_ROW(PspList, "{}", R"({"psps":[{"psp_id":4,"psp_name":"1","is_def":true},{"psp_name":"2"}]})"),
        CLIENT_ROW(PspCall, R"({"psp_id":4})", "{}"),
        CLIENT_ROW(TimedcruiseSet, R"({"states":1,"mode":2,"tt":{"days":[1]},"interval":60})", "{}"),
        CLIENT_ROW(TimedcruiseGet, "{}", R"({"states":1,"mode":2,"tt":{"days":[1]},"interval":60})"),
        CLIENT_ROW(PtzCtrl, R"({"func_code":11})", "{}"),
        CLIENT_ROW(TimeSet, R"({"now_time":1766844000000,"time_zone":"UTC+8","dst":1,"offset":480})", "{}"),
        CLIENT_ROW(TimeGet, "{}", R"({"now_time":1766844000000,"time_zone":"UTC+8","dst":5,"offset":-60})"),
        CLIENT_ROW(Reboot, R"({"channel":1})", "{}"),
        CLIENT_ROW(Reset, "{}", "{}"),
        // Network, storage, firmware.
        CLIENT_ROW(WifiAPGet, "{}", R"({"support":1,"wifis":[{"ssid":"a","qos":70,"encrypt":3},{"ssid":"b"}]})"),
        CLIENT_ROW(WifiSet, R"({"ssid":"home","pwd":"hunter22"})", "{}"),
        CLIENT_ROW(WifiGet, "{}", R"({"support":1,"ssid":"home","qos":90})"),
        CLIENT_ROW(GetNetworkInfo, "{}",
                   R"({"ssid":"home","qos":5000000000,"ipaddr":"192.0.2.7","netmask":"255.255.255.0",)"
                   R"("gateway":"192.0.2.1","dns1":"192.0.2.53","dns2":"198.51.100.53","mac":"00:11:22:33:44:55"})"),
        CLIENT_ROW(StorageInfo, "{}", R"({"status":1,"total_size":128000000000,"use_size":5000000000})"),
        CLIENT_ROW(StorageFormat, "{}", R"({"code":2})"),
        CLIENT_ROW(FirmwareNotify, "{}", R"({"rate":10})"),
    };
    return rows;
}

TEST(DeviceSettingsClients, EveryClientGetsTheTypedResponseTheCameraScripted) {
    ASSERT_EQ(clientRows().size(), 45u);
    testing::ExpectScriptedAnswers(clientRows());
}

// What a progress controller of a test saw, answering each report with an
// empty response as the agent's controllers do.
template <typename Req, typename Resp>
struct ProgressController : testing::CountingController<Req, Resp> {
    std::atomic<int> channel{-1}, rate{-1};
    ProgressController() {
        this->onReq = [this](const qerpc::RPCConnPtr& c, packets::CmdPacket& pkt, Req& req) -> Status {
            channel.store(req.channel());
            rate.store(req.rate());
            Resp empty;
            auto w = qerpc::WriteResp(*c, pkt, &empty);
            if (!w.ok()) return w.error();
            return Ok();
        };
    }
};

TEST(DeviceSettingsClients, TheCamerasProgressReportsReachTheirControllers) {
    auto svc = std::make_shared<qerpc::Service>();
    auto format = std::make_shared<ProgressController<StorageFormatRate::Req, StorageFormatRate::Resp>>();
    auto firmware = std::make_shared<ProgressController<FirmwareRate::Req, FirmwareRate::Resp>>();
    StorageFormatRate::RegisterService(*svc, format);
    FirmwareRate::RegisterService(*svc, firmware);
    auto cam = testing::StartCamera();
    auto conn = testing::DialCamera(*cam, svc);
    struct Row {
        uint64_t cmd;
        const char* report;
        int channel, rate;
        std::atomic<int>*gotChannel, *gotRate;
    };
    const Row rows[] = {
        {StorageFormatRate::kCmdID, R"({"rate":50,"channel":1})", 1, 50, &format->channel, &format->rate},
        {StorageFormatRate::kCmdID, "{}", 0, 0, &format->channel, &format->rate},  // no bytes at all
        {FirmwareRate::kCmdID, R"({"channel":1,"rate":50})", 1, 50, &firmware->channel, &firmware->rate},
        {FirmwareRate::kCmdID, R"({"rate":100})", 0, 100, &firmware->channel, &firmware->rate},
        {FirmwareRate::kCmdID, "{}", 0, 0, &firmware->channel, &firmware->rate},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.report);
        auto seq = cam->Request(row.cmd, row.report);
        ASSERT_TRUE(seq.ok()) << seq.error().text();
        auto answer = cam->WaitAnswer(seq.value(), 30s);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->frame.cmdId, row.cmd);
        EXPECT_EQ(answer->frame.code, 0u);
        EXPECT_TRUE(answer->frame.payload.empty());
        EXPECT_EQ(answer->json, "{}");
        EXPECT_EQ(row.gotChannel->load(), row.channel);
        EXPECT_EQ(row.gotRate->load(), row.rate);
    }
    EXPECT_EQ(format->reqs.load(), 2);
    EXPECT_EQ(firmware->reqs.load(), 3);
    EXPECT_TRUE(testing::waitUntil([&] { return format->destructs.load() == 2 && firmware->destructs.load() == 3; }, 30s));
    for (uint64_t id : {StorageFormatRate::kCmdID, FirmwareRate::kCmdID}) {
        const auto* entry = FindCameraCommand(id);
        ASSERT_NE(entry, nullptr);
        EXPECT_FALSE(entry->client);
        EXPECT_EQ(entry->direction, CommandDirection::CameraToAgent);
    }
    (void)conn->Close();
    cam->Stop();
}

TEST(DeviceSettingsClients, ARefusedSummaryBringsNoSettings) {
    auto svc = std::make_shared<qerpc::Service>();
    svc->RegisterService(ConfigGet::_QERpc_ServiceDesc(), std::any());
    auto cam = testing::StartCamera();
    auto conn = testing::DialCamera(*cam, svc);
    ConfigGet::Resp full;
    full.set_flip(1);
    full.mutable_wifi()->set_ssid("home");
    full.mutable_notify()->set_level(2);
    qerpc_peer::Reply r;
    r.code = 9;
    r.payload = ToBytes(full.SerializeAsString());
    r.payloadWithCode = true;
    cam->Script(ConfigGet::kCmdID, r);
    auto a = ConfigGet::NewConfigGetClient(conn).QECall(Context::Background(), ConfigGet::Req());
    ASSERT_TRUE(a.ok()) << a.error().text();
    EXPECT_EQ(a.value().packet->Code, 9u);
    EXPECT_EQ(a.value().resp->flip(), 0);
    EXPECT_FALSE(a.value().resp->has_wifi());
    EXPECT_FALSE(a.value().resp->has_notify());
    (void)conn->Close();
    cam->Stop();
}

TEST(DeviceSettingsClients, JsonTheWrappersRefuseSendsNothing) {
    auto svc = std::make_shared<qerpc::Service>();
    svc->RegisterService(TimedcruiseSet::_QERpc_ServiceDesc(), std::any());
    svc->RegisterService(OsdSet::_QERpc_ServiceDesc(), std::any());
    auto cam = testing::StartCamera();
    auto conn = testing::DialCamera(*cam, svc);
    auto cruise = [&](const std::string& j) {
        return testing::CallJson<TimedcruiseSet::timedcruiseSetClient, TimedcruiseSet::Req>(
            TimedcruiseSet::NewTimedcruiseSetClient(conn), j);
    };
    auto osd = [&](const std::string& j) {
        return testing::CallJson<OsdSet::osdSetClient, OsdSet::Req>(OsdSet::NewOsdSetClient(conn), j);
    };
    struct Row {
        const char* json;
        const char* names;  // what the error points at
    };
    const Row cruiseRows[] = {
        {R"({"states":"1"})", "TimedcruiseSet.Req.states"},
        {R"({"mode":2147483648})", "TimedcruiseSet.Req.mode"},
        {R"({"channel":-2147483649})", "TimedcruiseSet.Req.channel"},
        {R"({"interval":1.5})", "TimedcruiseSet.Req.interval"},
        {R"({"channel":true})", "TimedcruiseSet.Req.channel"},
        {R"({"tt":5})", "common.Timetask"},
        {R"({"tt":[{"days":[1]}]})", "common.Timetask"},
        {R"({"tt":"x"})", "common.Timetask"},
        {R"({"tt":{"time":[1]}})", "common.Timeinfo"},
        {R"({"tt":{"time":[[]]}})", "common.Timeinfo"},
        {R"({"tt":{"time":{"start_sec":1}}})", "common.Timetask.time"},
        {R"({"tt":{"week_day":[1.5]}})", "common.Timetask.week_day"},
        {R"({"tt":{"time":[{"end_sec":"2"}]}})", "common.Timeinfo.end_sec"},
        {"{", "json: "},
    };
    const Row osdRows[] = {
        {R"({"osd":{"chan_name_enable":"1"}})", "OsdSet.OsdInfo.chan_name_enable"},
        {R"({"osd":{"chan_name_fontsize":2147483648}})", "OsdSet.OsdInfo.chan_name_fontsize"},
        {R"({"osd":{"datetime_fontsize":20.5}})", "OsdSet.OsdInfo.datetime_fontsize"},
        {R"({"osd":{"name_axis":{"show_x":1.5}}})", "OsdSet.AxisInfo.show_x"},
        {R"({"osd":{"custom1_axis":7}})", "OsdSet.AxisInfo"},
        {R"({"osd":{"chan_name":5}})", "OsdSet.OsdInfo.chan_name"},
        {R"({"osd":[1]})", "OsdSet.OsdInfo"},
        {R"({"channel":"0"})", "OsdSet.Req.channel"},
        {"[]", "OsdSet.Req"},
    };
    for (const auto& row : cruiseRows) {
        auto got = cruise(row.json);
        ASSERT_FALSE(got.ok()) << row.json;
        EXPECT_NE(got.error().text().find(row.names), std::string::npos) << row.json << ": " << got.error().text();
    }
    for (const auto& row : osdRows) {
        auto got = osd(row.json);
        ASSERT_FALSE(got.ok()) << row.json;
        EXPECT_NE(got.error().text().find(row.names), std::string::npos) << row.json << ": " << got.error().text();
    }
    // The limits themselves go out; after their round trips anything sent
    // before would have arrived.
    auto edge = cruise(R"({"mode":2147483647,"interval":-2147483648})");
    ASSERT_TRUE(edge.ok()) << edge.error().text();
    auto plain = osd(R"({"channel":1,"osd":{"chan_name_enable":0,"chan_name":"a"}})");
    ASSERT_TRUE(plain.ok()) << plain.error().text();
    std::vector<std::string> sent;
    for (const auto& f : cam->Frames())
        if (f.frame.rpcType == packets::kRPCRequest) sent.push_back(f.json);
    EXPECT_EQ(sent, (std::vector<std::string>{R"({"mode":2147483647,"interval":-2147483648})",
                                               R"({"channel":1,"osd":{"chan_name":"a"}})"}));
    (void)conn->Close();
    cam->Stop();
}

}  // namespace
}  // namespace pellwin::ipc
