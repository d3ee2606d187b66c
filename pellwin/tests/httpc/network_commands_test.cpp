// Network facts, free-form and IoT commands, the firmware notice, Wi-Fi and
// maintenance over the HTTP routes, against a camera of the qerpc peer's
// camera mode: values pass both ways unchanged, camera refusals and
// silences answer 49, and the factory test's IoT command sets the picture
// and sound afterwards without holding the reply.
#include "camera_endpoints.h"

namespace pellwin::httpc_test {
namespace {

// Camera command ids. The tests use them to script the camera's answers and to count or read back
// the requests that reached it.
constexpr uint64_t kNetworkInfo = 2685, kCustomCmd = 2699, kExecIot = 2780, kFirmwareNotify = 2670,
                   kWifiAPGet = 2601, kWifiGet = 2603, kWifiSet = 2602, kReboot = 2647, kReset = 2648,
                   kIrcutSet = 2635, kAudioPlay = 2614, kAudioPause = 2615;

class NetworkCommands : public CameraEndpoints {};

TEST_F(NetworkCommands, ValuesPassBothWaysUnchanged) {
    // Each row gives the route, the request fields besides session and device, the camera command,
    // the camera's answer, the JSON the camera must receive and the body the client must get. Rows
    // without fields show that zero values are left out on the way to the camera, which sees {},
    // but written out in most replies. The bytes "AP8=" are 00 FF, so a zero byte and a non-ASCII
    // byte both have to survive.
    const std::vector<CommandCase> rows = {
        {"ConnGetNetworkInfo", R"("channel":2)", kNetworkInfo,
         R"({"ssid":"home","qos":-70,"ipaddr":"10.0.0.5","netmask":"255.255.255.0","gateway":"10.0.0.1",)"
         R"("dns1":"1.1.1.1","dns2":"8.8.8.8","mac":"aa:bb:cc:dd:ee:ff"})",
         R"({"channel":2})",
         R"({"ssid":"home","qos":-70,"ipaddr":"10.0.0.5","netmask":"255.255.255.0","gateway":"10.0.0.1",)"
         R"("dns1":"1.1.1.1","dns2":"8.8.8.8","mac":"aa:bb:cc:dd:ee:ff"})"},
        {"ConnGetNetworkInfo", "", kNetworkInfo, "{}", "{}",
         R"({"ssid":"","qos":0,"ipaddr":"","netmask":"","gateway":"","dns1":"","dns2":"","mac":""})"},
        {"ConnCustomCmd", R"("arg_int32":[1,-2],"arg_string":["a",""],"arg_bytes":"AP8=")", kCustomCmd,
         R"({"arg_int32":[7],"arg_string":["x"],"arg_bytes":"AQ=="})",
         R"({"arg_int32":[1,-2],"arg_string":["a",""],"arg_bytes":"AP8="})",
         R"({"arg_int32":[7],"arg_string":["x"],"arg_bytes":"AQ=="})"},
        {"ConnCustomCmd", "", kCustomCmd, "{}", "{}", R"({"arg_int32":null,"arg_string":null,"arg_bytes":null})"},
        {"ConnFirmwareNotify", R"("channel":1)", kFirmwareNotify, R"({"rate":42})", R"({"channel":1})",
         R"({"rate":42})"},
        // The camera's order, without its encryption values.
        {"ConnWifiAPGet", R"("channel":1)", kWifiAPGet,
         R"({"support":1,"wifis":[{"ssid":"b","qos":30,"encrypt":4},{"ssid":"a","qos":90,"encrypt":2}]})",
         R"({"channel":1})", R"({"support":1,"wifis":[{"ssid":"b","qos":30},{"ssid":"a","qos":90}]})"},
        {"ConnWifiAPGet", "", kWifiAPGet, R"({"support":1})", "{}", R"({"support":1,"wifis":null})"},
        {"ConnWifiGet", R"("channel":1)", kWifiGet, R"({"support":1,"ssid":"home","qos":55})", R"({"channel":1})",
         R"({"support":1,"ssid":"home","qos":55})"},
        {"ConnWifiSet", R"("channel":1,"ssid":"new-net","pwd":"wifi-pass-3")", kWifiSet, "{}",
         R"({"channel":1,"ssid":"new-net","pwd":"wifi-pass-3"})", "{}"},
        {"ConnWifiSet", R"("ssid":"","pwd":"")", kWifiSet, "{}", "{}", "{}"},
        {"ConnReboot", R"("channel":1)", kReboot, "{}", R"({"channel":1})", "{}"},
        {"ConnReset", "", kReset, "{}", "{}", "{}"},
        // Only the command travels; the reply's keys leave out zero values
        // and its time task is null.
        {"ConnExecIOTCMD", R"("iot_cmds":{"seq":3,"cmds":[{"cid":1201,"pint":[5],"pstr":["lamp"]}]},"ttcmd":{"ttid":4})",
         kExecIot, R"({"iot_cmds":{"cmds":[{"cid":1201,"pint":[0,6]}],"seq":3,"ans":false}})",
         R"({"iot_cmds":{"cmds":[{"cid":1201,"pint":[5],"pstr":["lamp"]}],"seq":3}})",
         R"({"iot_cmds":{"cmds":[{"cid":1201,"pint":[0,6]}],"seq":3},"ttcmd":null})"},
    };
    const Opened o = open("nc-rows");
    runCases(o, rows);
    Client c(agent());
    ASSERT_TRUE(c.Marker(logs));
    // The raw lines are searched, not single fields, so the Wi-Fi password of the ConnWifiSet row
    // would be found in a message, a request dump or any other key.
    for (const auto& line : logs.RawLines()) EXPECT_EQ(line.find("wifi-pass-3"), std::string::npos) << line;
}

TEST_F(NetworkCommands, RefusalsAndSilencesAnswer49) {
    const Opened o = open("nc-refusals");
    // The second argument is the code the camera refuses with, and it comes back at the end of
    // each text. The commands whose text starts with conn.X(...) also show their argument there;
    // with no channel in the request it is 0.
    expectCameraRefusals(o, 3,
                         {
                             {"ConnGetNetworkInfo", "", kNetworkInfo, "GetNetworkInfo, Code: 3"},
                             {"ConnCustomCmd", "", kCustomCmd, "CustomCmd, Code: 3"},
                             {"ConnWifiAPGet", "", kWifiAPGet, "WifiAPGet, Code: 3"},
                             {"ConnWifiGet", "", kWifiGet, "WifiGet, Code: 3"},
                             {"ConnFirmwareNotify", "", kFirmwareNotify, "conn.FirmwareNotify(0), FirmwareNotify, Code: 3"},
                             {"ConnExecIOTCMD", R"("iot_cmds":{"cmds":[{"cid":9}]})", kExecIot,
                              "conn.ExecIOTCMD(cmds { cid: 9 }), ExecIOTCMD, Code: 3"},
                             {"ConnReboot", "", kReboot, "conn.Reboot(0), Reboot, Code: 3"},
                             {"ConnReset", "", kReset, "conn.Reset(0), Reset, Code: 3"},
                         });
    // This row stands apart because the camera refuses with 2 here. The expected text names
    // channel 4 but neither the network nor its password, which the log check at the end of the
    // test relies on.
    expectCameraRefusals(o, 2,
                         {{"ConnWifiSet", R"("channel":4,"ssid":"x","pwd":"refused-pass")", kWifiSet,
                           "conn.WifiSet(4), WifiSet, Code: 2"}});
    // The IoT command needs a command; an answer without one is no answer.
    expectRefused(o, {{"ConnExecIOTCMD", "", 102, "req.IotCmds 不能为空"},
                      {"ConnExecIOTCMD", R"("iot_cmds":null)", 102, "req.IotCmds 不能为空"}});
    Client c(agent());
    // The camera accepts the command but sends an empty object. The route must turn this into 49
    // by itself, since no camera code is there to report.
    answer(o, kExecIot, "{}");
    const Envelope bare = c.Command("ConnExecIOTCMD", body(o, R"("iot_cmds":{"cmds":[{"cid":9}]})"));
    EXPECT_EQ(bare.result, 49u);
    EXPECT_EQ(bare.errorMsg, "ExecIOTCMD, answer without iot_cmds");
    for (const auto& [command, camId] : std::vector<std::pair<const char*, uint64_t>>{
             {"ConnGetNetworkInfo", kNetworkInfo}, {"ConnCustomCmd", kCustomCmd}, {"ConnWifiAPGet", kWifiAPGet},
             {"ConnWifiGet", kWifiGet}}) {
        SCOPED_TRACE(command);
        // Adding 4 to the name skips "Conn", so ConnWifiGet expects a text with "WifiGet.QECall(),
        // ".
        expectSilentCall(o, camId, command, "", Sprintf("%s.QECall(), ", command + 4));
    }
    ASSERT_TRUE(c.Marker(logs));
    // The password must stay out of the log on the refusal path too, where the request ends as an
    // error.
    for (const auto& line : logs.RawLines()) EXPECT_EQ(line.find("refused-pass"), std::string::npos) << line;
}

TEST_F(NetworkCommands, NoConnectionAnswers15100AndSendsNothing) {
    const Opened o = open("nc-closed");
    // Opening the connection may already have sent commands, so the count is compared with this
    // starting value and not with zero.
    const size_t before = commandsReceived(o);
    Client c(agent());
    for (const char* command : {"ConnGetNetworkInfo", "ConnCustomCmd", "ConnExecIOTCMD", "ConnFirmwareNotify",
                                "ConnWifiAPGet", "ConnWifiGet", "ConnWifiSet", "ConnReboot", "ConnReset"}) {
        SCOPED_TRACE(command);
        // The session is valid and only the device has no connection. ConnExecIOTCMD is sent
        // without iot_cmds, which answers 102 on a connected device; getting 15100 here shows that
        // the missing connection is reported first.
        const Envelope e = c.Command(command, Sprintf(R"({"session_id":"%s","did":"elsewhere"})", o.sid));
        EXPECT_EQ(e.result, 15100u);
        EXPECT_EQ(e.errorMsg, "did: elsewhere, 连接未建立");
    }
    EXPECT_EQ(commandsReceived(o), before);
}

TEST_F(NetworkCommands, ConnectionInfoWithAndWithoutAConnection) {
    const Opened o = open("nc-info");
    const size_t before = commandsReceived(o);
    Client c(agent());
    // Unlike the commands above, this one treats a missing connection as a normal answer: result
    // stays 0 and the body's own code is 1.
    const Envelope none = c.Command("ConnGetConninfo", Sprintf(R"({"session_id":"%s","did":"elsewhere"})", o.sid));
    EXPECT_EQ(none.result, 0u);
    EXPECT_EQ(none.body, R"({"code":1,"downspeed":0,"upspeed":0,"timems":0})");

    // Reads the age from the reply text. The key with its quotes and colon is 9 characters long,
    // so the number starts at at + 9 and stoll stops at the first character after it. A missing
    // key gives -1, which fails the check for at least 0.
    auto timems = [&] {
        const Envelope e = c.Command("ConnGetConninfo", body(o));
        EXPECT_EQ(e.result, 0u) << e.errorMsg;
        EXPECT_EQ(e.body.rfind(R"({"code":0,)", 0), 0u) << e.body;
        const size_t at = e.body.find(R"("timems":)");
        return at == std::string::npos ? int64_t{-1} : std::stoll(e.body.substr(at + 9));
    };
    const int64_t first = timems();
    EXPECT_GE(first, 0);
    // Each poll is a request of its own, and it must show a strictly larger value than the first
    // one, so a constant age runs into the timeout.
    EXPECT_TRUE(waitUntil([&] { return timems() > first; })) << "the connection's age grows";
    EXPECT_EQ(commandsReceived(o), before) << "the camera is not asked";
}

TEST_F(NetworkCommands, TheFactoryTestSetsPictureAndSoundAfterTheReply) {
    const Opened o = open("nc-factory");
    // The list is edited locally and takes effect only through SetDevs. The entry for this device
    // must already be in it, since the loop changes a matching entry and adds none.
    auto devs = global::FactoryLocalDevs().Devs();
    for (auto& d : devs)
        if (d.Did == o.did) d.SkillCmds = {{"ipc", {kIrcutSet, kAudioPlay}}};
    global::FactoryLocalDevs().SetDevs(devs);
    for (uint64_t id : {kIrcutSet, kAudioPlay, kAudioPause}) answer(o, id, "{}");
    // The answer carries no pint, so the reply body can be told apart from the request that was
    // sent.
    answer(o, kExecIot, R"({"iot_cmds":{"cmds":[{"cid":3159}]}})");

    Client c(agent());
    // The second number of pint picks the case: 0 must give IR-cut mode 1 and audio play, 1 must
    // give mode 2 and audio pause.
    const struct {
        int second;
        const char* irCut;
        uint64_t audio;
    } steps[] = {{0, R"({"mode":1})", kAudioPlay}, {1, R"({"mode":2})", kAudioPause}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.second);
        // The IR-cut command is sent in both steps, so counts are taken anew for each one.
        const size_t irBefore = requests(o, kIrcutSet).size(), audioBefore = requests(o, s.audio).size();
        testsupport::Gate release;
        // The camera holds its IR-cut answer until the gate opens. If the reply depended on that
        // answer, the call below could not return while the gate is shut.
        o.cam->BeforeAnswer(kIrcutSet, [&] { release.Wait(); });
        const Envelope e =
            c.Command("ConnExecIOTCMD", body(o, Sprintf(R"("iot_cmds":{"cmds":[{"cid":3159,"pint":[7,%d]}]})", s.second)));
        EXPECT_EQ(e.result, 0u) << e.errorMsg;
        EXPECT_EQ(e.body, R"({"iot_cmds":{"cmds":[{"cid":3159}]},"ttcmd":null})");
        EXPECT_EQ(requests(o, s.audio).size(), audioBefore) << "the reply came while the camera held the IR-cut answer";
        release.Open();
        // The audio request appears only after the gate is opened, which shows the order: IR-cut,
        // its answer, then audio. It runs after the reply, so it has to be waited for.
        ASSERT_TRUE(waitUntil([&] { return requests(o, s.audio).size() == audioBefore + 1; }));
        const auto ir = requests(o, kIrcutSet);
        ASSERT_EQ(ir.size(), irBefore + 1);
        EXPECT_EQ(ir.back().json, s.irCut);
        EXPECT_EQ(requests(o, s.audio).back().json, "{}") << "channel 0";
        // The hook refers to this turn's gate, which is destroyed at the end of the loop body, so
        // it is removed first.
        o.cam->BeforeAnswer(kIrcutSet, nullptr);
    }
}

}  // namespace
}  // namespace pellwin::httpc_test
