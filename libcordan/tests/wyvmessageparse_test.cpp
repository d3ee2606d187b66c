// Reply and notice parsers: every reason number of every parser with one
// minimal text and its log line, the edge cases of each reply, and input a
// camera or anyone on the LAN could send (unterminated, deep, huge, long).
#include <gtest/gtest.h>

#include <QDateTime>

#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core_common/wyvmessageparse.h"
#include "msgpslogcapture.h"

namespace {

using P = WyvMessageParse;

// One parser over fresh output records.
using Parser = std::function<int(const char*, int)>;

// The name is the key that ties the tables together: parserNamed looks a parser up by it,
// validText picks its text by it, and reasonRows lists its failures under it. A spelling that
// differs in one place breaks the lookup or picks the wrong text.
struct NamedParser {
    const char* name;
    Parser parse;
};

// Each lambda declares its own output records and drops them after the call, so the wrappers
// expose nothing but the return code and no call can see values left by an earlier one. Tests that
// check the values read call the parser directly. A parser added here also needs a branch in
// validText, because the loops over this list ask for its text.
std::vector<NamedParser> allParsers() {
    return {
        {"LanSearchData", [](const char* t, int n) { WyvDevSrchUserData r; return P::parseLanSearchData(t, n, r); }},
        {"CodecInfo",
         [](const char* t, int n) {
             WyvVideoEncPara v;
             WyvAudioEncPara a;
             // The index and channel outputs have no part in the result here; they exist because
             // the parser takes them by reference.
             int index = -1;
             return P::parseCodecInfo(t, n, v, a, index);
         }},
        {"LiveSdp",
         [](const char* t, int n) {
             WyvVideoEncPara v;
             WyvAudioEncPara a;
             return P::parseLiveSdp(t, n, v, a);
         }},
        {"VodSdp", [](const char* t, int n) { VodSdp s; return P::parseVodSdp(t, n, s); }},
        {"QorvaneLiveSdp",
         [](const char* t, int n) {
             WyvVideoEncPara v;
             WyvAudioEncPara a;
             int channel = 0, stream = 0;
             return P::parseQorvaneLiveSdp(t, n, v, a, channel, stream);
         }},
        {"QorvaneVodSdp",
         [](const char* t, int n) {
             VodSdp s;
             int stream = 0;
             return P::parseQorvaneVodSdp(t, n, s, stream);
         }},
        {"VodQueryDayResult",
         [](const char* t, int n) { VodQueryDayResult r; return P::parseVodQueryDayResult(t, n, r); }},
        {"VodQueryMonthResult",
         [](const char* t, int n) { VodQueryMonthResult r; return P::parseVodQueryMonthResult(t, n, r); }},
        {"Alarm", [](const char* t, int n) { WyvIPCAlarm a; return P::parseAlarm(t, n, a); }},
        {"WifiData", [](const char* t, int n) { WyvWifiData w; return P::parseWifiData(t, n, w); }},
        {"4gSignal", [](const char* t, int n) { Wyv4GSignal s; return P::parse4gSignal(t, n, s); }},
        {"DeviceTime", [](const char* t, int n) { QDateTime d; return P::parseDeviceTime(t, n, d); }},
        {"StorageDisk", [](const char* t, int n) { WyvStorageDisk d; return P::parseStorageDisk(t, n, d); }},
    };
}

// Returns a copy of the function object, which outlives the temporary list that the loop walks.
Parser parserNamed(const std::string& name) {
    for (const NamedParser& p : allParsers())
        if (name == p.name) return p.parse;
    ADD_FAILURE() << "no parser " << name;
    return [](const char*, int) { return 0; };
}

// The length passed is the text without its closing NUL, so an empty string arrives as a valid
// pointer with length 0.
int parse(const Parser& parser, const std::string& text) {
    return parser(text.c_str(), static_cast<int>(text.size()));
}

// A text that each parser reads in full (and the storage parser with a disk).
const char* validText(const std::string& parser) {
    // The branches return string literals, which live as long as the program, so callers may keep
    // the bare pointer. A name that matches no branch falls through to the storage text at the
    // end.
    if (parser == "LanSearchData")
        return R"({"DeviceType":"IPC","SerialNo":"S1","CloudID":"C1","DeviceModel":"M1","DeviceName":"N1",)"
               R"("DHCP":1,"Address":"192.168.1.10","Submask":"255.255.255.0","GateWay":"192.168.1.1",)"
               R"("DNS":"192.168.1.1","MAC":"00:11:22:33:44:55","SoftwareVersion":"V1.09.45"})";
    if (parser == "CodecInfo")
        return R"({"Stream":"01","Video":{"Encoder":"H.264","Resolution":"1920*1080"},"AudioEnable":true,)"
               R"("Audio":{"Encoder":"G711A","SampleRate":8000,"BitWidth":16,"ChannelCount":1}})";
    if (parser == "LiveSdp")
        return R"({"VideoEnable":true,"Video":{"Encoder":"H.265","Width":2560,"Height":1440},"AudioEnable":true,)"
               R"("Audio":{"Encoder":"PCM","SampleRate":16000,"BitWidth":16,"ChannelCount":2}})";
    if (parser == "VodSdp")
        return R"({"Channel":0,"FileID":7,"VideoEnable":true,"AudioEnable":true,)"
               R"("Video":{"Encoder":"H.264","Width":1280,"Height":720},)"
               R"("Audio":{"Encoder":"G711U","SampleRate":8000,"BitWidth":16,"ChannelCount":1}})";
    if (parser == "QorvaneLiveSdp")
        return R"({"Channel":1,"Stream":1,"Video":{"Encoder":"H.264","Width":640,"Height":360,)"
               R"("FramerateNum":15,"FramerateDen":1},"AudioEnable":false})";
    if (parser == "QorvaneVodSdp")
        return R"({"Channel":0,"Stream":0,"VideoEnable":true,"AudioEnable":false,)"
               R"("Video":{"Encoder":"H.265","Width":1920,"Height":1080,"FramerateNum":25,"FramerateDen":1}})";
    if (parser == "VodQueryDayResult")
        return R"({"SumNum":1,"VodList":[{"BeginTime":"20240101T000000","EndTime":"20240101T010000"}]})";
    if (parser == "VodQueryMonthResult") return R"({"Days":5})";
    if (parser == "Alarm") return R"({"Type":"MotionDetect","Status":1})";
    if (parser == "WifiData") return R"({"Quality":80,"Signal":-40,"Noise":-90})";
    if (parser == "4gSignal") return R"({"Signal":3,"Noise":-100})";
    if (parser == "DeviceTime") return R"({"UTCDateTime":"2024-01-01 12:00:00"})";
    return R"({"Disk":[{"PartitionNumber":1,"TotalSpace":100,"FreeSpace":50,"Status":1}]})";
}

// With reason 35 this gives " throw 35" for LanSearchData and "throw 35" for the other parsers.
// The blank counts, since the log lines are compared as whole strings.
QString throwLine(const std::string& parser, int reason) {
    // The search answer's line has its own leading blank.
    return QString::fromLatin1(parser == "LanSearchData" ? " throw %1" : "throw %1").arg(reason);
}

// One failing input: the parser to run, the reason it must log, and the text that provokes it. The
// text is a std::string because some rows are assembled by searchWith rather than written as
// literals.
struct ReasonRow {
    const char* parser;
    int reason;
    std::string text;
};

// The search answer's required keys in the order they are checked, each with
// the reason its absence gives.
struct RequiredKey {
    const char* member;  // "key":value
    int reason;
};
// Position matters as much as content. reasonRows takes the first i entries to provoke the reason
// of entry i, and the test for a missing "MAC" relies on exactly ten entries coming before it. A
// key added or moved here must match the order in which the parser checks.
const RequiredKey kSearchKeys[] = {
    {R"("DeviceType":"NVR")", 5},   {R"("SerialNo":"S")", 15},        {R"("CloudID":"C")", 20},
    {R"("DeviceModel":"M")", 25},   {R"("DeviceName":"N")", 30},      {R"("DHCP":0)", 35},
    {R"("Address":"1.2.3.4")", 40}, {R"("Submask":"255.0.0.0")", 45}, {R"("GateWay":"1.2.3.1")", 50},
    {R"("DNS":"1.2.3.1")", 55},     {R"("MAC":"m")", 60},             {R"("SoftwareVersion":"V1.0.0")", 70},
};

// The search answer with its first `n` required keys.
std::string searchWith(size_t n, const std::string& extra = "") {
    // With n = 2 and no extra the result is {"DeviceType":"NVR","SerialNo":"S"}. The extra text is
    // one or more ready "key":value pairs joined by commas, without a comma at either end.
    std::string text = "{";
    for (size_t i = 0; i < n; ++i) text += std::string(i ? "," : "") + kSearchKeys[i].member;
    // The comma is left out when no required key precedes the extra text, since a leading comma
    // would make the object invalid JSON and turn a missing-key case into reason 1.
    if (!extra.empty()) text += (n ? "," : "") + extra;
    return text + "}";
}

// Builds the whole failure table: the search answer's rows come from kSearchKeys, the rest are
// written out. StorageDisk has no row because its parser returns 0 even for text that is not JSON,
// as the StorageStatus test shows.
std::vector<ReasonRow> reasonRows() {
    std::vector<ReasonRow> rows;
    // The first i keys are present and key i is the first one missing, so its reason must be the
    // one logged. For i = 0 the text is {} and gives 5; for i = 11 everything but
    // "SoftwareVersion" is there and gives 70.
    for (size_t i = 0; i < std::size(kSearchKeys); ++i) rows.push_back({"LanSearchData", kSearchKeys[i].reason, searchWith(i)});
    rows.push_back({"LanSearchData", 1, "DeviceType=IPC"});
    // An unknown type is refused before the next key is looked at: "SerialNo" is missing too, yet
    // the reason is 10 and not 15.
    rows.push_back({"LanSearchData", 10, R"({"DeviceType":"DVR"})"});
    // Device types are compared with their case, so "ipc" is as unknown as "DVR".
    rows.push_back({"LanSearchData", 10, R"({"DeviceType":"ipc"})"});
    rows.push_back({"LanSearchData", 5, R"({"DeviceType":1})"});              // another kind counts as missing
    // The first five keys end with "DeviceName", so "DHCP" is the next one checked. Given as a
    // text instead of a number it counts as missing and yields its own reason.
    rows.push_back({"LanSearchData", 35, searchWith(5, R"("DHCP":"1")")});
    // An explicit null is treated like an absent key.
    rows.push_back({"LanSearchData", 15, R"({"DeviceType":"IPC","SerialNo":null})"});

    // Each text stops at the member whose reason it names, so the rows also pin the order of the
    // checks. LiveSdp examines the video part before it asks for "AudioEnable":
    // {"VideoEnable":true} gives 10 although "AudioEnable" is missing as well. VodSdp wants both
    // flags first, so the same gap there gives 4. A reordering inside a parser changes the reason
    // logged even if it still refuses the same inputs.
    const std::vector<ReasonRow> others = {
        {"CodecInfo", 1, "{"},
        {"CodecInfo", 2, "{}"},
        {"CodecInfo", 2, R"({"Video":"H.264"})"},
        {"CodecInfo", 3, R"({"Video":{}})"},
        {"CodecInfo", 4, R"({"Video":{"Encoder":"h.264"}})"},
        {"CodecInfo", 5, R"({"Video":{"Encoder":"H.264"}})"},
        {"CodecInfo", 6, R"({"Video":{"Encoder":"H.264","Resolution":"1920*0"}})"},
        {"CodecInfo", 6, R"({"Video":{"Encoder":"H.264","Resolution":"1920"}})"},
        {"CodecInfo", 6, R"({"Video":{"Encoder":"H.264","Resolution":"-2*4"}})"},
        {"CodecInfo", 6, R"({"Video":{"Encoder":"H.264","Resolution":"HD"}})"},
        {"CodecInfo", 9, R"({"Video":{"Encoder":"H.264","Resolution":"2*2"}})"},
        {"CodecInfo", 10, R"({"Video":{"Encoder":"H.264","Resolution":"2*2"},"AudioEnable":true})"},
        {"CodecInfo", 11, R"({"Video":{"Encoder":"H.264","Resolution":"2*2"},"AudioEnable":true,"Audio":{}})"},
        {"CodecInfo", 12,
         R"({"Video":{"Encoder":"H.264","Resolution":"2*2"},"AudioEnable":true,"Audio":{"Encoder":"AAC"}})"},
        {"CodecInfo", 13,
         R"({"Video":{"Encoder":"H.264","Resolution":"2*2"},"AudioEnable":true,"Audio":{"Encoder":"PCM"}})"},
        {"CodecInfo", 14,
         R"({"Video":{"Encoder":"H.264","Resolution":"2*2"},"AudioEnable":true,"Audio":{"Encoder":"PCM","SampleRate":8000}})"},

        {"LiveSdp", 1, "[1,"},
        {"LiveSdp", 2, "{}"},
        {"LiveSdp", 10, R"({"VideoEnable":true})"},
        {"LiveSdp", 11, R"({"VideoEnable":true,"Video":{}})"},
        {"LiveSdp", 12, R"({"VideoEnable":true,"Video":{"Encoder":"MJPEG"}})"},
        {"LiveSdp", 13, R"({"VideoEnable":true,"Video":{"Encoder":"H.264"}})"},
        {"LiveSdp", 14, R"({"VideoEnable":true,"Video":{"Encoder":"H.264","Width":8}})"},
        {"LiveSdp", 3, R"({"VideoEnable":false})"},
        {"LiveSdp", 20, R"({"VideoEnable":false,"AudioEnable":true})"},
        {"LiveSdp", 21, R"({"VideoEnable":false,"AudioEnable":true,"Audio":{}})"},
        {"LiveSdp", 22, R"({"VideoEnable":false,"AudioEnable":true,"Audio":{"Encoder":"G726"}})"},
        {"LiveSdp", 23, R"({"VideoEnable":false,"AudioEnable":true,"Audio":{"Encoder":"G711A"}})"},
        {"LiveSdp", 24, R"({"VideoEnable":false,"AudioEnable":true,"Audio":{"Encoder":"G711A","SampleRate":1}})"},
        {"LiveSdp", 25,
         R"({"VideoEnable":false,"AudioEnable":true,"Audio":{"Encoder":"G711A","SampleRate":1,"BitWidth":1}})"},

        {"VodSdp", 1, "nope"},
        {"VodSdp", 2, "{}"},
        {"VodSdp", 3, R"({"Channel":0})"},
        {"VodSdp", 4, R"({"Channel":0,"VideoEnable":true})"},
        {"VodSdp", 10, R"({"Channel":0,"VideoEnable":true,"AudioEnable":false,"Video":{}})"},
        {"VodSdp", 11, R"({"Channel":0,"VideoEnable":true,"AudioEnable":false,"Video":{"Encoder":"H.266"}})"},
        {"VodSdp", 15, R"({"Channel":0,"VideoEnable":true,"AudioEnable":false,"Video":{"Encoder":"H.264"}})"},
        {"VodSdp", 15,
         R"({"Channel":0,"VideoEnable":true,"AudioEnable":false,"Video":{"Encoder":"H.264","Width":1920}})"},
        {"VodSdp", 15,
         R"({"Channel":0,"VideoEnable":true,"AudioEnable":false,"Video":{"Encoder":"H.264","Resolution":"0*0"}})"},
        {"VodSdp", 20, R"({"Channel":0,"VideoEnable":false,"AudioEnable":true,"Audio":{}})"},
        {"VodSdp", 21, R"({"Channel":0,"VideoEnable":false,"AudioEnable":true,"Audio":{"Encoder":"PCM"}})"},
        {"VodSdp", 22, R"({"Channel":0,"VideoEnable":false,"AudioEnable":true,"Audio":{"Encoder":"G711A"}})"},
        {"VodSdp", 23,
         R"({"Channel":0,"VideoEnable":false,"AudioEnable":true,"Audio":{"Encoder":"G711A","SampleRate":8000,"ChannelCount":1}})"},
        {"VodSdp", 23,
         R"({"Channel":0,"VideoEnable":false,"AudioEnable":true,"Audio":{"Encoder":"G711A","SampleRate":8000,"BitWidth":16}})"},

        {"QorvaneLiveSdp", 1, ""},
        {"QorvaneLiveSdp", 2, R"({"Channel":0})"},
        {"QorvaneLiveSdp", 3, R"({"Video":{}})"},
        {"QorvaneLiveSdp", 4, R"({"Video":{"Encoder":"VP8"}})"},
        {"QorvaneLiveSdp", 5, R"({"Video":{"Encoder":"H.264"}})"},
        {"QorvaneLiveSdp", 6, R"({"Video":{"Encoder":"H.264","Width":1}})"},
        {"QorvaneLiveSdp", 7, R"({"Video":{"Encoder":"H.264","Width":1,"Height":1}})"},
        {"QorvaneLiveSdp", 8, R"({"Video":{"Encoder":"H.264","Width":1,"Height":1,"FramerateNum":1}})"},
        {"QorvaneLiveSdp", 9,
         R"({"Video":{"Encoder":"H.264","Width":1,"Height":1,"FramerateNum":1,"FramerateDen":1}})"},
        {"QorvaneLiveSdp", 10,
         R"({"Video":{"Encoder":"H.264","Width":1,"Height":1,"FramerateNum":1,"FramerateDen":1},"AudioEnable":true})"},
        {"QorvaneLiveSdp", 11,
         R"({"Video":{"Encoder":"H.264","Width":1,"Height":1,"FramerateNum":1,"FramerateDen":1},"AudioEnable":true,"Audio":{}})"},
        {"QorvaneLiveSdp", 12,
         R"({"Video":{"Encoder":"H.264","Width":1,"Height":1,"FramerateNum":1,"FramerateDen":1},"AudioEnable":true,"Audio":{"Encoder":"g711a"}})"},
        {"QorvaneLiveSdp", 13,
         R"({"Video":{"Encoder":"H.264","Width":1,"Height":1,"FramerateNum":1,"FramerateDen":1},"AudioEnable":true,"Audio":{"Encoder":"G711A"}})"},
        {"QorvaneLiveSdp", 14,
         R"({"Video":{"Encoder":"H.264","Width":1,"Height":1,"FramerateNum":1,"FramerateDen":1},"AudioEnable":true,"Audio":{"Encoder":"G711A","SampleRate":8000}})"},

        {"QorvaneVodSdp", 1, "}"},
        {"QorvaneVodSdp", 2, R"({"Stream":1})"},
        {"QorvaneVodSdp", 3, R"({"Channel":0})"},
        {"QorvaneVodSdp", 4, R"({"Channel":0,"VideoEnable":true})"},
        {"QorvaneVodSdp", 10, R"({"Channel":0,"VideoEnable":true,"AudioEnable":true,"Video":{}})"},
        {"QorvaneVodSdp", 11, R"({"Channel":0,"VideoEnable":true,"AudioEnable":true,"Video":{"Encoder":""}})"},
        {"QorvaneVodSdp", 12,
         R"({"Channel":0,"VideoEnable":true,"AudioEnable":true,"Video":{"Encoder":"H.264","Resolution":"2*2"}})"},
        {"QorvaneVodSdp", 13, R"({"Channel":0,"VideoEnable":true,"AudioEnable":true,"Video":{"Encoder":"H.264","Width":2}})"},
        {"QorvaneVodSdp", 14,
         R"({"Channel":0,"VideoEnable":true,"AudioEnable":true,"Video":{"Encoder":"H.264","Width":2,"Height":2}})"},
        {"QorvaneVodSdp", 15,
         R"({"Channel":0,"VideoEnable":true,"AudioEnable":true,"Video":{"Encoder":"H.264","Width":2,"Height":2,"FramerateNum":1}})"},
        {"QorvaneVodSdp", 20, R"({"Channel":0,"VideoEnable":true,"AudioEnable":true,"Audio":{}})"},
        {"QorvaneVodSdp", 21, R"({"Channel":0,"VideoEnable":true,"AudioEnable":true,"Audio":{"Encoder":"AAC"}})"},
        {"QorvaneVodSdp", 22, R"({"Channel":0,"VideoEnable":true,"AudioEnable":true,"Audio":{"Encoder":"G711U"}})"},
        {"QorvaneVodSdp", 23,
         R"({"Channel":0,"VideoEnable":true,"AudioEnable":true,"Audio":{"Encoder":"G711U","SampleRate":8000}})"},

        {"VodQueryDayResult", 1, "{\"SumNum\":1"},
        {"VodQueryDayResult", 2, R"({"VodList":[]})"},
        {"VodQueryDayResult", 3, R"({"SumNum":1,"VodList":[{"EndTime":"20240101T010000"}]})"},
        {"VodQueryDayResult", 3, R"({"SumNum":1,"VodList":[5]})"},
        {"VodQueryDayResult", 3, R"({"SumNum":1,"VodList":[{"BeginTime":"2024-01-01 00:00:00"}]})"},
        {"VodQueryDayResult", 4, R"({"SumNum":1,"VodList":[{"BeginTime":"20240101T000000"}]})"},
        {"VodQueryDayResult", 4, R"({"SumNum":1,"VodList":[{"BeginTime":"20240101T000000","EndTime":"20241301T000000"}]})"},

        {"VodQueryMonthResult", 1, "Days: 5"},
        {"VodQueryMonthResult", 2, R"({"days":"5"})"},

        {"Alarm", 1, "\x01\x02"},
        {"Alarm", 2, R"({"Status":1})"},
        {"Alarm", 3, R"({"Type":"AlarmIn"})"},
        {"Alarm", 3, R"({"Type":1,"Status":"on"})"},

        {"WifiData", 1, "{]"},
        {"WifiData", 2, R"({"Signal":1,"Noise":1})"},
        {"WifiData", 3, R"({"Quality":1,"Noise":1})"},
        {"WifiData", 4, R"({"Quality":1,"Signal":1})"},

        {"4gSignal", 1, "{,}"},
        {"4gSignal", 2, R"({"Noise":1})"},
        {"4gSignal", 3, R"({"Signal":1})"},

        {"DeviceTime", 1, "UTC 2024-01-01"},
        {"DeviceTime", 2, R"({"DateTime":"2024-01-01 12:00:00"})"},
        {"DeviceTime", 3, R"({"UTCDateTime":"yesterday"})"},
    };
    // The generated search rows stay in front and the written ones follow. Each row is run on its
    // own, so the order has no effect on the outcome.
    rows.insert(rows.end(), others.begin(), others.end());
    return rows;
}

TEST(WyvMessageParse, EveryReasonWithItsLogLine) {
    for (const ReasonRow& row : reasonRows()) {
        // The trace carries parser, reason and text, because a failure inside this loop would
        // otherwise point at the same source line for every row.
        SCOPED_TRACE(std::string(row.parser) + " " + std::to_string(row.reason) + " " + row.text);
        // A new capture for each row, made before the parser runs, so that the list compared below
        // holds the lines of this call alone.
        MsgpsLogCapture log;
        EXPECT_EQ(parse(parserNamed(row.parser), row.text), -1);
        QStringList expected;
        // Text that is not JSON makes the search parser log two lines, first the message itself in
        // brackets and then the reason. The other parsers log just the reason.
        if (row.reason == 1 && std::string(row.parser) == "LanSearchData")
            expected << QStringLiteral("invalid msg [%1]").arg(QString::fromStdString(row.text));
        expected << throwLine(row.parser, row.reason);
        // The complete list is compared, so an additional line, a missing one or a changed order
        // fails as much as a wrong number does.
        EXPECT_EQ(log.errors(), expected);
    }
}

// The counterpart of the reason table: a text that is read in full must return 0 and leave no
// error line, which shows that the parsers do not log a throw on their successful path.
TEST(WyvMessageParse, ValidTextsReadQuietly) {
    for (const NamedParser& p : allParsers()) {
        SCOPED_TRACE(p.name);
        MsgpsLogCapture log;
        EXPECT_EQ(parse(p.parse, validText(p.name)), 0);
        EXPECT_TRUE(log.errors().isEmpty());
    }
}

// A reply that fills a 4096-byte buffer to the last byte without a
// terminator is read within its length; a heap block of exactly that size
// makes any read past it an ASan report.
TEST(WyvMessageParse, UnterminatedFullBufferReadsWithinItsLength) {
    constexpr size_t kSize = 4096;
    for (const NamedParser& p : allParsers()) {
        SCOPED_TRACE(p.name);
        std::string text = validText(p.name);
        // Guards the subtraction in the next step: a text longer than the buffer would make the
        // unsigned difference wrap round to a huge count.
        ASSERT_LT(text.size(), kSize);
        // Blanks after the closing brace are legal JSON whitespace, so the padded text must still
        // parse, and no NUL is left anywhere in the block to stop a reader that ignores the
        // length.
        text.append(kSize - text.size(), ' ');
        std::unique_ptr<char[]> block(new char[kSize]);
        std::memcpy(block.get(), text.data(), kSize);
        EXPECT_EQ(p.parse(block.get(), static_cast<int>(kSize)), 0);

        // Cut short by the length, the same bytes are no longer JSON.
        if (std::string(p.name) != "StorageDisk") {
            // Five bytes leave only the start of the object, such as {"Dev for the search answer.
            // The storage parser is left out because it returns 0 for broken JSON too.
            EXPECT_EQ(p.parse(block.get(), 5), -1);
        }
    }
    // The text may also run to the last byte of the block.
    std::string reply = R"({"SumNum":2,"Pad":")";
    // The opening part takes 19 bytes and the closing quote and brace take 2, so 4096 - 19 - 2 =
    // 4075 fill characters bring the reply to exactly 4096. The brace that ends the object is then
    // the last byte of the block, unlike in the loop above where blanks come last.
    reply.append(kSize - reply.size() - 2, 'x');
    reply += "\"}";
    ASSERT_EQ(reply.size(), kSize);
    std::unique_ptr<char[]> block(new char[kSize]);
    std::memcpy(block.get(), reply.data(), kSize);
    VodQueryDayResult day;
    // The day reply is accepted without "VodList", so the padding member can be the only other
    // content. It is a key the parser has no use for and passes over.
    EXPECT_EQ(P::parseVodQueryDayResult(block.get(), static_cast<int>(kSize), day), 0);
    EXPECT_EQ(day.sumNum, 2);
}

TEST(WyvMessageParse, LengthAndTerminatorBothEndTheText) {
    const std::string text = R"({"Days":7})";
    VodQueryMonthResult r;
    // One more than the size takes in the NUL that c_str() guarantees. A caller that counts the
    // terminator as part of the message must get the same result as one that does not.
    EXPECT_EQ(P::parseVodQueryMonthResult(text.c_str(), static_cast<int>(text.size()) + 1, r), 0);  // with NUL
    EXPECT_EQ(r.days, 7);
    // The length covers the bytes after the NUL too, yet reading ends at the NUL. Were "garbage"
    // taken as part of the text, the JSON would have trailing content and be refused.
    const std::string stopped = std::string(R"({"Days":8})") + '\0' + "garbage";
    EXPECT_EQ(P::parseVodQueryMonthResult(stopped.data(), static_cast<int>(stopped.size()), r), 0);
    EXPECT_EQ(r.days, 8);
    // The text itself is good, so the refusal comes from the length alone. INT_MIN is the value
    // that cannot be negated in an int and becomes enormous when converted to an unsigned size.
    for (int length : {0, -1, INT_MIN}) {
        SCOPED_TRACE(length);
        EXPECT_EQ(P::parseVodQueryMonthResult(text.c_str(), length, r), -1);
    }
    // A null pointer is refused even when the length claims ten bytes.
    EXPECT_EQ(P::parseVodQueryMonthResult(nullptr, 10, r), -1);
}

// ----- search answer ---------------------------------------------------------

WyvDevSrchUserData searchRecord(const std::string& extra, int* result = nullptr) {
    WyvDevSrchUserData r;
    const std::string text = searchWith(std::size(kSearchKeys), extra);
    const int rc = P::parseLanSearchData(text.c_str(), static_cast<int>(text.size()), r);
    if (result) *result = rc;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
    // compile in a function that returns a record. On failure the caller still receives the partly
    // filled record, and the text is printed.
    EXPECT_EQ(rc, 0) << text;
    return r;
}

// These are the values a caller sees when a camera leaves the optional keys out. For qwtEnable,
// lampType and dayNightSwitch the default is -1, which keeps "not reported" apart from a reported
// 0.
TEST(WyvMessageParseSearch, RequiredKeysOnlyGiveTheDefaults) {
    const WyvDevSrchUserData r = searchRecord("");
    EXPECT_EQ(r.deviceType, WyvDeviceTypeNvr);
    EXPECT_STREQ(r.serialNo, "S");
    EXPECT_STREQ(r.cloudId, "C");
    EXPECT_STREQ(r.deviceModel, "M");
    EXPECT_STREQ(r.deviceModel2, "");
    EXPECT_STREQ(r.deviceName, "N");
    EXPECT_STREQ(r.address, "1.2.3.4");
    EXPECT_STREQ(r.submask, "255.0.0.0");
    EXPECT_STREQ(r.gateway, "1.2.3.1");
    EXPECT_STREQ(r.dns, "1.2.3.1");
    EXPECT_STREQ(r.mac, "m");
    EXPECT_STREQ(r.softwareVersion, "V1.0.0");
    EXPECT_EQ(r.qwtEnable, -1);
    EXPECT_EQ(r.ipAdaptive, 0);
    EXPECT_EQ(r.lampType, -1);
    EXPECT_EQ(r.dayNightSwitch, -1);
    EXPECT_EQ(r.lensCount, 1);
    EXPECT_EQ(r.netType, 0);
    EXPECT_EQ(r.rtspPort, 554);
    EXPECT_EQ(r.httpPort, 80);
    EXPECT_EQ(r.streamCount, 2);
    EXPECT_EQ(r.streamNumPerChannel, 2);
    // Not a plain default but the quotient of the two defaults above: 2 streams at 2 per channel
    // make 1 channel.
    EXPECT_EQ(r.channelNum, 1);
    EXPECT_EQ(r.netProtocolSet, 0x37);
    EXPECT_EQ(r.mirvpVersion, 65537);
    EXPECT_EQ(r.odm, 1);
    // Without a "Status" key this is 1; a "Status" of 0 turns it to 0, as the next test shows.
    EXPECT_EQ(r.factoryTestMode, 1);
    EXPECT_EQ(r.statusFlag5, 0);
    // Four support flags checked in one sum. A failure here tells that one of them is set but not
    // which.
    EXPECT_EQ(r.ethSupport + r.wifiSupport + r.cellularSupport + r.p2pEnable, 0);
    // The time of discovery is filled in on success; a refused answer leaves it at 0, which the
    // test for a missing "MAC" checks.
    EXPECT_GT(r.foundAt, 0u);
}

TEST(WyvMessageParseSearch, OptionalKeysAreRead) {
    const WyvDevSrchUserData r = searchRecord(
        R"("DeviceModel2":"M2","QWTEnable":0,"IPAdaptive":true,"LampType":2,"DayNightSwitch":1,)"
        R"("P2PEnable":1,"P2PPID":"pid","P2PQRCode":"qr","DeviceRunTime":5000000000,"EthSupport":1,)"
        R"("WifiSupport":1,"CellularSupport":0,"LensCount":2,"RTSPPort":8554,"HTTPPort":8080,)"
        R"("NetProtocolSet":144,"P2PType":3,"StreamNumPerChannel":3,"StreamCount":6,"ChannelNum":4,)"
        R"("MIRVPVersion":131073,"ODM":7,"Status":0)");
    EXPECT_STREQ(r.deviceModel2, "M2");
    EXPECT_EQ(r.qwtEnable, 0);
    EXPECT_EQ(r.ipAdaptive, 1);
    EXPECT_EQ(r.lampType, 2);
    EXPECT_EQ(r.dayNightSwitch, 1);
    EXPECT_EQ(r.p2pEnable, 1);
    EXPECT_STREQ(r.p2pPid, "pid");
    EXPECT_STREQ(r.p2pQrCode, "qr");
    // 5000000000 is above 4294967295, the largest 32-bit unsigned value, so the number must be
    // kept in 64 bits all the way from the text to the record.
    EXPECT_EQ(r.deviceRunTime, 5000000000u);
    EXPECT_EQ(r.ethSupport, 1);
    EXPECT_EQ(r.wifiSupport, 1);
    EXPECT_EQ(r.cellularSupport, 0);
    EXPECT_EQ(r.lensCount, 2);
    EXPECT_EQ(r.rtspPort, 8554);
    EXPECT_EQ(r.httpPort, 8080);
    EXPECT_EQ(r.netProtocolSet, 144);
    EXPECT_EQ(r.p2pType, 3);
    EXPECT_EQ(r.streamNumPerChannel, 3);
    EXPECT_EQ(r.streamCount, 6);
    // Division would have given 6 / 3 = 2 here.
    EXPECT_EQ(r.channelNum, 4);  // given, so no division
    EXPECT_EQ(r.mirvpVersion, 131073);
    EXPECT_EQ(r.odm, 7);
    EXPECT_EQ(r.factoryTestMode, 0);  // "Status" 0
}

// When "ChannelNum" is absent the count is "StreamCount" divided by "StreamNumPerChannel", rounded
// down and never below 1: 5 / 2 gives 2, and 1 / 2 gives 0 and is raised to 1. A divisor of 0 or
// less gives 1 as well, so there is no division by zero. With "StreamCount" 8 alone the default of
// 2 per channel applies and gives 4. A "ChannelNum" in the text wins over all of this.
TEST(WyvMessageParseSearch, ChannelsFromStreamCounts) {
    struct Row {
        const char* extra;
        int channelNum;
    } rows[] = {
        {R"("StreamCount":4,"StreamNumPerChannel":2)", 2},
        {R"("StreamCount":1,"StreamNumPerChannel":2)", 1},
        {R"("StreamCount":5,"StreamNumPerChannel":2)", 2},
        {R"("StreamCount":4,"StreamNumPerChannel":0)", 1},
        {R"("StreamCount":4,"StreamNumPerChannel":-2)", 1},
        {R"("StreamCount":8)", 4},
        {R"("StreamCount":4,"StreamNumPerChannel":2,"ChannelNum":3)", 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.extra);
        EXPECT_EQ(searchRecord(row.extra).channelNum, row.channelNum);
    }
}

// The bits of "Status" are applied on top of the separate keys. A set bit overrides its key:
// "Status" 4 turns p2pEnable to 1 although "P2PEnable" says 0. A clear bit leaves qwtEnable and
// p2pEnable as their keys set them, so "QWTEnable" 2 survives that same "Status". factoryTestMode
// differs, as it drops from its default of 1 to 0 when "Status" is present without the bit. The
// first row's 41 is 32 + 8 + 1.
TEST(WyvMessageParseSearch, StatusBits) {
    struct Row {
        const char* extra;
        int qwtEnable, p2pEnable, factoryTestMode, statusFlag5;
    } rows[] = {
        {R"("Status":41)", 1, 0, 1, 1},                    // bits 0, 3 and 5
        {R"("Status":0,"QWTEnable":0)", 0, 0, 0, 0},       // keeps "QWTEnable"
        {R"("Status":4,"QWTEnable":2,"P2PEnable":0)", 2, 1, 0, 0},
        {R"("Status":32)", -1, 0, 0, 1},
        {R"("QWTEnable":0)", 0, 0, 1, 0},                  // absent: factory test mode
        {R"("Status":"41")", -1, 0, 1, 0},                 // a text counts as absent
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.extra);
        const WyvDevSrchUserData r = searchRecord(row.extra);
        EXPECT_EQ(r.qwtEnable, row.qwtEnable);
        EXPECT_EQ(r.p2pEnable, row.p2pEnable);
        EXPECT_EQ(r.factoryTestMode, row.factoryTestMode);
        EXPECT_EQ(r.statusFlag5, row.statusFlag5);
    }
}

// netType comes from "NetType" if present and otherwise from the interface name: wlan0 gives 2,
// eth0 gives 1, usb0 gives 4, and an unknown name such as ppp0 stays at 0. "NetTypeSet" is a
// separate bit set that feeds the three support flags and not netType: 7 raises all three, 2
// raises wifi alone. The set and the single keys add up, so "NetTypeSet" 2 with "EthSupport" 1
// gives both.
TEST(WyvMessageParseSearch, NetworkKindAndSupport) {
    struct Row {
        const char* extra;
        int netType, eth, wifi, cellular;
    } rows[] = {
        {R"("NetInterface":"wlan0")", 2, 0, 0, 0},
        {R"("NetInterface":"wlan0","NetType":1)", 1, 0, 0, 0},
        {R"("NetInterface":"eth0")", 1, 0, 0, 0},
        {R"("NetInterface":"usb0")", 4, 0, 0, 0},
        {R"("NetInterface":"ppp0")", 0, 0, 0, 0},
        {R"("NetType":2)", 2, 0, 0, 0},
        {R"("NetTypeSet":7)", 0, 1, 1, 1},
        {R"("NetTypeSet":2,"EthSupport":1)", 0, 1, 1, 0},
        {R"("NetTypeSet":0,"WifiSupport":1)", 0, 0, 1, 0},  // never cleared by the set
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.extra);
        const WyvDevSrchUserData r = searchRecord(row.extra);
        EXPECT_EQ(r.netType, row.netType);
        EXPECT_EQ(r.ethSupport, row.eth);
        EXPECT_EQ(r.wifiSupport, row.wifi);
        EXPECT_EQ(r.cellularSupport, row.cellular);
    }
}

// The record is filled while the checks run and is not rolled back on failure. A caller that gets
// -1 may therefore hold a record that is partly new, and must go by the return code or by foundAt,
// which is still 0.
TEST(WyvMessageParseSearch, MissingMacKeepsTheNetworkMembersRead) {
    WyvDevSrchUserData r;
    const std::string text = searchWith(10);  // up to "DNS"
    EXPECT_EQ(P::parseLanSearchData(text.c_str(), static_cast<int>(text.size()), r), -1);
    EXPECT_STREQ(r.address, "1.2.3.4");
    EXPECT_STREQ(r.submask, "255.0.0.0");
    EXPECT_STREQ(r.gateway, "1.2.3.1");
    EXPECT_STREQ(r.dns, "1.2.3.1");
    EXPECT_STREQ(r.mac, "");
    EXPECT_EQ(r.foundAt, 0u);
}

TEST(WyvMessageParseSearch, LongTextsAreCutToTheirArrays) {
    const std::string longSerial(100, 's');
    const std::string longQr(300, 'q');
    WyvDevSrchUserData r;
    std::string text = searchWith(std::size(kSearchKeys), "\"P2PQRCode\":\"" + longQr + "\"");
    // The 14 is the length of "SerialNo":"S" with its quotes and colon. It must change along with
    // that entry of kSearchKeys, or the replacement leaves stray characters behind and the text is
    // no longer JSON.
    text.replace(text.find(R"("SerialNo":"S")"), 14, "\"SerialNo\":\"" + longSerial + "\"");
    ASSERT_EQ(P::parseLanSearchData(text.c_str(), static_cast<int>(text.size()), r), 0);
    // One byte of each array goes to the terminator: 31 characters fit in 32 bytes here, and 127
    // in 128 for the QR code. Cutting a text is not an error, so the parser still returns 0.
    EXPECT_EQ(std::string(r.serialNo), std::string(31, 's'));
    EXPECT_EQ(std::string(r.p2pQrCode), std::string(127, 'q'));
    EXPECT_STREQ(r.cloudId, "C");  // the member after the serial number is untouched
}

// Numbers outside the member's range go to the nearest limit instead of wrapping. 2147483648 is
// one above the largest 32-bit value and -2147483649 one below the smallest, so both edges are
// covered by a single step. 1e999 exceeds even a double and still ends at the upper limit. A
// fraction loses its decimals, 3.9 giving 3, and a negative run time becomes 0 because that member
// is unsigned.
TEST(WyvMessageParseSearch, HugeNumbersAreClamped) {
    const WyvDevSrchUserData r = searchRecord(
        R"("RTSPPort":1e300,"HTTPPort":-1e300,"LensCount":2147483648,"ODM":-2147483649,"P2PType":3.9,)"
        R"("DeviceRunTime":-5,"MIRVPVersion":1e999)");
    EXPECT_EQ(r.rtspPort, INT32_MAX);
    EXPECT_EQ(r.httpPort, INT32_MIN);
    EXPECT_EQ(r.lensCount, INT32_MAX);
    EXPECT_EQ(r.odm, INT32_MIN);
    EXPECT_EQ(r.p2pType, 3);
    EXPECT_EQ(r.deviceRunTime, 0u);
    EXPECT_EQ(r.mirvpVersion, INT32_MAX);
    // Parsed in a second answer because "DeviceRunTime" is already used above for the negative
    // case.
    EXPECT_EQ(searchRecord(R"("DeviceRunTime":1e30)").deviceRunTime, UINT64_MAX);
}

TEST(WyvMessageParseSearch, DeepNestingIsNotJson) {
    // The 5000 brackets are balanced and every required key is present, so nothing but the depth
    // can make the text fail. It is refused as a whole with reason 1, like text that is not JSON,
    // rather than followed down level by level.
    const std::string deep = searchWith(std::size(kSearchKeys), "\"X\":" + std::string(5000, '[') + std::string(5000, ']'));
    WyvDevSrchUserData r;
    MsgpsLogCapture log;
    EXPECT_EQ(P::parseLanSearchData(deep.c_str(), static_cast<int>(deep.size()), r), -1);
    // ASSERT here because last() on an empty list is invalid. The two lines are the message in
    // brackets and then the reason.
    ASSERT_EQ(log.errors().size(), 2);
    EXPECT_EQ(log.errors().last(), " throw 1");
}

// ----- stream descriptions ---------------------------------------------------

TEST(WyvMessageParseSdp, TolvanDescription) {
    WyvVideoEncPara v;
    WyvAudioEncPara a;
    int index = -1;
    const std::string text = validText("CodecInfo");
    ASSERT_EQ(P::parseCodecInfo(text.c_str(), static_cast<int>(text.size()), v, a, index), 0);
    // "Stream" is "01" in this text, and the index counts from 0. The next test gives the full
    // rule.
    EXPECT_EQ(index, 0);
    EXPECT_EQ(v.codec, WyvCodecH264);
    EXPECT_EQ(v.width, 1920);
    EXPECT_EQ(v.height, 1080);
    EXPECT_EQ(a.codec, WyvCodecG711A);
    EXPECT_EQ(a.sampleRate, 8000);
    EXPECT_EQ(a.bitWidth, 16);
    EXPECT_EQ(a.channelCount, 1);
}

// The two digits give index = first * 2 + second - 1, so "12" becomes 1 * 2 + 2 - 1 = 3. Anything
// other than two digits, or a second digit of 0 as in "10", leaves the index alone. A bad stream
// name is not an error: the call returns 0 and the rest of the description is still read.
TEST(WyvMessageParseSdp, TolvanStreamIndex) {
    struct Row {
        const char* stream;
        int index;
    } rows[] = {{"01", 0}, {"02", 1}, {"11", 2}, {"12", 3}, {"1", -1}, {"A2", -1},
                {"1A", -1}, {"10", -1}, {"123", -1}, {"", -1}, {"-1", -1}, {" 2", -1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stream);
        const std::string text =
            std::string(R"({"Stream":")") + row.stream + R"(","Video":{"Encoder":"H.265","Resolution":"2*2"},"AudioEnable":false})";
        WyvVideoEncPara v;
        WyvAudioEncPara a;
        // The starting value is what the rows with -1 expect to find again, so it must not be a
        // valid index.
        int index = -1;
        EXPECT_EQ(P::parseCodecInfo(text.c_str(), static_cast<int>(text.size()), v, a, index), 0);
        EXPECT_EQ(index, row.index);
        EXPECT_EQ(v.codec, WyvCodecH265);
    }
}

TEST(WyvMessageParseSdp, TolvanAudioOffKeepsTheAudioRecord) {
    const std::string text = R"({"Video":{"Encoder":"H.264","Resolution":"640*480"},"AudioEnable":false,)"
                             R"("Audio":{"Encoder":"PCM","SampleRate":1,"BitWidth":1}})";
    WyvVideoEncPara v;
    WyvAudioEncPara a;
    // Values that the text does not contain, here and for the index below, show whether the parser
    // writes to them. The text holds a complete "PCM" part with rate 1, so a parser that ignored
    // "AudioEnable" would change the codec and the rate.
    a.codec = WyvCodecG711U;
    int index = 7;
    ASSERT_EQ(P::parseCodecInfo(text.c_str(), static_cast<int>(text.size()), v, a, index), 0);
    // With no "Stream" key the index keeps what the caller put in.
    EXPECT_EQ(index, 7);
    EXPECT_EQ(a.codec, WyvCodecG711U);
    EXPECT_EQ(a.sampleRate, 0);
}

TEST(WyvMessageParseSdp, DrevikLiveDescription) {
    WyvVideoEncPara v;
    WyvAudioEncPara a;
    const std::string text = validText("LiveSdp");
    ASSERT_EQ(P::parseLiveSdp(text.c_str(), static_cast<int>(text.size()), v, a), 0);
    EXPECT_EQ(v.codec, WyvCodecH265);
    EXPECT_EQ(v.width, 2560);
    EXPECT_EQ(v.height, 1440);
    EXPECT_EQ(a.codec, WyvCodecPCM);
    EXPECT_EQ(a.sampleRate, 16000);
    EXPECT_EQ(a.channelCount, 2);

    // Both parts off: nothing else is read or needed.
    WyvVideoEncPara v2;
    WyvAudioEncPara a2;
    // The flag may be a number as well as a boolean: 0 switches audio off just as false does. The
    // video part is complete and would be accepted, so its absence from the record is due to the
    // flag alone.
    const std::string off = R"({"VideoEnable":false,"AudioEnable":0,"Video":{"Encoder":"H.264","Width":1,"Height":1}})";
    ASSERT_EQ(P::parseLiveSdp(off.c_str(), static_cast<int>(off.size()), v2, a2), 0);
    EXPECT_EQ(v2.codec, WyvCodecNone);
    EXPECT_EQ(v2.width, 0);
}

// Width and height are taken from their own members if both are usable, and otherwise both come
// from "Resolution". In the second row the height is 0, so the width of 1280 is dropped too and
// 704*576 is used, never a mix of the two sources. A missing "Video" or "Audio" object is accepted
// even when its flag is true, and an object that is present is read even when its flag is false,
// as the last row shows. That differs from the live description, where the flags decide.
TEST(WyvMessageParseSdp, DrevikPlaybackDescription) {
    struct Row {
        const char* name;
        const char* text;
        // The codec columns are the plain numbers stored in VodSdp. By the rows below, 1 is H.264,
        // 2 is H.265, 33 is G711A, 34 is G711U, and 0 stays when that part is absent.
        int width, height, videoCodec, audioCodec;
        bool videoEnable, audioEnable;
    } rows[] = {
        {"width and height", validText("VodSdp"), 1280, 720, 1, 34, true, true},
        {"resolution when the height is 0",
         R"({"Channel":1,"VideoEnable":true,"AudioEnable":false,"Video":{"Encoder":"H.265","Width":1280,"Height":0,"Resolution":"704*576"}})",
         704, 576, 2, 0, true, false},
        {"resolution when both are missing",
         R"({"Channel":1,"VideoEnable":true,"AudioEnable":false,"Video":{"Encoder":"H.264","Resolution":"352*288"}})",
         352, 288, 1, 0, true, false},
        {"no video object: flags as sent", R"({"Channel":1,"VideoEnable":true,"AudioEnable":true})", 0, 0, 0, 0, true,
         true},
        {"G711A audio", R"({"Channel":1,"VideoEnable":false,"AudioEnable":false,"Audio":{"Encoder":"G711A","SampleRate":8000,"BitWidth":16,"ChannelCount":1}})",
         0, 0, 0, 33, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        VodSdp s;
        const std::string text = row.text;
        ASSERT_EQ(P::parseVodSdp(text.c_str(), static_cast<int>(text.size()), s), 0);
        EXPECT_EQ(s.width, row.width);
        EXPECT_EQ(s.height, row.height);
        EXPECT_EQ(s.videoCodec, row.videoCodec);
        EXPECT_EQ(s.audioCodec, row.audioCodec);
        EXPECT_EQ(s.videoEnable, row.videoEnable);
        EXPECT_EQ(s.audioEnable, row.audioEnable);
    }
    // A separate pass over the full text for the members that the table has no columns for.
    VodSdp s;
    const std::string text = validText("VodSdp");
    ASSERT_EQ(P::parseVodSdp(text.c_str(), static_cast<int>(text.size()), s), 0);
    EXPECT_EQ(s.fileId, 7);
    EXPECT_EQ(s.sampleRate, 8000);
    EXPECT_EQ(s.bitWidth, 16);
    EXPECT_EQ(s.channelCount, 1);
}

TEST(WyvMessageParseSdp, CloudDescriptions) {
    WyvVideoEncPara v;
    WyvAudioEncPara a;
    // Starting at -1 makes sure the 2 and 1 checked below were read from the text. stream is set
    // back to -1 before the second parse for the same reason, as it then expects 0.
    int channel = -1, stream = -1;
    std::string text = R"({"Channel":2,"Stream":1,"Video":{"Encoder":"H.265","Width":640,"Height":360,)"
                       R"("FramerateNum":30000,"FramerateDen":1001},"AudioEnable":true,)"
                       R"("Audio":{"Encoder":"G711U","SampleRate":8000,"BitWidth":16}})";
    ASSERT_EQ(P::parseQorvaneLiveSdp(text.c_str(), static_cast<int>(text.size()), v, a, channel, stream), 0);
    EXPECT_EQ(channel, 2);
    EXPECT_EQ(stream, 1);
    EXPECT_EQ(v.codec, WyvCodecH265);
    // The frame rate is kept as a fraction, so 30000 over 1001, about 29.97, is stored without
    // rounding.
    EXPECT_EQ(v.framerateNum, 30000);
    EXPECT_EQ(v.framerateDen, 1001);
    EXPECT_EQ(a.codec, WyvCodecG711U);
    EXPECT_EQ(a.channelCount, 1);  // optional, so the default stays

    VodSdp s;
    stream = -1;
    text = validText("QorvaneVodSdp");
    ASSERT_EQ(P::parseQorvaneVodSdp(text.c_str(), static_cast<int>(text.size()), s, stream), 0);
    EXPECT_EQ(stream, 0);
    EXPECT_EQ(s.videoCodec, 2);
    EXPECT_EQ(s.width, 1920);
    EXPECT_EQ(s.height, 1080);
    EXPECT_EQ(s.framerateNum, 25);
    EXPECT_EQ(s.framerateDen, 1);
}

// ----- playback queries, alarms, measurements, clock, storage ------------------

TEST(WyvMessageParseMisc, DayReplySpansInLocalTime) {
    const std::string text = R"({"SumNum":3,"VodList":[{"BeginTime":"20240101T000000","EndTime":"20240101T010000"},)"
                             R"({"BeginTime":"20240101T020000"},{"BeginTime":"20240101T030000","EndTime":"20240101T040000"}]})";
    VodQueryDayResult r;
    // The second entry has no "EndTime", so the call fails there. The span read before it stays in
    // the result and the complete third entry is never reached, which is why one span is found
    // although "SumNum" says 3.
    EXPECT_EQ(P::parseVodQueryDayResult(text.c_str(), static_cast<int>(text.size()), r), -1);
    EXPECT_EQ(r.sumNum, 3);
    ASSERT_EQ(r.spans.size(), 1);
    // The times in the reply carry no zone and are read as local time, so the expected value is
    // built from the same wall clock and the test does not depend on the zone of the machine it
    // runs on.
    const QDateTime begin(QDate(2024, 1, 1), QTime(0, 0, 0), Qt::LocalTime);
    EXPECT_EQ(r.spans[0].begin, begin.toSecsSinceEpoch());
    EXPECT_EQ(r.spans[0].end, begin.toSecsSinceEpoch() + 3600);

    VodQueryDayResult empty;
    // A reply without "VodList" is a valid answer for a day with no recordings, not a failure.
    const std::string none = R"({"SumNum":0})";
    EXPECT_EQ(P::parseVodQueryDayResult(none.c_str(), static_cast<int>(none.size()), empty), 0);
    EXPECT_TRUE(empty.spans.isEmpty());
}

// "Type" may be a name or a number, and the two use different codes. Names are matched with their
// case, and an unknown one gives -1. For numbers, 10 becomes 3 while 3 itself is unknown and gives
// -1. Booleans count as 1 and 0. With null, an array or an object the member is not written at
// all, so the 42 set beforehand remains. In none of these cases does the call fail, and "Status"
// is read regardless.
TEST(WyvMessageParseMisc, AlarmTypes) {
    struct Row {
        const char* type;
        int expected;
    } rows[] = {{R"("MotionDetect")", 0}, {R"("AlarmIn")", 1},  {R"("HumanDetect")", 2}, {R"("VoiceDetect")", 3},
                {R"("Tamper")", -1},      {R"("motiondetect")", -1}, {"0", 0},          {"2", 2},
                {"10", 3},                {"3", -1},            {"-7", -1},              {"null", 42},
                {"[1]", 42},              {"{}", 42},           {"true", 1},             {"false", 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        WyvIPCAlarm alarm;
        alarm.type = 42;
        const std::string text = std::string(R"({"Type":)") + row.type + R"(,"Status":5})";
        EXPECT_EQ(P::parseAlarm(text.c_str(), static_cast<int>(text.size()), alarm), 0);
        EXPECT_EQ(alarm.type, row.expected);
        EXPECT_EQ(alarm.status, 5);
    }
}

TEST(WyvMessageParseMisc, Measurements) {
    WyvWifiData w;
    // Values out of range are held at the 32-bit limits, and a boolean is accepted as a number,
    // true giving 1.
    std::string text = R"({"Quality":1e300,"Signal":-1e300,"Noise":true})";
    ASSERT_EQ(P::parseWifiData(text.c_str(), static_cast<int>(text.size()), w), 0);
    EXPECT_EQ(w.quality, INT32_MAX);
    EXPECT_EQ(w.signal, INT32_MIN);
    EXPECT_EQ(w.noise, 1);

    struct Row {
        // The modem reports a grade, and 0 to 4 are turned into the fixed signal values listed
        // here. A grade outside that range is not an error: the member keeps its earlier value,
        // the 123 set below, while "Noise" is still stored.
        int grade, signal;
    } rows[] = {{0, -10000}, {1, -104}, {2, -86}, {3, -76}, {4, -69}, {5, 123}, {7, 123}, {-1, 123}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.grade);
        Wyv4GSignal s;
        s.signal = 123;
        text = R"({"Signal":)" + std::to_string(row.grade) + R"(,"Noise":-99})";
        ASSERT_EQ(P::parse4gSignal(text.c_str(), static_cast<int>(text.size()), s), 0);
        EXPECT_EQ(s.signal, row.signal);
        EXPECT_EQ(s.noise, -99);
    }
}

// "UTCDateTimeMS" comes first and "UTCDateTime" is the fallback, used when the former is absent or
// not a text, as with the number 5. A text that fails to parse does not fall back: month 13 gives
// -1 although the second key is good. The separator must be a blank, so the ISO form with a T is
// refused. On failure the caller's time stays untouched.
TEST(WyvMessageParseMisc, DeviceTime) {
    struct Row {
        const char* text;
        int result;
        QDateTime expected;  // invalid: left as it was
    } rows[] = {
        {R"({"UTCDateTimeMS":"2024-03-10 02:30:00.250","UTCDateTime":"2020-01-01 00:00:00"})", 0,
         QDateTime(QDate(2024, 3, 10), QTime(2, 30, 0, 250), Qt::UTC)},
        {R"({"UTCDateTime":"2024-03-10 02:30:00"})", 0, QDateTime(QDate(2024, 3, 10), QTime(2, 30, 0), Qt::UTC)},
        {R"({"UTCDateTimeMS":5,"UTCDateTime":"2024-01-01 00:00:01"})", 0,
         QDateTime(QDate(2024, 1, 1), QTime(0, 0, 1), Qt::UTC)},
        {R"({"UTCDateTimeMS":"2024-13-10 02:30:00.250","UTCDateTime":"2024-01-01 00:00:01"})", -1, QDateTime()},
        {R"({"UTCDateTime":"2024-01-01T00:00:01"})", -1, QDateTime()},
        {R"({"UTCDateTime":""})", -1, QDateTime()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const QDateTime before(QDate(1999, 9, 9), QTime(9, 9, 9), Qt::UTC);
        QDateTime t = before;
        const std::string text = row.text;
        EXPECT_EQ(P::parseDeviceTime(text.c_str(), static_cast<int>(text.size()), t), row.result);
        if (row.result == 0) {
            EXPECT_EQ(t, row.expected);
            // QDateTime compares instants, so a result converted to local time would pass the
            // check above. The time spec has to be checked on its own.
            EXPECT_EQ(t.timeSpec(), Qt::UTC);
        } else {
            EXPECT_EQ(t, before);
        }
    }
}

// This parser returns 0 for every row, even for text that is not JSON, so callers must look at the
// status. A missing, empty or wrongly typed "Disk" sets it to 0. Only the first entry is read,
// which is why the second "TotalSpace" in the third row has no effect. Without a "Status" key, a
// total of 0 sets 2, while a total of 64 leaves the status alone.
TEST(WyvMessageParseMisc, StorageStatus) {
    struct Row {
        const char* text;
        int status, partitions, total, free;
    } rows[] = {
        {R"({"Disk":[{"PartitionNumber":2,"TotalSpace":0,"FreeSpace":0}]})", 2, 2, 0, 0},
        {R"({"Disk":[{"PartitionNumber":1,"TotalSpace":64,"FreeSpace":8}]})", 9, 1, 64, 8},
        {R"({"Disk":[{"TotalSpace":64,"Status":3},{"TotalSpace":1}]})", 3, -1, 64, -1},
        {R"({"Disk":[{"Status":1}]})", 1, -1, -1, -1},
        {R"({"Disk":[]})", 0, -1, -1, -1},
        {R"({"Disk":{}})", 0, -1, -1, -1},
        {R"({"Status":1})", 0, -1, -1, -1},
        {"not json", 0, -1, -1, -1},
        {R"({"Disk":[7]})", 9, -1, -1, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        WyvStorageDisk d;
        // The starting values 9 and -1 stand for "not written" in the table. An entry that is not
        // an object, such as 7, leaves all four members as they were.
        d.status = 9;
        d.partitionNumber = d.totalSpace = d.freeSpace = -1;
        const std::string text = row.text;
        EXPECT_EQ(P::parseStorageDisk(text.c_str(), static_cast<int>(text.size()), d), 0);
        EXPECT_EQ(d.status, row.status);
        EXPECT_EQ(d.partitionNumber, row.partitions);
        EXPECT_EQ(d.totalSpace, row.total);
        EXPECT_EQ(d.freeSpace, row.free);
    }
}

}  // namespace
