// The cloud device against a fake agent: connect and disconnect, switching
// live streams, and the camera command family (routes, typed keys, replies,
// the qos rotation, key-frame requests). The device blocks this thread
// while HttpHelper's thread posts; pushes reach it through Qt's event
// queue: no tsan label.
#include <gtest/gtest.h>

#include <QJsonArray>

#include <functional>

#include "cloud/devicefixture.h"
#include "fake_http/http_base64.h"

namespace {

using cloudtest::CloudDeviceFixture;
using fake_agent::ReplyMode;
using cloudtest::scriptedResult;
using fake_agent::RouteScript;


// A script with nothing but the reply mode chosen; the other fields keep their defaults and
// callers may change them afterwards, as the HTTP 500 case does.
RouteScript mode(ReplyMode m) {
    RouteScript s;
    s.mode = m;
    return s;
}

// January has 31 days, so the month query can use the highest day bit.
VodQueryMonth month2024Jan() {
    VodQueryMonth q;
    q.year = 2024;
    q.month = 1;
    return q;
}

class DeviceConnectTest : public CloudDeviceFixture {};

// The second connect is answered from the device's own state, without asking the agent: it returns
// AlreadyDone, logs a warning and leaves the count of open requests at 1.
TEST_F(DeviceConnectTest, ConnectOpensOnceAndAnswersFourteenWhileConnected) {
    cloudtest::CloudLog log;
    ASSERT_EQ(dev().connect(5, 0), Success);
    EXPECT_EQ(dev().getConnectStatus(), ConnectSucceed);
    const QJsonObject open = lastSent("opendevice");
    EXPECT_EQ(open.value("did").toString(), "cam-1");
    EXPECT_EQ(open.value("session_id").toString().toStdString(), sid_);
    EXPECT_EQ(log.count("connect cam-1 ok", Logger::Info), 1);

    EXPECT_EQ(dev().connect(5, 0), AlreadyDone);
    EXPECT_EQ(a().requests("opendevice").size(), 1u);
    EXPECT_EQ(log.count("cam-1 --> state (1) does not require connect", Logger::Warning), 1);
}

// A refused open must leave a state from which isConnectable is true, or the device could not be
// opened again. The script serves one request, so the second connect gets the fake's normal
// answer.
TEST_F(DeviceConnectTest, RefusedOpenEndsInSeventeenAndMayBeRetried) {
    cloudtest::CloudLog log;
    a().scriptOnce("opendevice", scriptedResult(49));
    EXPECT_EQ(dev().connect(5, 0), Failed);
    EXPECT_EQ(dev().getConnectStatus(), UnknownStatus);
    // The agent's code 49 reaches the log on two levels, while the caller sees just Failed.
    EXPECT_EQ(log.count("cam-1 --> open device reply 49", Logger::Error), 1);
    EXPECT_EQ(log.count("cam-1 --> openDevice err 49", Logger::Error), 1);
    EXPECT_TRUE(dev().isConnectable());
    EXPECT_EQ(dev().connect(5, 0), Success);
    EXPECT_EQ(a().requests("opendevice").size(), 2u);
}

TEST_F(DeviceConnectTest, OpenWaitsTheGivenSecondsOnly) {
    // One second allowed, the agent answers after 1.5.
    RouteScript slow;
    // 1500 ms against the 1 s passed to connect below. The request then ends with -100 in the log,
    // unlike the -99 logged when nothing listens on the port.
    slow.delayMs = 1500;
    a().scriptOnce("opendevice", slow);
    cloudtest::CloudLog log;
    EXPECT_EQ(dev().connect(1, 0), Failed);
    EXPECT_EQ(dev().getConnectStatus(), UnknownStatus);
    EXPECT_EQ(log.count("cam-1 --> open device request ret -100", Logger::Error), 1);
}

// Each call must notice the closed session before it sends anything, and leave the device's state
// as it was.
TEST_F(DeviceConnectTest, WithoutASessionNothingIsSent) {
    sdk()->closeWS();
    ASSERT_FALSE(sdk()->isReady());
    // Requests made while the session was being set up would otherwise spoil the check at the end
    // that nothing was sent.
    a().clearRecords();
    cloudtest::CloudLog log;
    // A state other than UnknownStatus, which a failed open leaves behind, so that an untouched
    // state can be told from one that was set.
    dev().setConnectStatus(AbnormalDisconnect);
    EXPECT_EQ(dev().connect(5, 0), Failed);
    EXPECT_EQ(dev().getConnectStatus(), AbnormalDisconnect);
    EXPECT_EQ(dev().enableMediaTransmit(0, 0, true), NotInited);
    EXPECT_FALSE(dev().getStreamEnabled(0));
    dev().disconnect();
    EXPECT_EQ(dev().getConnectStatus(), AbnormalDisconnect);
    unsigned handle = 0;
    EXPECT_EQ(dev().vodStart(0, VodStartPara{}, handle), NotInited);
    EXPECT_EQ(log.count("qorv net sdk not ready", Logger::Error), 2);
    EXPECT_EQ(log.count("qorv sdk not ready", Logger::Warning), 1);
    EXPECT_TRUE(a().requests().empty());
}

// The device closes on its own side whether or not the agent agrees, so a lost or repeated close
// cannot leave it looking connected.
TEST_F(DeviceConnectTest, DisconnectEndsInFourteenWhateverTheAgentAnswers) {
    connectDevice();
    dev().disconnect();
    EXPECT_EQ(dev().getConnectStatus(), StreamClosed);
    EXPECT_EQ(a().requests("closedevice").back().result, 0);
    // Puts device and agent out of step: the device takes itself for connected while the agent has
    // already closed it.
    dev().setConnectStatus(ConnectSucceed);
    dev().disconnect();  // the agent no longer holds it: 15100
    EXPECT_EQ(a().requests("closedevice").back().result, 15100);
    EXPECT_EQ(dev().getConnectStatus(), StreamClosed);
}

// Starting a stream takes two requests, video first and then audio, and the stream counts as
// enabled after both succeed. Stopping clears both at the agent.
TEST_F(DeviceConnectTest, MediaTransmitStartsVideoThenAudio) {
    connectDevice();
    a().clearRecords();
    EXPECT_EQ(dev().enableMediaTransmit(0, 0, true), Success);
    EXPECT_EQ(routes(), (std::vector<std::string>{"connvideoplay", "connaudioplay"}));
    EXPECT_EQ(lastSent("connvideoplay").value("qos").toInt(), 1);
    EXPECT_EQ(a().camera(kDid).video, std::set<int>{0});
    EXPECT_EQ(a().camera(kDid).audio, std::set<int>{0});
    EXPECT_TRUE(dev().getStreamEnabled(0));
    // Already on, whatever the stream argument says.
    EXPECT_EQ(dev().enableMediaTransmit(0, 1, true), AlreadyDone);
    // Still the two requests of the first start: the repeated call was answered without the agent.
    EXPECT_EQ(a().requests().size(), 2u);

    EXPECT_EQ(dev().enableMediaTransmit(0, 0, false), Success);
    EXPECT_TRUE(a().camera(kDid).video.empty());
    EXPECT_TRUE(a().camera(kDid).audio.empty());
    EXPECT_FALSE(dev().getStreamEnabled(0));
}

// A start is all or nothing. When audio is refused the video that already runs is paused again, so
// the agent is not left sending to a stream that the device reports as off.
TEST_F(DeviceConnectTest, RefusedAudioPausesVideoAgain) {
    connectDevice();
    a().clearRecords();
    a().scriptOnce("connaudioplay", scriptedResult(49));
    cloudtest::CloudLog log;
    EXPECT_EQ(dev().enableMediaTransmit(0, 0, true), DeviceError);
    EXPECT_EQ(routes(), (std::vector<std::string>{"connvideoplay", "connaudioplay", "connvideopause"}));
    EXPECT_FALSE(dev().getStreamEnabled(0));
    EXPECT_TRUE(a().camera(kDid).video.empty());
    EXPECT_EQ(log.count("live audio start [cam-1:0] err 49", Logger::Error), 1);

    // Now the first of the two requests is refused. Either way the caller gets DeviceError, and
    // the agent's own code is found in the log.
    a().scriptOnce("connvideoplay", scriptedResult(15100));
    EXPECT_EQ(dev().enableMediaTransmit(0, 0, true), DeviceError);
    EXPECT_FALSE(dev().getStreamEnabled(0));
    EXPECT_EQ(log.count("live video start [cam-1:0] err 15100", Logger::Error), 1);
}

// The agent passes a camera's refusal of a start on with result 0 and the
// camera's code in the body: a refused start, and no stream runs.
TEST_F(DeviceConnectTest, ACameraCodeInTheBodyIsARefusedStart) {
    connectDevice();
    a().clearRecords();
    RouteScript refused;
    // Result 0 alone would read as success; the 5 in the body is what must turn it into a refusal,
    // and 5 is also the number that is logged.
    refused.result = 0;
    refused.body = R"({"code":5})";
    cloudtest::CloudLog log;
    a().scriptOnce("connvideoplay", refused);
    EXPECT_EQ(dev().enableMediaTransmit(0, 0, true), DeviceError);
    EXPECT_FALSE(dev().getStreamEnabled(0));
    EXPECT_EQ(log.count("cam-1 --> conn video play reply 5", Logger::Error), 1);

    a().scriptOnce("connaudioplay", refused);
    EXPECT_EQ(dev().enableMediaTransmit(0, 0, true), DeviceError);
    EXPECT_FALSE(dev().getStreamEnabled(0));
    // Routes of both attempts together. The first ends at its refused video start, with nothing to
    // undo; the second gets video, is refused audio and pauses the video.
    EXPECT_EQ(routes(), (std::vector<std::string>{"connvideoplay", "connvideoplay", "connaudioplay", "connvideopause"}));

    // Talkback obeys the same rule for the body's code but reports Failed, not DeviceError.
    a().scriptOnce("conntalkbackplay", refused);
    EXPECT_EQ(dev().startTalk(0), Failed);

    // A body that carries a code is no refusal by itself: code 0 is a normal start, and further
    // members such as qos do no harm.
    RouteScript started;
    started.result = 0;
    started.body = R"({"code":0,"qos":1})";
    a().scriptOnce("connvideoplay", started);
    EXPECT_EQ(dev().enableMediaTransmit(0, 0, true), Success);
    EXPECT_TRUE(dev().getStreamEnabled(0));
}

// The audio pause must not depend on the video pause. The call still returns Success and the
// stream is given up, so the error line is the one trace of the failed pause.
TEST_F(DeviceConnectTest, StoppingSendsBothPausesEvenWhenOneFails) {
    connectDevice();
    ASSERT_EQ(dev().enableMediaTransmit(0, 0, true), Success);
    a().clearRecords();
    a().scriptOnce("connvideopause", scriptedResult(49));
    cloudtest::CloudLog log;
    EXPECT_EQ(dev().enableMediaTransmit(0, 0, false), Success);
    EXPECT_EQ(routes(), (std::vector<std::string>{"connvideopause", "connaudiopause"}));
    EXPECT_EQ(log.count("live video stop [cam-1:0] err 49", Logger::Error), 1);
}

// JSON kinds a request key must have at the agent.
enum class Kind { Number, Bool, Text, Object };

// One command with what the agent must receive and what the log must say. A %1 in replyText stands
// for the result code; the row without it is matched as it is.
struct CommandRow {
    const char* route;
    std::function<int(QorvDeviceImpl&)> call;
    std::vector<std::pair<const char*, Kind>> keys;  // besides session_id and did
    const char* replyText;                           // the line of a nonzero result
};

// The match is strict: a number sent as text is no Number, and a missing key reads as undefined,
// which is none of the four kinds. The return after the switch is for values outside the enum.
bool hasKind(const QJsonValue& v, Kind k) {
    switch (k) {
    case Kind::Number: return v.isDouble();
    case Kind::Bool: return v.isBool();
    case Kind::Text: return v.isString();
    case Kind::Object: return v.isObject();
    }
    return false;
}

std::vector<CommandRow> commandRows() {
    using K = Kind;
    // Static because the lambdas refer to these outputs and run after this function has returned.
    // Their contents carry over between calls, so rows must not rely on them being empty.
    static QMap<QString, int> presets;
    static QList<VodFragment> fragments;
    static int mask = 0;
    static int total = 0;
    return {
        {"connvideoplay", [](QorvDeviceImpl& d) { return d.connVideoPlay(0); }, {{"channel", K::Number}, {"qos", K::Number}},
         "cam-1 --> conn video play reply %1"},
        {"connvideopause", [](QorvDeviceImpl& d) { return d.connVideoPause(0); }, {{"channel", K::Number}},
         "cam-1 --> video pause reply %1"},
        {"connaudioplay", [](QorvDeviceImpl& d) { return d.connAudioPlay(0); }, {{"channel", K::Number}},
         "cam-1 --> audio play reply %1"},
        {"connaudiopause", [](QorvDeviceImpl& d) { return d.connAudioPause(0); }, {{"channel", K::Number}},
         "cam-1 --> audio pause reply %1"},
        {"conntalkbackplay", [](QorvDeviceImpl& d) { return d.connTalkbackPlay(0); }, {{"channel", K::Number}},
         "cam-1 --> talkback play reply %1"},
        {"conntalkbackpause", [](QorvDeviceImpl& d) { return d.connTalkbackPause(0); }, {{"channel", K::Number}},
         "cam-1 --> talkback pause reply %1"},
        {"connvideoqosset", [](QorvDeviceImpl& d) { return d.connVideoQosSet(0, 1); },
         {{"channel", K::Number}, {"qos", K::Number}, {"speed", K::Number}}, "cam-1 --> video qos set reply %1"},
        {"connptzctrl", [](QorvDeviceImpl& d) { return d.connPTZCtrl(0, 11); },
         {{"channel", K::Number}, {"func_code", K::Number}}, "cam-1 --> ptz ctrl reply %1"},
        {"connpspadd", [](QorvDeviceImpl& d) { return d.connPSPAdd(0, "7"); },
         {{"channel", K::Number}, {"psp_name", K::Text}, {"is_def", K::Bool}, {"psp_id", K::Number}},
         "cam-1 --> ptz psp add reply %1"},
        {"connpspcall", [](QorvDeviceImpl& d) { return d.connPSPCall(0, 1); },
         {{"channel", K::Number}, {"psp_id", K::Number}}, "cam-1 --> ptz psp call reply %1"},
        {"connpspdel", [](QorvDeviceImpl& d) { return d.connPSPDel(0, 1); },
         {{"channel", K::Number}, {"psp_id", K::Number}}, "cam-1 --> ptz psp del reply %1"},
        {"connpsplist", [](QorvDeviceImpl& d) { return d.connPSPList(0, presets); }, {{"channel", K::Number}},
         "cam-1 --> ptz psp list reply %1"},
        {"connhistorydays", [](QorvDeviceImpl& d) { return d.connHistoryDays(0, 2024, 1, mask, 5000); },
         {{"channel", K::Number}, {"year", K::Number}, {"month", K::Number}}, "cam-1 --> history days reply %1"},
        {"connhistorydaylist",
         [](QorvDeviceImpl& d) { return d.connHistoryDayList(0, 20240102, 20240102000000000LL, 1, 20, total, fragments, 5000); },
         {{"channel", K::Number}, {"day", K::Number}, {"page", K::Number}, {"page_size", K::Number}, {"order", K::Number},
          {"start_time", K::Number}},
         "cam-1 --> history day list reply %1"},
        {"connhistoryplay", [](QorvDeviceImpl& d) { return d.connHistoryPlay(0, 20240102030405006LL); },
         {{"channel", K::Number}, {"file_id", K::Number}, {"start_time", K::Number}}, "cam-1 --> history play reply %1"},
        {"connhistorypause", [](QorvDeviceImpl& d) { return d.connHistoryPause(0, 1); },
         {{"channel", K::Number}, {"file_id", K::Number}}, "history pause reply: QMap("},
        {"connexeciotcmd", [](QorvDeviceImpl& d) { return d.connExecIOTCmd(0, 5, "x"); }, {{"iot_cmds", K::Object}},
         "cam-1 --> exec iot cmd reply %1"},
    };
}

// Takes each command through the same ladder of answers: success gives 0, a refusal gives the
// agent's own code, a reply without a usable result gives -98, and a failed HTTP request gives -1.
// A new command needs just a row in commandRows and the new count below.
TEST_F(DeviceConnectTest, EveryCommandByItsRouteKeysAndReplies) {
    connectDevice();
    const auto rows = commandRows();
    ASSERT_EQ(rows.size(), 17u);
    for (const CommandRow& row : rows) {
        SCOPED_TRACE(row.route);
        // lastSent and the key check below must see this row's request, not one from an earlier
        // command.
        a().clearRecords();
        EXPECT_EQ(row.call(dev()), 0);
        const QJsonObject req = lastSent(row.route);
        // Compared as a whole set, so an extra key fails the row just as a missing one does.
        std::set<QString> expected = {"session_id", "did"};
        for (const auto& [key, kind] : row.keys) {
            expected.insert(key);
            EXPECT_TRUE(hasKind(req.value(key), kind)) << key;
        }
        const QStringList names = req.keys();
        EXPECT_EQ(std::set<QString>(names.begin(), names.end()), expected);
        EXPECT_EQ(req.value("did").toString(), "cam-1");

        // A camera refusal and an agent without the device come back as they are.
        cloudtest::CloudLog log;
        // Each script answers one request, so it is set right before the call it is meant for.
        a().scriptOnce(row.route, scriptedResult(15100));
        EXPECT_EQ(row.call(dev()), 15100);
        EXPECT_EQ(log.count(QString(row.replyText).replace("%1", "15100")), 1)
            << log.lines().messages().join(" | ").toStdString();
        // A reply without a numeric "result", or no JSON at all, is no success.
        for (ReplyMode m : {ReplyMode::NoResult, ReplyMode::NonJson, ReplyMode::ResultAsString}) {
            a().scriptOnce(row.route, mode(m));
            EXPECT_EQ(row.call(dev()), -98);
        }
        // A failed request.
        RouteScript broken = mode(ReplyMode::HttpStatus);
        // The body would still say result 0: the HTTP status has to win over it.
        broken.httpStatus = 500;
        broken.result = 0;
        a().scriptOnce(row.route, broken);
        EXPECT_EQ(row.call(dev()), -1);
    }
}

// The caller gets a plain -1 for any failed request; the cause, here -99 for a refused connection,
// is found in the log.
TEST_F(DeviceConnectTest, AgentNotRunningGivesMinusOne) {
    connectDevice();
    cloudtest::useAgentPort(cloudtest::closedPort());
    cloudtest::CloudLog log;
    EXPECT_EQ(dev().connVideoPlay(0), -1);
    EXPECT_EQ(log.count("cam-1 --> video play request ret -99", Logger::Error), 1);
    // Points the SDK back at the running fake, since whatever closes the device after this test
    // needs an agent that answers.
    cloudtest::useAgentPort(a().port());
}

// The agent takes 900 ms and the caller allows 300, so both queries must give up by themselves.
// The outputs hold 5 and 7 beforehand to show that a failure does not write to them.
TEST_F(DeviceConnectTest, QueriesTakeTheCallersTimeOut) {
    connectDevice();
    RouteScript slow;
    slow.delayMs = 900;
    a().scriptOnce("connhistorydays", slow);
    a().scriptOnce("connhistorydaylist", slow);
    int mask = 5;
    int total = 7;
    QList<VodFragment> fragments;
    EXPECT_EQ(dev().connHistoryDays(0, 2024, 1, mask, 300), -1);
    EXPECT_EQ(dev().connHistoryDayList(0, 20240101, 0, 1, 20, total, fragments, 300), -1);
    // Failed queries leave the outputs alone.
    EXPECT_EQ(mask, 5);
    EXPECT_EQ(total, 7);
    EXPECT_TRUE(fragments.isEmpty());
}

// The value sent is not the argument but the next step of a counter kept per device. For argument
// 1 it runs 2, 3, 4, 5 and wraps to 1. For argument 0 the first two steps are 7 and 8, five higher
// than the 2 and 3 of argument 1.
TEST_F(DeviceConnectTest, QosRotatesThroughOneCounter) {
    connectDevice();
    for (int i = 0; i < 5; ++i) ASSERT_EQ(dev().setVideoQos(0, 1), Success);
    std::vector<int> qos;
    for (const auto& r : sent("connvideoqosset")) qos.push_back(r.value("qos").toInt());
    EXPECT_EQ(qos, (std::vector<int>{2, 3, 4, 5, 1}));
    EXPECT_EQ(lastSent("connvideoqosset").value("speed").toInt(-1), 0);

    // A fresh device starts at 7 for a zero value.
    auto other = cloudtest::cloudDevice("cam-1");
    // No connect is made on this second object; its commands carry the same did that the first one
    // opened at the agent.
    ASSERT_EQ(other->setVideoQos(0, 0), Success);
    EXPECT_EQ(lastSent("connvideoqosset").value("qos").toInt(), 7);
    ASSERT_EQ(other->setVideoQos(0, 0), Success);
    EXPECT_EQ(lastSent("connvideoqosset").value("qos").toInt(), 8);
    a().scriptOnce("connvideoqosset", scriptedResult(49));
    EXPECT_EQ(other->setVideoQos(0, 1), Failed);
}

// The counter starts at 0 and rises by one per request. The same number must stand in the outer
// "seq" and in the encoded command, so the two have to be taken from one read of the counter.
TEST_F(DeviceConnectTest, KeyFrameRequestsCarryTheSequenceTwice) {
    connectDevice();
    ASSERT_EQ(dev().requestVideoIFrame(0, 0), Success);
    ASSERT_EQ(dev().requestVideoIFrame(0, 0), Success);
    const auto all = sent("connexeciotcmd");
    ASSERT_EQ(all.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const QJsonObject iot = all[i].value("iot_cmds").toObject();
        EXPECT_EQ(iot.value("did").toString(), "cam-1");
        // The default of -1 keeps a missing key from passing as 0, which is the valid first
        // number.
        EXPECT_EQ(iot.value("seq").toInt(-1), i);
        EXPECT_NEAR(iot.value("timestamp").toDouble(), double(QDateTime::currentMSecsSinceEpoch()), 60000.0);
        const QJsonArray cmds = iot.value("cmds").toArray();
        ASSERT_EQ(cmds.size(), 1);
        EXPECT_EQ(cmds[0].toObject().value("cid").toInt(), 590);
        const QByteArray pbs = QByteArray::fromBase64(cmds[0].toObject().value("pbs").toString().toLatin1());
        // Compared byte by byte after decoding, so key order and spacing count. Param is itself
        // JSON kept as text, which is why its quotes are escaped.
        EXPECT_EQ(pbs, QByteArray(R"({"Cmd":590,"Param":"{\"ch\":0}","Seq":)") + QByteArray::number(i) + "}");
    }
    a().scriptOnce("connexeciotcmd", scriptedResult(49));
    EXPECT_EQ(dev().requestVideoIFrame(0, 0), Failed);
}

// Day d is bit d - 1: days 1, 3 and 31 set bits 0, 2 and 30. The days 0, 32 and -4 have no bit and
// are dropped, with one warning that counts the three of them.
TEST_F(DeviceConnectTest, MonthQueryClearsTheMaskAndKeepsDaysOfTheMonth) {
    connectDevice();
    a().setHistoryDays(kDid, {1, 3, 31, 0, 32, -4});
    cloudtest::CloudLog log;
    // All bits set beforehand, so any day not cleared by the query would show up in the result.
    int mask = -1;
    EXPECT_EQ(dev().vodQueryMonth(0, month2024Jan(), mask, 5000), Success);
    EXPECT_EQ(mask, (1 << 0) | (1 << 2) | (1 << 30));
    EXPECT_EQ(log.count("cam-1 --> history days: 3 entries outside 1-31 ignored", Logger::Warning), 1);
    const QJsonObject req = lastSent("connhistorydays");
    EXPECT_EQ(req.value("year").toInt(), 2024);
    EXPECT_EQ(req.value("month").toInt(), 1);
    // The member itself adds to what is set.
    int kept = 1 << 10;
    // connHistoryDays itself merely ORs its days in: bit 10 survives beside bits 0, 2 and 30. The
    // clearing is the work of vodQueryMonth.
    EXPECT_EQ(dev().connHistoryDays(0, 2024, 1, kept, 5000), 0);
    EXPECT_EQ(kept, (1 << 10) | (1 << 0) | (1 << 2) | (1 << 30));
    a().scriptOnce("connhistorydays", scriptedResult(49));
    // A refused query must leave the 77 in place, so the caller's mask may not be cleared before
    // the answer is known to be good.
    mask = 77;
    EXPECT_EQ(dev().vodQueryMonth(0, month2024Jan(), mask, 5000), Failed);
    EXPECT_EQ(mask, 77);
}

// 45 recordings at 20 to a page need three requests of 20, 20 and 5 entries, and the fragments
// must come out joined and in order.
TEST_F(DeviceConnectTest, DayQueryPagesThroughTheRecordings) {
    connectDevice();
    const QDateTime first(QDate(2024, 1, 2), QTime(3, 4, 5, 6), Qt::LocalTime);
    std::vector<fake_agent::RecordingSpan> spans;
    // One recording every two minutes; the last starts 44 * 120 = 5280 s after the first, at
    // 04:32:05, still on the same day.
    for (int i = 0; i < 45; ++i)
        spans.push_back({first.addSecs(120 * i).toString("yyyyMMddhhmmsszzz").toStdString(), 60});
    a().setRecordings(kDid, spans);
    VodQueryDay query;
    // The 123 ms become the last digits of start_time, 20240102000000123. That is above 2^53 and
    // odd, so a double cannot hold it exactly; the digits are therefore looked for in the raw
    // body.
    query.begin = QDateTime(QDate(2024, 1, 2), QTime(0, 0, 0, 123), Qt::LocalTime);
    QList<VodFragment> fragments;
    EXPECT_EQ(dev().vodQueryDay(0, query, fragments, 5000), Success);
    ASSERT_EQ(fragments.size(), 45);
    // Whole seconds of local time, 60 s long.
    EXPECT_EQ(fragments[0].begin, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::LocalTime));
    // The recording's 6 ms are cut from the begin, and the end is the cut begin plus the length.
    EXPECT_EQ(fragments[0].begin.secsTo(fragments[0].end), 60);
    EXPECT_EQ(fragments[44].begin, fragments[0].begin.addSecs(120 * 44));
    const auto pages = sent("connhistorydaylist");
    ASSERT_EQ(pages.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pages[i].value("page").toInt(), i + 1);
        EXPECT_EQ(pages[i].value("page_size").toInt(), 20);
        EXPECT_EQ(pages[i].value("order").toInt(), 2);
        EXPECT_EQ(pages[i].value("day").toInt(), 20240102);
    }
    // The start goes out whole, all 17 digits.
    EXPECT_NE(a().requests("connhistorydaylist")[0].body.find("\"start_time\":20240102000000123"), std::string::npos);

    // A day without recordings.
    a().setRecordings(kDid, {});
    QList<VodFragment> none;
    // The agent answers normally here; an empty day is reported as Failed all the same, so this
    // result does not prove an error.
    EXPECT_EQ(dev().vodQueryDay(0, query, none, 5000), Failed);
    EXPECT_TRUE(none.isEmpty());
}

TEST_F(DeviceConnectTest, DayListSkipsEntriesItCannotRead) {
    connectDevice();
    // Six entries, of which the first two count: a start given as a number or as text is accepted.
    // The others fail by a start of 16 digits, a month 13, a length of -5 and a missing start.
    RouteScript odd;
    odd.result = 0;
    odd.body = R"({"total":6,"history_range":[)"
               R"({"start_time":20240102030405006,"length":60},)"
               R"({"start_time":"20240102030405006","length":30},)"
               R"({"start_time":2024010203040500,"length":60},)"
               R"({"start_time":20241302030405006,"length":60},)"
               R"({"start_time":20240102030405006,"length":-5},)"
               R"({"length":60}]})";
    a().scriptOnce("connhistorydaylist", odd);
    cloudtest::CloudLog log;
    int total = 0;
    QList<VodFragment> fragments;
    EXPECT_EQ(dev().connHistoryDayList(0, 20240102, 0, 1, 20, total, fragments, 5000), 0);
    // The total is what the agent reported, not the number of entries kept, so it may be larger
    // than the list.
    EXPECT_EQ(total, 6);
    ASSERT_EQ(fragments.size(), 2);
    EXPECT_EQ(fragments[1].begin.secsTo(fragments[1].end), 30);
    EXPECT_EQ(log.count("cam-1 --> history day list: entry with bad start_time or length skipped", Logger::Warning), 4);
}

// Ids are stored by name as the list is read: "3" gets 4 and then 9, so the later one stays. The
// bare 7 is no object and is passed over.
TEST_F(DeviceConnectTest, PresetListKeepsTheLastIdOfARepeatedName) {
    connectDevice();
    RouteScript list;
    list.result = 0;
    list.body = R"({"psps":[{"psp_name":"3","psp_id":4},{"psp_name":"5","psp_id":6},{"psp_name":"3","psp_id":9},7]})";
    a().scriptOnce("connpsplist", list);
    // An entry that the reply does not name shows that the call adds to the map without emptying
    // it first.
    QMap<QString, int> presets{{"kept", 1}};
    EXPECT_EQ(dev().connPSPList(0, presets), 0);
    EXPECT_EQ(presets, (QMap<QString, int>{{"kept", 1}, {"3", 9}, {"5", 6}}));
}

}  // namespace
