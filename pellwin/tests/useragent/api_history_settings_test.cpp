// The recorded-history, recording-plan, IR-cut, LED, low-power, motion-zone,
// notification, OSD and A/V-queue units: how they are declared, their JSON
// and wire forms, and every built unit in one qerpc registry over TCP.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "HistoryPlay.pb.h"
#include "support/api_qerpc_fixture.h"
#include "json_golden.h"
#include "qerpc/rpctcpserver.h"
#include "qerpc/tcpcliconn.h"
#include "ravlink/useragent/api_commands.h"
#include "ravlink/useragent/api_unit_headers.h"
#include "support/decode_raw.h"

namespace pellwin::useragent {
namespace {

using namespace std::chrono_literals;
using google::protobuf::Descriptor;
using google::protobuf::Message;

// The top-level field numbers protoc --decode_raw reads, in wire order.
std::vector<int> RawNumbers(const std::string& bytes) {
    // protoc --decode_raw works without a schema, so the numbers come from the bytes themselves
    // and not from the descriptors under test.
    std::istringstream raw(testsupport::DecodeRaw(PROTOC_PATH, bytes));
    std::vector<int> numbers;
    // Lines of nested records are indented and a closing brace starts with '}', so both are
    // skipped. std::stoi stops at the first non-digit: "12: 5" gives 12 and "3 {" gives 3.
    for (std::string line; std::getline(raw, line);)
        if (!line.empty() && line[0] != ' ' && line[0] != '}') numbers.push_back(std::stoi(line));
    return numbers;
}

// Any message of a .proto leads to its file, whose top-level messages are listed in the order of
// their declaration.
std::vector<std::string> MessageOrder(const Descriptor* any) {
    std::vector<std::string> names;
    for (int i = 0; i < any->file()->message_type_count(); ++i) names.push_back(any->file()->message_type(i)->name());
    return names;
}

TEST(HistorySettingsUnits, DeclareTheirRecordsInTheirOrderAndImportTheSharedSchedule) {
    using Names = std::vector<std::string>;
    // The vectors are compared element by element, so moving a record within its .proto fails here
    // even when no record is added or lost.
    EXPECT_EQ(MessageOrder(ConnOsdGet::Req::descriptor()), (Names{"AxisInfo", "OsdInfo", "Req", "Resp"}));
    EXPECT_EQ(MessageOrder(ConnMotionzoneGet::Req::descriptor()), (Names{"Req", "Resp", "XYPoint"}));
    EXPECT_EQ(MessageOrder(ConnMotionzoneSet::Req::descriptor()), (Names{"Req", "Resp", "XYPoint"}));
    EXPECT_EQ(MessageOrder(GetAVQueue::Req::descriptor()), (Names{"AudioVideoPacket", "Req", "Resp"}));
    for (const Descriptor* d : {ConnHistoryDel::Req::descriptor(), ConnHistoryPlay::Req::descriptor(),
                                ConnIRCutSet::Req::descriptor(), ConnLowPowerGet::Req::descriptor()})
        EXPECT_EQ(MessageOrder(d), (Names{"Req", "Resp"})) << d->full_name();

    // The schedule is the one shared record, never a copy of it.
    const std::pair<const Descriptor*, int> schedules[] = {{ConnHistoryPlanGet::Resp::descriptor(), 2},
                                                           {ConnHistoryPlanSet::Req::descriptor(), 3},
                                                           {ConnNotifyGet::Resp::descriptor(), 2},
                                                           {ConnNotifySet::Req::descriptor(), 3}};
    // The field number of tt differs by direction: 2 in the two Get answers and 3 in the two Set
    // requests.
    for (auto [d, number] : schedules) {
        const auto* tt = d->FindFieldByName("tt");
        // ASSERT stops the test before the null pointer would be used on the next line.
        ASSERT_NE(tt, nullptr) << d->full_name();
        EXPECT_EQ(tt->number(), number) << d->full_name();
        // Each message type has one descriptor in the generated pool, so equal pointers mean the
        // same type. A record with identical fields declared elsewhere would have another
        // descriptor and fail.
        EXPECT_EQ(tt->message_type(), ::common::Timetask::descriptor()) << d->full_name();
    }
    // A plan holds a list of tasks while a notification holds at most one. That is why the JSON
    // below has an array in the first case and an object in the second.
    EXPECT_TRUE(ConnHistoryPlanGet::Resp::descriptor()->FindFieldByName("tt")->is_repeated());
    EXPECT_FALSE(ConnNotifyGet::Resp::descriptor()->FindFieldByName("tt")->is_repeated());

    // The A/V packet is this unit's own record; 4 is free and the session is 1.
    const auto* packet = GetAVQueue::Resp::descriptor()->FindFieldByName("av_packet")->message_type();
    EXPECT_EQ(packet, GetAVQueue::AudioVideoPacket::descriptor());
    EXPECT_EQ(packet->full_name(), "GetAVQueue.AudioVideoPacket");
    // UnknownFieldsSurvive sends field 4 inside a packet and counts on it being unknown.
    EXPECT_EQ(packet->FindFieldByNumber(4), nullptr);
    EXPECT_EQ(packet->FindFieldByName("userid"), nullptr);
    // A real bool, so JSON must give true or false; the rows of AWrongTypeFailsTheWholeDecode
    // refuse 1 here.
    EXPECT_EQ(packet->FindFieldByName("iframe")->type(), google::protobuf::FieldDescriptor::TYPE_BOOL);
    EXPECT_EQ(GetAVQueue::Req::descriptor()->FindFieldByName("session_id")->number(), 1);

    // Numbers the device uses for what the agent drops stay free.
    EXPECT_EQ(ConnHistoryPlay::Resp::descriptor()->FindFieldByNumber(2), nullptr);
    // UnknownFieldsSurvive needs this too: a frame rate sent by the device has to end up among the
    // unknown fields of the API's answer.
    EXPECT_EQ(ConnHistoryPlay::Resp::descriptor()->FindFieldByName("fps"), nullptr);
    EXPECT_EQ(ConnHistoryPlanGet::Resp::descriptor()->FindFieldByNumber(3), nullptr);
}

// Sets every OSD field except datetime_axis, so that the JSON rows also show an absent position as
// null. Each position that is set gets just one coordinate, which makes the other appear as a
// written zero. The golden, read and wire tests share these values, so a change here must be
// carried into their expected texts.
void fillOsd(ConnOsdGet::OsdInfo& o) {
    o.set_chan_name_enable(1);
    o.set_chan_name("Gate");
    o.mutable_name_axis()->set_show_x(10);
    o.set_chan_name_fontsize(24);
    o.set_datetime_enable(1);
    o.set_show_format(2);
    o.set_hour_format(1);
    o.set_show_week(1);
    o.set_datetime_attr(3);
    o.set_datetime_fontsize(32);
    o.set_custom1_show(1);
    o.set_show_custom1_str("Dock 4");
    o.mutable_custom1_axis()->set_show_y(700);
    o.set_custom1_fontsize(16);
}

// Each row has a name, a builder for the message and its exact JSON. The name becomes part of the
// gtest test name, so it must be unique and hold only letters, digits or underscores.
const JsonGolden kGoldens[] = {
    {"HistoryDelZero", build<ConnHistoryDel::Req>(), R"({"session_id":"","did":"","channel":0,"file_id":null})"},
    {"HistoryDelIdsExact", build<ConnHistoryDel::Req>([](auto& r) {
         r.set_session_id("s");
         r.set_did("D");
         r.add_file_id(1);
         // 2^53 + 1, the first whole number a double cannot hold; going through one would give
         // 9007199254740992.
         r.add_file_id(9007199254740993ull);
         // 2^64 - 1, the top of uint64; read as a signed number it would turn into -1.
         r.add_file_id(18446744073709551615ull);
     }),
     R"({"session_id":"s","did":"D","channel":0,"file_id":[1,9007199254740993,18446744073709551615]})"},
    {"HistoryDelResp", build<ConnHistoryDel::Resp>(), "{}"},
    {"HistoryPauseSwitch", build<ConnHistoryPause::Req>([](auto& r) { r.set_file_id(1); }),
     R"({"session_id":"","did":"","channel":0,"file_id":1})"},
    {"PlanGetWithoutTasksIsNull", build<ConnHistoryPlanGet::Resp>([](auto& r) {
         // record_type and enable are set so that the null for tt is seen to come from the empty
         // list alone, and not from an empty message.
         r.set_record_type(1);
         r.set_enable(1);
     }),
     R"({"record_type":1,"tt":null,"enable":1})"},
    {"PlanGetTasksPlainForm", build<ConnHistoryPlanGet::Resp>([](auto& r) {
         r.add_tt();  // all zero
         // Time tasks leave out their zero fields, so the untouched task before this one is
         // written as {}. The unit's own fields are written even when zero, as record_type and
         // enable show here.
         auto* t = r.add_tt();
         t->add_week_day(1);
         t->add_week_day(7);
         t->add_time()->set_end_sec(60);  // start_sec 0 is left out
         auto* w = t->add_time();
         w->set_start_sec(3600);
         w->set_end_sec(86399);
         t->set_enable(1);
         // With only month_day set, this task has no enable key, unlike the second one.
         r.add_tt()->add_month_day(31);
     }),
     R"({"record_type":0,"tt":[{},{"week_day":[1,7],"time":[{"end_sec":60},{"start_sec":3600,"end_sec":86399}],)"
     R"("enable":1},{"month_day":[31]}],"enable":0})"},
    {"PlanGetReq", build<ConnHistoryPlanGet::Req>([](auto& r) { r.set_channel(2); }),
     R"({"session_id":"","did":"","channel":2})"},
    {"PlanSetTasksInCallersOrder", build<ConnHistoryPlanSet::Req>([](auto& r) {
         r.set_record_type(2);
         // The filled task comes before the empty one and both must stay in place: nothing sorts
         // the list or drops the task without content.
         r.add_tt()->add_days(27);
         r.add_tt();
         r.set_enable(1);
     }),
     R"({"session_id":"","did":"","channel":0,"record_type":2,"tt":[{"days":[27]},{}],"enable":1})"},
    {"PlanSetWithoutTasks", build<ConnHistoryPlanSet::Req>(),
     R"({"session_id":"","did":"","channel":0,"record_type":0,"tt":null,"enable":0})"},
    {"PlayFromAMoment", build<ConnHistoryPlay::Req>([](auto& r) { r.set_start_time(20261227083000123ll); }),
     R"({"session_id":"","did":"","channel":0,"file_id":0,"start_time":20261227083000123})"},
    {"PlayRespWithoutFrameRate", build<ConnHistoryPlay::Resp>([](auto& r) {
         // A negative code is written with its sign.
         r.set_code(-1);
         r.set_codec(121);
         r.set_rate(8000);
         r.set_bit(16);
         r.set_track(1);
         r.set_render(3);
     }),
     R"({"code":-1,"codec":121,"rate":8000,"bit":16,"track":1,"render":3})"},
    {"ThumGetReqBeyondDoubles", build<ConnHistoryThumGet::Req>([](auto& r) { r.set_thum_fid(9007199254740993ull); }),
     R"({"session_id":"","did":"","channel":0,"thum_fid":9007199254740993})"},
    {"ThumEmptyIsNull", build<ConnHistoryThumGet::Resp>(), R"({"thum_fid":0,"thum_body":null})"},
    {"ThumBodyBase64", build<ConnHistoryThumGet::Resp>([](auto& r) {
         // The id is a JSON number even at 2^64 - 1, not a quoted string.
         r.set_thum_fid(18446744073709551615ull);
         // The explicit length keeps the trailing zero byte, at which a plain C string would end.
         // In base64 ff d8 ff gives "/9j/" and the single 00 gives "AA==".
         r.set_thum_body(std::string("\xff\xd8\xff\x00", 4));
     }),
     R"({"thum_fid":18446744073709551615,"thum_body":"/9j/AA=="})"},
    {"IRCutGet", build<ConnIRCutGet::Resp>([](auto& r) { r.set_mode(-1); }), R"({"mode":-1})"},
    {"IRCutSet", build<ConnIRCutSet::Req>([](auto& r) { r.set_mode(2); }),
     R"({"session_id":"","did":"","channel":0,"mode":2})"},
    {"LedGet", build<ConnLedGet::Resp>(), R"({"mode":0})"},
    {"LedSet", build<ConnLedSet::Req>([](auto& r) {
         r.set_channel(1);
         // 2^31 - 1, the largest int32, must pass unchanged.
         r.set_mode(2147483647);
     }),
     R"({"session_id":"","did":"","channel":1,"mode":2147483647})"},
    {"LowPowerGet", build<ConnLowPowerGet::Resp>([](auto& r) { r.set_state(1); }), R"({"state":1})"},
    {"LowPowerSet", build<ConnLowPowerSet::Req>([](auto& r) { r.set_state(0); }),
     R"({"session_id":"","did":"","channel":0,"state":0})"},
    {"MotionzoneWithoutRectanglesIsNull", build<ConnMotionzoneGet::Resp>(), R"({"mz":null,"points":null})"},
    {"MotionzoneRectanglesInOrder", build<ConnMotionzoneGet::Resp>([](auto& r) {
         // The length of 3 keeps the zero in the middle; 01 00 02 is "AQAC" in base64.
         r.set_mz(std::string("\x01\x00\x02", 3));
         // The corners left unset are written as 0, so a rectangle always shows four keys, unlike
         // a time task.
         auto* a = r.add_points();
         a->set_rightdown_x(100);
         a->set_rightdown_y(80);
         r.add_points()->set_leftup_x(5);
     }),
     R"({"mz":"AQAC","points":[{"leftup_x":0,"leftup_y":0,"rightdown_x":100,"rightdown_y":80},)"
     R"({"leftup_x":5,"leftup_y":0,"rightdown_x":0,"rightdown_y":0}]})"},
    {"MotionzoneSet", build<ConnMotionzoneSet::Req>([](auto& r) {
         r.set_did("D");
         // Coordinates are signed, and a negative one is neither clamped nor refused.
         r.add_points()->set_leftup_y(-3);
     }),
     R"({"session_id":"","did":"D","channel":0,"mz":null,)"
     R"("points":[{"leftup_x":0,"leftup_y":-3,"rightdown_x":0,"rightdown_y":0}]})"},
    {"MotionzoneSetResp", build<ConnMotionzoneSet::Resp>(), "{}"},
    {"NotifyWithoutScheduleIsNull", build<ConnNotifyGet::Resp>([](auto& r) {
         // tt is a single record here, and when it was never set it is written as null. The row
         // NotifyZeroScheduleIsEmptyObject is the counterpart: touching it with mutable_tt() makes
         // it present, and it becomes {}.
         r.set_states(1);
         r.set_level(2);
     }),
     R"({"states":1,"tt":null,"level":2})"},
    {"NotifyScheduleWithoutWeekDays", build<ConnNotifyGet::Resp>([](auto& r) {
         auto* t = r.mutable_tt();
         // Only days is filled, so the week_day key is missing from the schedule altogether and
         // does not appear as null or [].
         t->add_days(1);
         t->add_days(15);
         auto* w = t->add_time();
         w->set_start_sec(1);
         w->set_end_sec(2);
         t->set_enable(1);
     }),
     R"({"states":0,"tt":{"days":[1,15],"time":[{"start_sec":1,"end_sec":2}],"enable":1},"level":0})"},
    {"NotifyZeroScheduleIsEmptyObject", build<ConnNotifyGet::Resp>([](auto& r) { r.mutable_tt(); }),
     R"({"states":0,"tt":{},"level":0})"},
    {"NotifySet", build<ConnNotifySet::Req>([](auto& r) {
         r.set_states(1);
         // The schedule's enable stays 0 and is therefore left out, while the zero channel of the
         // request itself is written.
         r.mutable_tt()->add_week_day(3);
         r.set_level(4);
     }),
     R"({"session_id":"","did":"","channel":0,"states":1,"tt":{"week_day":[3]},"level":4})"},
    {"OsdWithoutSettingsIsNull", build<ConnOsdGet::Resp>(), R"({"osd":null})"},
    {"OsdKeysInDeclarationOrder", build<ConnOsdGet::Resp>([](auto& r) { fillOsd(*r.mutable_osd()); }),
     R"({"osd":{"chan_name_enable":1,"chan_name":"Gate","name_axis":{"show_x":10,"show_y":0},)"
     R"("chan_name_fontsize":24,"datetime_enable":1,"datetime_axis":null,"show_format":2,"hour_format":1,)"
     R"("show_week":1,"datetime_attr":3,"datetime_fontsize":32,"custom1_show":1,"show_custom1_str":"Dock 4",)"
     R"("custom1_axis":{"show_x":0,"show_y":700},"custom1_fontsize":16}})"},
    {"AVQueueReq", build<GetAVQueue::Req>(), R"({"session_id":""})"},
    {"AVQueueEmptyHasNoPacket", build<GetAVQueue::Resp>(), R"({"exist":false,"av_packet":null})"},
    {"AVQueuePacket", build<GetAVQueue::Resp>([](auto& r) {
         // source and ext_data are left unset on purpose: the number is written as 0 and the empty
         // bytes field as null.
         r.set_exist(true);
         auto* p = r.mutable_av_packet();
         p->set_did("QRV-1");
         p->set_iframe(true);
         p->set_av_format(1);
         p->set_av_channel(0);
         // The sequence number is signed and keeps its minus.
         p->set_av_seq(-7);
         p->set_timestamp_ms(1798367400123ll);
         // The smallest int64. It is written as a subtraction because 9223372036854775808 does not
         // fit a signed 64-bit literal, and the minus sign would only be applied afterwards.
         p->set_file_id(-9223372036854775807ll - 1);
         // The length of 5 keeps the leading zeros. In base64 00 00 00 gives "AAAA" and 01 65
         // gives "AWU=".
         p->set_payload(std::string("\x00\x00\x00\x01\x65", 5));
         // ext_json is an ordinary string to the writer: its quotes are escaped and its content is
         // not merged into the object.
         p->set_ext_json(R"({"a":1})");
     }),
     R"({"exist":true,"av_packet":{"did":"QRV-1","iframe":true,"av_format":1,"av_channel":0,"av_seq":-7,)"
     R"("timestamp_ms":1798367400123,"source":0,"file_id":-9223372036854775808,"payload":"AAAAAWU=",)"
     R"("ext_data":null,"ext_json":"{\"a\":1}"}})"},
    {"AVQueueNotKeyFrame", build<GetAVQueue::AudioVideoPacket>([](auto& p) { p.set_av_format(101); }),
     R"({"did":"","iframe":false,"av_format":101,"av_channel":0,"av_seq":0,"timestamp_ms":0,"source":0,)"
     R"("file_id":0,"payload":null,"ext_data":null,"ext_json":""})"},
};

class HistorySettingsJson : public ::testing::TestWithParam<JsonGolden> {};

TEST_P(HistorySettingsJson, WritesTheApiFormAndReadsItBack) { ExpectJsonGolden(GetParam()); }

// The generator turns the row's name into the test's name, so a failure points to its row
// directly.
INSTANTIATE_TEST_SUITE_P(Rows, HistorySettingsJson, ::testing::ValuesIn(kGoldens),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HistorySettingsJsonRead, ListsNullsAndAnyKeyOrder) {
    ConnHistoryDel::Req del;
    // An empty array is accepted just like null, although the writer itself produces null for an
    // empty list.
    ASSERT_TRUE(pbjson::FromJson(R"({"file_id":[]})", del).ok());
    EXPECT_EQ(del.file_id_size(), 0);
    ASSERT_TRUE(pbjson::FromJson(R"({"file_id":[18446744073709551615,9007199254740993,0]})", del).ok());
    // The size is asserted first because indexing a repeated field out of range is not allowed.
    ASSERT_EQ(del.file_id_size(), 3);
    EXPECT_EQ(del.file_id(0), 18446744073709551615ull);
    EXPECT_EQ(del.file_id(1), 9007199254740993ull);
    ASSERT_TRUE(pbjson::FromJson(R"({"file_id":null})", del).ok());
    // `del` still held the three ids of the previous decode, so a size of zero also shows that
    // null leaves no old entries behind.
    EXPECT_EQ(del.file_id_size(), 0);

    ConnHistoryPlanSet::Req plan;
    // Two rules in one text: keys match whatever their case, as WEEK_DAY does for week_day, and a
    // null inside a list counts as an entry.
    ASSERT_TRUE(pbjson::FromJson(R"({"tt":[{"WEEK_DAY":[2],"time":[{"end_sec":9}]},null,{}],"enable":1})", plan).ok());
    // Three and not two: the null became an empty task, so the tasks after it keep their
    // positions.
    ASSERT_EQ(plan.tt_size(), 3);
    EXPECT_EQ(plan.tt(0).week_day(0), 2);
    // start_sec is missing from the text and reads as zero, the reverse of leaving zeros out when
    // writing.
    EXPECT_EQ(plan.tt(0).time(0).start_sec(), 0);
    EXPECT_EQ(plan.tt(0).time(0).end_sec(), 9);
    EXPECT_EQ(plan.tt(1).ByteSizeLong(), 0u);

    // Key order does not matter when reading.
    ConnOsdGet::Resp osd, shuffled;
    fillOsd(*osd.mutable_osd());
    // datetime_axis is null and must stay unset. If it became an empty record, two more bytes
    // would be written for it and the comparison below would fail.
    ASSERT_TRUE(pbjson::FromJson(R"({"osd":{"custom1_fontsize":16,"custom1_axis":{"show_y":700},"chan_name":"Gate",)"
                                 R"("datetime_fontsize":32,"show_custom1_str":"Dock 4","chan_name_fontsize":24,)"
                                 R"("name_axis":{"show_x":10},"chan_name_enable":1,"datetime_enable":1,)"
                                 R"("show_format":2,"hour_format":1,"show_week":1,"datetime_attr":3,)"
                                 R"("custom1_show":1,"datetime_axis":null}})",
                                 shuffled)
                    .ok());
    // The encoding goes by field number and not by the order of assignment, so equal bytes mean
    // equal content whatever the order of the keys.
    EXPECT_EQ(shuffled.SerializeAsString(), osd.SerializeAsString());

    GetAVQueue::Resp av;
    ASSERT_TRUE(pbjson::FromJson(R"({"exist":false,"av_packet":null})", av).ok());
    // Null leaves the packet absent, which differs from a packet whose fields are all zero.
    EXPECT_FALSE(av.has_av_packet());
}

// The values lie just outside what each field takes: 18446744073709551616 is 2^64, one above
// uint64, and 2147483648 is 2^31, one above int32. Others have the right content in the wrong
// form, such as quoted numbers, 1 for a bool, true for a number, an object where a list belongs or
// the reverse.
TEST(HistorySettingsJsonRead, AWrongTypeFailsTheWholeDecode) {
    struct Bad {
        // Message is abstract, so each row brings a function that creates an object of its own
        // type to decode into.
        std::function<std::unique_ptr<Message>()> make;
        const char* json;
    } rows[] = {
        {build<ConnHistoryDel::Req>(), R"({"file_id":["1"]})"},
        {build<ConnHistoryDel::Req>(), R"({"file_id":[-1]})"},
        {build<ConnHistoryDel::Req>(), R"({"file_id":[18446744073709551616]})"},
        {build<ConnHistoryDel::Req>(), R"({"file_id":1})"},
        {build<ConnHistoryPause::Req>(), R"({"file_id":"1"})"},
        {build<ConnHistoryPlay::Req>(), R"({"start_time":2.026e16})"},
        {build<ConnHistoryPlay::Req>(), R"({"start_time":"20261227083000123"})"},
        {build<ConnHistoryThumGet::Req>(), R"({"thum_fid":18446744073709551616})"},
        {build<ConnHistoryThumGet::Resp>(), R"({"thum_body":"@@@@"})"},
        {build<ConnHistoryPlanSet::Req>(), R"({"tt":{}})"},
        {build<ConnHistoryPlanSet::Req>(), R"({"tt":[{"time":{"end_sec":1}}]})"},
        {build<ConnHistoryPlanGet::Resp>(), R"({"tt":[{"enable":"1"}]})"},
        {build<ConnNotifySet::Req>(), R"({"tt":[]})"},
        {build<ConnMotionzoneSet::Req>(), R"({"points":[{"leftup_x":2147483648}]})"},
        {build<ConnMotionzoneSet::Req>(), R"({"mz":[1,2]})"},
        {build<ConnOsdGet::Resp>(), R"({"osd":{"name_axis":[]}})"},
        {build<ConnLowPowerSet::Req>(), R"({"state":true})"},
        {build<GetAVQueue::Resp>(), R"({"exist":1})"},
        {build<GetAVQueue::Resp>(), R"({"av_packet":{"iframe":1}})"},
        {build<GetAVQueue::Req>(), R"({"session_id":1})"},
    };
    for (const auto& b : rows) {
        auto m = b.make();
        // EXPECT lets the remaining rows run, and the type name with the JSON text tells which one
        // was accepted by mistake.
        EXPECT_FALSE(pbjson::FromJson(b.json, *m).ok()) << m->GetTypeName() << " " << b.json;
    }
}

TEST(HistorySettingsWire, OsdSettingsGoInFieldNumberOrder) {
    ConnOsdGet::OsdInfo o;
    fillOsd(o);
    // fillOsd leaves this one position out, and it is needed here to have all fifteen fields on
    // the wire.
    o.mutable_datetime_axis()->set_show_x(1);
    EXPECT_EQ(RawNumbers(o.SerializeAsString()), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    ConnOsdGet::Resp r;
    *r.mutable_osd() = o;
    // Everything in OsdInfo is nested now and therefore indented in protoc's output, so only field
    // 1 of the answer remains.
    EXPECT_EQ(RawNumbers(r.SerializeAsString()), (std::vector<int>{1}));
}

TEST(HistorySettingsWire, AbsentPartsEmptyListsAndPackedIds) {
    // A plan without tasks carries no field 2.
    ConnHistoryPlanGet::Resp plan;
    plan.set_record_type(1);
    plan.set_enable(1);
    // The key byte is the field number times 8 plus the wire type: 08 is field 1 and 20 is field
    // 4, both varints.
    EXPECT_EQ(testsupport::HexOf(plan.SerializeAsString()), "08 01 20 01");
    plan.add_tt();
    // An empty task still takes the two bytes 12 00, field 2 with length zero. The reader can
    // therefore tell one empty task from no task at all.
    EXPECT_EQ(testsupport::HexOf(plan.SerializeAsString()), "08 01 12 00 20 01");

    ConnNotifyGet::Resp notify;
    notify.set_level(2);
    // Just field 3 with the value 2: the zero states and the absent schedule take no bytes.
    EXPECT_EQ(testsupport::HexOf(notify.SerializeAsString()), "18 02");
    // A message with only default values encodes to nothing, so an empty payload is a valid answer
    // and no sign of a failure.
    EXPECT_EQ(GetAVQueue::Resp().SerializeAsString(), "");
    EXPECT_EQ(ConnMotionzoneGet::Resp().SerializeAsString(), "");

    // Recording ids go packed and are read unpacked as well.
    ConnHistoryDel::Req del;
    del.add_file_id(1);
    del.add_file_id(300);
    // 22 is field 4 with a length, 03 the number of bytes that follow. 01 is the first id, and ac
    // 02 is 44 + 2 * 128 = 300.
    EXPECT_EQ(testsupport::HexOf(del.SerializeAsString()), "22 03 01 ac 02");
    ConnHistoryDel::Req unpacked;
    // Here each id has its own key 20, field 4 as a varint. Protobuf parsers must take both forms
    // for a repeated number.
    ASSERT_TRUE(unpacked.ParseFromString(std::string("\x20\x01\x20\xac\x02", 5)));
    // Written again, the ids come out packed, so both inputs end in the same bytes.
    EXPECT_EQ(unpacked.SerializeAsString(), del.SerializeAsString());

    // The session of the A/V queue is field 1, then the packet by number.
    GetAVQueue::Req q;
    q.set_session_id("s");
    EXPECT_EQ(testsupport::HexOf(q.SerializeAsString()), "0a 01 73");
    GetAVQueue::Resp av;
    av.set_exist(true);
    // Set from the highest field number to the lowest, so that the order 1, 2, 12 below cannot
    // come from the order of these calls.
    av.mutable_av_packet()->set_ext_json("j");
    av.mutable_av_packet()->set_iframe(true);
    av.mutable_av_packet()->set_did("d");
    EXPECT_EQ(RawNumbers(av.av_packet().SerializeAsString()), (std::vector<int>{1, 2, 12}));
    EXPECT_EQ(RawNumbers(av.SerializeAsString()), (std::vector<int>{1, 2}));
}

TEST(HistorySettingsWire, UnknownFieldsSurvive) {
    // The device's playback answer with its frame rate: read into the API's
    // answer, the rate is no field of it, yet written back unchanged.
    HistoryPlay::Resp device;
    // The rate must not be zero: a zero would not be sent at all, and the test would have nothing
    // to lose.
    device.set_fps(25);
    device.set_codec(121);
    device.set_render(3);
    const std::string bytes = device.SerializeAsString();
    ConnHistoryPlay::Resp api;
    ASSERT_TRUE(api.ParseFromString(bytes));
    EXPECT_EQ(api.render(), 3);
    EXPECT_EQ(api.codec(), 121);
    HistoryPlay::Resp again;
    ASSERT_TRUE(again.ParseFromString(api.SerializeAsString()));
    // The trip goes from the device's record to the API's and back to the device's, and must give
    // the same bytes, frame rate included.
    EXPECT_EQ(again.SerializeAsString(), bytes);
    // JSON is written from the declared fields, so what was kept as unknown goes back onto the
    // wire but does not show up for API callers.
    auto j = pbjson::ToJson(api);
    ASSERT_TRUE(j.ok());
    EXPECT_EQ(j.value().find("fps"), std::string::npos) << j.value();

    // Unknown fields inside nested records (an OSD position, a rectangle, a
    // queued packet, a time task), written back after the known ones.
    const std::string axisUnknown = std::string("\x08\x05\xa0\x06\x07", 5);  // show_x 5, field 100
    // 0a 07 opens osd with seven bytes and 1a 05 opens name_axis, field 3, with five. In those
    // five, 08 05 is show_x and a0 06 is the key 800 = 100 * 8, field 100 as a varint with the
    // value 7.
    const std::string osd = std::string("\x0a\x07\x1a\x05", 4) + axisUnknown;
    ConnOsdGet::Resp o;
    ASSERT_TRUE(o.ParseFromString(osd));
    EXPECT_EQ(o.osd().name_axis().show_x(), 5);
    // The bytes can match exactly only because the input already has the unknown field behind the
    // known one, the order in which they are written.
    EXPECT_EQ(o.SerializeAsString(), osd);

    // 12 05 is field 2, one entry of points with five bytes. The same five bytes serve again, and
    // their field 1 is leftup_x in this record.
    const std::string zone = std::string("\x12\x05", 2) + axisUnknown;
    ConnMotionzoneGet::Resp mz;
    ASSERT_TRUE(mz.ParseFromString(zone));
    ASSERT_EQ(mz.points_size(), 1);
    EXPECT_EQ(mz.points(0).leftup_x(), 5);
    EXPECT_EQ(mz.SerializeAsString(), zone);

    // 08 01 sets exist and 12 06 opens the packet with six bytes: 10 01 is iframe, 18 02 is field
    // 3 with 2, and 20 09 is field 4 with 9. Both lengths must be corrected when a byte is added.
    const std::string packet = std::string("\x08\x01\x12\x06\x10\x01\x18\x02\x20\x09", 10);
    GetAVQueue::Resp av;
    ASSERT_TRUE(av.ParseFromString(packet));  // field 4 of the packet is unassigned
    EXPECT_TRUE(av.av_packet().iframe());
    EXPECT_EQ(av.SerializeAsString(), packet);

    const std::string task = std::string("\x12\x04\x20\x01\x30\x02", 6);  // enable 1, field 6
    ConnHistoryPlanGet::Resp plan;
    ASSERT_TRUE(plan.ParseFromString(task));
    // The known part of the task is readable, although field 6 next to it is not declared in the
    // shared schedule record.
    EXPECT_EQ(plan.tt(0).enable(), 1);
    EXPECT_EQ(plan.SerializeAsString(), task);
}

// Answers every request of its unit with `answer` of what came in.
template <typename Req, typename Resp>
struct Answering : qerpc::Rpcer<Req, Resp> {
    // Called on the server's side of the connection while the test body waits, so what it shares
    // with the test needs a lock. Without an assignment it returns an empty Resp.
    std::function<Resp(const Req&)> answer = [](const Req&) { return Resp(); };
    // Atomic since the handler counts while the test body may read.
    std::atomic<int> reqs{0};
    void DestructHandle(const qerpc::RPCConnPtr&, packets::CmdPacket&, int64_t) override {}
    // The handler sends the answer itself through WriteResp; the Status it returns only tells
    // whether that write worked. `pkt` is the request's packet and is passed along for the answer.
    Status ReqHandle(const qerpc::RPCConnPtr& conn, packets::CmdPacket& pkt, Req& req) override {
        reqs.fetch_add(1);
        // Held in a local because WriteResp takes a pointer, which has to stay valid until the
        // write returns.
        const Resp resp = answer(req);
        auto w = qerpc::WriteResp(*conn, pkt, &resp);
        if (!w.ok()) return w.error();
        return Ok();
    }
    // These controllers only play the server's part, so a response arriving here is accepted and
    // ignored.
    Status RespHandle(const qerpc::RPCConnPtr&, packets::CmdPacket&, Resp&) override { return Ok(); }
};

// One controller for each unit, named by pasting: UNIT(GetAVQueue) gives GetAVQueueCtl. They are
// shared pointers because registering hands the controller to the registry, while the test keeps
// its own pointer to set `answer` and read `reqs`.
struct AllUnits {
#define UNIT(Cmd) \
    std::shared_ptr<Answering<Cmd::Req, Cmd::Resp>> Cmd##Ctl = std::make_shared<Answering<Cmd::Req, Cmd::Resp>>();
    PELLWIN_API_UNITS(UNIT)
#undef UNIT
};

// Every built unit in one registry, served by one qerpc TCP server.
struct OneRegistry : ApiTcpServer {
    AllUnits ctls;

    void SetUp() override {
        // A unit's descriptor is one record that both registries file, and
        // registering stores its controller: the server's goes in last.
#define UNIT(Cmd)                                  \
    Cmd::RegisterService(*clientSvc, nullptr);     \
    Cmd::RegisterService(*svc, qerpc::RpcerPtr<Cmd::Req, Cmd::Resp>(ctls.Cmd##Ctl));
        // Expands to both registrations for every unit, all of them done before the base SetUp
        // runs.
        PELLWIN_API_UNITS(UNIT)
#undef UNIT
        ApiTcpServer::SetUp();
    }
};

TEST_F(OneRegistry, EveryUnitIsFiledUnderItsIdAndAnswersOverTcp) {
    auto conn = Client();
    ASSERT_TRUE(conn);
    // Ids go into a set while `units` counts the expansions. If two units had the same id, the set
    // would end up smaller than the count.
    std::set<uint64_t> ids;
    size_t units = 0;
#define UNIT(Cmd)                                                                                 \
    {                                                                                             \
        SCOPED_TRACE(#Cmd);                                                                       \
        ++units;                                                                                  \
        ids.insert(Cmd::kCmdID);                                                                  \
        const ApiCommand* row = FindApiCommand(Cmd::kCmdID);                                      \
        ASSERT_NE(row, nullptr);                                                                  \
        EXPECT_EQ(row->name, #Cmd);                                                               \
        qerpc::ServiceDesc* desc = svc->GetService(Cmd::kCmdID);                                  \
        ASSERT_EQ(desc, &Cmd::_QERpc_ServiceDesc());                                              \
        EXPECT_EQ(desc->CmdName, row->name);                                                      \
        auto a = conn->Invoke(Context::Background(), Cmd::kCmdID, Cmd::Req());                    \
        ASSERT_TRUE(a.ok()) << a.error().text();                                                  \
        EXPECT_EQ(a.value().Packet->CmdID, Cmd::kCmdID);                                          \
        EXPECT_EQ(a.value().Message->GetDescriptor(), Cmd::Resp::descriptor());                   \
        EXPECT_EQ(ctls.Cmd##Ctl->reqs.load(), 1);                                                 \
    }
    // For each unit this follows one id through the command table, the server's registry and a
    // real call. An ASSERT ends the test at the first broken unit, and SCOPED_TRACE adds its name.
    // The expected count of 1 holds because gtest builds a new fixture, and so new controllers,
    // for every test.
    PELLWIN_API_UNITS(UNIT)
#undef UNIT
    EXPECT_EQ(ids.size(), units);  // no two units share an id
    // An id that none of the units uses gives a null descriptor and not some neighbouring entry.
    EXPECT_EQ(svc->GetService(350217), nullptr);
    (void)conn->Close();
}

TEST_F(OneRegistry, PlansThumbnailsAndQueuedPacketsCrossIntact) {
    std::mutex mu;
    ConnHistoryPlanSet::Req gotPlan;
    // The lambda refers to locals of this test, so they are declared before it and guarded by
    // `mu`; the copy in gotPlan is compared after the call has returned.
    ctls.ConnHistoryPlanSetCtl->answer = [&](const ConnHistoryPlanSet::Req& r) {
        std::lock_guard<std::mutex> l(mu);
        gotPlan = r;
        return ConnHistoryPlanSet::Resp();
    };
    ctls.ConnHistoryThumGetCtl->answer = [](const ConnHistoryThumGet::Req& r) {
        ConnHistoryThumGet::Resp resp;
        resp.set_thum_fid(r.thum_fid());
        // The byte d8 repeated is not valid UTF-8, so the body only survives if it is treated as
        // raw bytes from end to end.
        resp.set_thum_body(std::string(4096, '\xd8'));
        return resp;
    };
    ctls.GetAVQueueCtl->answer = [](const GetAVQueue::Req& r) {
        GetAVQueue::Resp resp;
        // Without a session the default answer goes out, which encodes to zero bytes; the empty
        // payload is checked further down.
        if (r.session_id().empty()) return resp;
        resp.set_exist(true);
        resp.mutable_av_packet()->set_did(r.session_id());
        // 70000 is more than 65535, so a length kept in 16 bits anywhere on the way would cut the
        // packet.
        resp.mutable_av_packet()->set_payload(std::string(70000, '\x01'));
        return resp;
    };
    auto conn = Client();
    ASSERT_TRUE(conn);

    ConnHistoryPlanSet::Req plan;
    plan.set_did("D");
    plan.set_record_type(2);
    // Each task gets its own values, from week day 1 with end_sec 3600 to week day 3 with 10800,
    // so a lost or swapped task changes the bytes compared below.
    for (int i = 0; i < 3; ++i) {
        auto* t = plan.add_tt();
        t->add_week_day(i + 1);
        t->add_time()->set_end_sec(3600 * (i + 1));
    }
    auto a = conn->Invoke(Context::Background(), ConnHistoryPlanSet::kCmdID, plan);
    ASSERT_TRUE(a.ok()) << a.error().text();
    {
        std::lock_guard<std::mutex> l(mu);
        // Comparing the encodings covers every field at once, including nested windows and the
        // order of the tasks.
        EXPECT_EQ(gotPlan.SerializeAsString(), plan.SerializeAsString());
    }

    ConnHistoryThumGet::Req thum;
    thum.set_thum_fid(18446744073709551615ull);
    a = conn->Invoke(Context::Background(), ConnHistoryThumGet::kCmdID, thum);
    ASSERT_TRUE(a.ok()) << a.error().text();
    // The answer comes as a Message, and the cast gives null if it is of another type. The pointer
    // belongs to `a`, so `t` must not be used once `a` is assigned again.
    auto* t = dynamic_cast<ConnHistoryThumGet::Resp*>(a.value().Message.get());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->thum_fid(), 18446744073709551615ull);
    EXPECT_EQ(t->thum_body(), std::string(4096, '\xd8'));

    GetAVQueue::Req q;
    a = conn->Invoke(Context::Background(), GetAVQueue::kCmdID, q);
    ASSERT_TRUE(a.ok()) << a.error().text();
    // The session is empty in this first request, so the answer has no content. The call is still
    // ok, which shows that an empty payload decodes as a valid Resp.
    EXPECT_TRUE(a.value().Packet->Payload.empty());
    q.set_session_id("s1");
    // The same connection and request object are used again, now with a session, so the other
    // branch of the lambda answers.
    a = conn->Invoke(Context::Background(), GetAVQueue::kCmdID, q);
    ASSERT_TRUE(a.ok()) << a.error().text();
    auto* av = dynamic_cast<GetAVQueue::Resp*>(a.value().Message.get());
    ASSERT_NE(av, nullptr);
    EXPECT_TRUE(av->exist());
    // The did repeats the session from the request, which ties this packet to the second call and
    // not to the empty answer before it.
    EXPECT_EQ(av->av_packet().did(), "s1");
    EXPECT_EQ(av->av_packet().payload().size(), 70000u);
    (void)conn->Close();
}

}  // namespace
}  // namespace pellwin::useragent
