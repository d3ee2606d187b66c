// The JSON form as the agent writes it: one golden row per rule.
#include "pbjson/encode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "Echo.pb.h"
#include "base/common/common.pb.h"
#include "base/common/payment.pb.h"
#include "pbjson/wire.h"

namespace pellwin::pbjson {
namespace {

// Holds a factory instead of a message, so the table needs no common message type and the record
// is built inside the test that uses it.
struct Row {
    const char* name;
    std::function<std::unique_ptr<google::protobuf::Message>()> make;
    const char* json;
};

// Turns a function that fills a T into a factory for the base class. T has to be named at the
// call, since it cannot be deduced from a generic lambda. The filler is captured by value, because
// the returned factory outlives the argument.
template <typename T>
std::function<std::unique_ptr<google::protobuf::Message>()> build(std::function<void(T&)> fill) {
    return [fill] {
        auto m = std::make_unique<T>();
        fill(*m);
        return m;
    };
}

class Golden : public ::testing::TestWithParam<Row> {};

// Compares the whole text, so key order, spacing and left-out fields are all pinned along with the
// values.
TEST_P(Golden, Writes) {
    auto m = GetParam().make();
    auto j = ToJson(*m);
    ASSERT_TRUE(j.ok()) << j.error().text();
    EXPECT_EQ(j.value(), GetParam().json);
}

// The keys follow the record's declaration, not the order of the setter calls. In these shared
// records a zero number or empty bytes are left out, but a nested record that was set is written
// even when empty: compare MaaStateEmpty with MaaStateAbsent. The bytes 00 01 fe 7f give
// "AAH+fw==", which shows the standard alphabet with its plus sign, and the padding.
const Row kRows[] = {
    {"QeiotCmdExample", build<common::QeiotCmd>([](auto& c) {
         c.set_did("D");
         auto* b = c.add_cmds();
         b->set_cid(3);
         b->add_pint(1);
         b->add_pint(2);
         c.set_seq(5);
         // A 64-bit value is written as a bare number, unlike protobuf's own JSON mapping, which
         // puts int64 in quotes.
         c.set_timestamp(1700000000000);
     }),
     R"({"did":"D","cmds":[{"cid":3,"pint":[1,2]}],"seq":5,"timestamp":1700000000000})"},
    {"PbsAsPaddedBase64", build<common::BaseCmd>([](auto& b) { b.set_pbs(std::string("\x00\x01\xfe\x7f", 4)); }),
     R"({"pbs":"AAH+fw=="})"},
    {"EmptyPbsLeftOut", build<common::BaseCmd>([](auto& b) { b.set_cid(0); }), R"({})"},
    {"EmptyElementsAsObjects", build<common::QeiotCmd>([](auto& c) {
         // An element with nothing set must still appear as {}, otherwise the element with cid 1
         // would move from index 1 to index 0.
         c.add_cmds();
         c.add_cmds()->set_cid(1);
         c.set_ans(true);
     }),
     R"({"cmds":[{},{"cid":1}],"ans":true})"},
    {"ShortestFloats", build<common::BaseCmd>([](auto& b) {
         // Each float gets the shortest digits that identify it as a float: 0.1f gives 0.1, not
         // the longer digits of its double value. 100 has no fraction part. Very small and very
         // large values change to exponents: 1e-6 is still written out as 0.000001 while 1e-7 is
         // not, and 1e21 becomes 1e+21.
         for (float f : {0.1f, 1e-7f, 100.0f, -2.5f, 1e21f, 123456.7f, 1e-6f}) b.add_pfloat(f);
     }),
     R"({"pfloat":[0.1,1e-7,100,-2.5,1e+21,123456.7,0.000001]})"},
    {"NatinfoDeclarationOrder", build<common::Natinfo>([](auto& n) {
         n.set_upnp(1);
         n.set_obj_id("o");
     }),
     R"({"obj_id":"o","upnp":1})"},
    {"NatinfoOnlyNatType", build<common::Natinfo>([](auto& n) { n.set_nat_type(3); }), R"({"nat_type":3})"},
    {"NatinfoUpnp", build<common::Natinfo>([](auto& n) {
         n.set_upnp_port(8000);
         n.set_upnp_protocol(1);
         n.set_upnp(1);
     }),
     R"({"upnp":1,"upnp_protocol":1,"upnp_port":8000})"},
    {"TimetaskOnlyDays", build<common::Timetask>([](auto& t) {
         t.add_days(1);
         t.add_days(3);
     }),
     R"({"days":[1,3]})"},
    {"TimeinfoOnlyEnd", build<common::Timeinfo>([](auto& t) { t.set_end_sec(86399); }), R"({"end_sec":86399})"},
    {"MaaStateEmpty", build<common::MaaDeviceInfo>([](auto& m) { m.mutable_state(); }), R"({"state":{}})"},
    {"MaaStateAbsent", build<common::MaaDeviceInfo>([](auto&) {}), R"({})"},
    {"SkillConfKeyOrder", build<common::SkillConf>([](auto& s) {
         // The setters run in reverse on purpose, so output in call order would fail.
         s.add_dpids()->set_dp_id(2);
         s.add_support_cmds()->add_cmds(2601);
         s.add_mconf()->set_class_code("c");
         s.mutable_base()->set_led(1);
         s.set_prod_name("cam");
     }),
     R"({"prod_name":"cam","base":{"led":1},"mconf":[{"class_code":"c"}],"support_cmds":[{"cmds":[2601]}],"dpids":[{"dp_id":2}]})"},
    {"RelaySrvWithoutPorts", build<common::RelaySrv>([](auto& r) { r.set_ipaddr("10.0.0.9"); }),
     R"({"ipaddr":"10.0.0.9"})"},
    {"DeviceBaseinfoSdidSecond", build<common::DeviceBaseinfo>([](auto& d) {
         d.set_hw_ver("h");
         d.set_sdid("s");
         d.set_did("d");
     }),
     R"({"did":"d","sdid":"s","hw_ver":"h"})"},
    {"RhsInfoKeyOrder", build<common::RhsInfo>([](auto& r) {
         // Calling mutable_cmd is enough to mark the record as present, hence the "cmd":{} at the
         // end.
         r.mutable_cmd();
         r.set_run_sec(5);
         r.set_delay_sec(3);
         r.set_security_mode(10);
         r.set_scene_id("a");
         r.set_action_class(1);
     }),
     R"({"action_class":1,"scene_id":"a","security_mode":10,"delay_sec":3,"run_sec":5,"cmd":{}})"},
    {"Escapes", build<common::IotDevice>([](auto& d) {
         d.set_did("<a&b>\"\\\n\x01");
         d.set_sdid(std::string("ok\xff") + "\xe2\x80\xa8");
     }),
     R"({"did":"\u003ca\u0026b\u003e\"\\\n\u0001","sdid":"ok\ufffd\u2028"})"},
    {"UnsignedAndNegative", build<common::DataPointDefine>([](auto& d) {
         // 9007199254740993 is 2^53 + 1, which a double cannot hold; a writer going through double
         // would end in 992.
         d.set_dp_id(4294967295u);
         d.set_val_int64(-9007199254740993);
     }),
     R"({"dp_id":4294967295,"val_int64":-9007199254740993})"},
    {"BindInfoLeavesZerosOut", build<BindInfo>([](auto& b) { b.set_bind_obj("x"); }), R"({"bind_obj":"x"})"},
    {"AllFieldsRecordWithANestedSharedOne", build<Echo::Req>([](auto& r) {
         // This record writes all its fields, with null for an absent record, bytes or list. The
         // rule does not pass down to the shared records inside it: nat shows just nat_type and
         // the span just end_sec.
         r.set_text("t");
         r.mutable_nat()->set_nat_type(3);
         r.add_spans()->set_end_sec(9);
     }),
     R"({"text":"t","user_pass":"","n":0,"nat":{"nat_type":3},"blob":null,"list":null,"ratio":0,"signkey":"","spans":[{"end_sec":9}],"on":false})"},
    {"AllFieldsEmpty", build<Echo::Req>([](auto&) {}),
     R"({"text":"","user_pass":"","n":0,"nat":null,"blob":null,"list":null,"ratio":0,"signkey":"","spans":null,"on":false})"},
};

INSTANTIATE_TEST_SUITE_P(Rows, Golden, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// JSON has no literal for NaN or the infinities, so ToJson fails and names the field at fault. The
// wire form stores the float's bits and takes them as they are.
TEST(Encode, ANonFiniteFloatFailsJsonButNotTheWire) {
    for (float bad : {std::nanf(""), INFINITY, -INFINITY}) {
        common::QeiotCmd c;
        c.add_cmds()->add_pfloat(bad);
        auto j = ToJson(c);
        ASSERT_FALSE(j.ok());
        EXPECT_NE(j.error().text().find("common.BaseCmd.pfloat"), std::string::npos) << j.error().text();
        std::string wire;
        EXPECT_TRUE(EncodeWire(c, wire).ok());
        common::QeiotCmd back;
        ASSERT_TRUE(DecodeWire(reinterpret_cast<const uint8_t*>(wire.data()), wire.size(), back).ok());
        // Tells NaN from an infinity after the round trip; NaN never equals itself, so the values
        // cannot be compared directly.
        EXPECT_EQ(std::isnan(back.cmds(0).pfloat(0)), std::isnan(bad));
    }
    EXPECT_EQ(LogJson(common::BaseCmd()), "{}");
    common::BaseCmd nan;
    nan.add_pfloat(std::nanf(""));
    // LogJson returns plain text with no error beside it, so a record that cannot be written shows
    // up as null, distinct from the {} of an empty one.
    EXPECT_EQ(LogJson(nan), "null");
}

}  // namespace
}  // namespace pellwin::pbjson
