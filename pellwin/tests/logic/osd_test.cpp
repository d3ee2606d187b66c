// The display settings over a LAN connection to the fake camera: the
// record to the camera's JSON and back, empty positions, and answers
// without settings.
#include <gtest/gtest.h>

#include "OsdGet.qerpc.h"
#include "OsdSet.qerpc.h"
#include "logic/lconnosdget.h"
#include "logic/lconnosdset.h"
#include "logic_rig.h"
#include "pbjson/encode.h"

namespace pellwin::logic::testing {
namespace {

// Every field set and non-zero; the channel name sits at the origin.
ConnOsdSet::Req fullRequest(const std::string& did) {
    ConnOsdSet::Req req;
    req.set_did(did);
    req.set_channel(1);
    auto* o = req.mutable_osd();
    o->set_chan_name_enable(1);
    o->set_chan_name("gate");
    o->mutable_name_axis();  // {0, 0}
    o->set_chan_name_fontsize(13);
    o->set_datetime_enable(1);
    o->mutable_datetime_axis()->set_show_x(50);
    o->mutable_datetime_axis()->set_show_y(60);
    o->set_show_format(6);
    o->set_hour_format(7);
    o->set_show_week(8);
    o->set_datetime_attr(9);
    o->set_datetime_fontsize(14);
    o->set_custom1_show(10);
    o->set_show_custom1_str("north");
    o->mutable_custom1_axis()->set_show_x(-1);
    o->mutable_custom1_axis()->set_show_y(1080);
    o->set_custom1_fontsize(15);
    return req;
}

TEST(LogicOsd, AllFieldsGoToTheCameraAndComeBack) {
    LogicCamera cam("cam-osd");
    auto set = fullRequest(cam.did);
    auto out = Invoke(&LConnOsdSet, cam.ctx, set);
    ASSERT_EQ(out.code, kCodeOK) << out.error.value_or("");

    auto sent = cam.cam.Requests(OsdSet::kCmdID);
    ASSERT_EQ(sent.size(), 1u);
    OsdSet::Req got;
    ASSERT_TRUE(got.ParseFromArray(sent[0].frame.payload.data(), static_cast<int>(sent[0].frame.payload.size())));
    EXPECT_EQ(got.channel(), 1);
    EXPECT_EQ(got.osd().ShortDebugString(), set.osd().ShortDebugString()) << "the camera's record has every field";
    EXPECT_TRUE(got.osd().has_name_axis()) << "an origin position is still a position";
    const std::string& json = sent[0].json;
    EXPECT_NE(json.find("\"datetime_fontsize\":14"), std::string::npos) << json;

    // The camera answers with what it was given.
    OsdGet::Resp answer;
    ASSERT_TRUE(answer.mutable_osd()->ParseFromString(got.osd().SerializeAsString()));
    auto answerJson = pbjson::ToJson(answer);
    ASSERT_TRUE(answerJson.ok());
    cam.cam.Answer(OsdGet::kCmdID, answerJson.value());
    ConnOsdGet::Req get;
    get.set_did(cam.did);
    get.set_channel(1);
    auto read = Invoke(&LConnOsdGet, cam.ctx, get);
    ASSERT_EQ(read.code, kCodeOK) << read.error.value_or("");
    EXPECT_EQ(read.reply, "osd { " + set.osd().ShortDebugString() + " }");
}

TEST(LogicOsd, ZeroValuesAndAbsentRecords) {
    LogicCamera cam("cam-osd-zero");
    ConnOsdSet::Req req;
    req.set_did(cam.did);
    req.set_channel(2);
    req.mutable_osd()->mutable_name_axis();
    req.mutable_osd()->set_chan_name("only");
    ASSERT_EQ(Invoke(&LConnOsdSet, cam.ctx, req).code, kCodeOK);
    ConnOsdSet::Req none;
    none.set_did(cam.did);
    none.set_channel(3);
    ASSERT_EQ(Invoke(&LConnOsdSet, cam.ctx, none).code, kCodeOK);

    auto sent = cam.cam.Requests(OsdSet::kCmdID);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[0].json.find("\"name_axis\":{}"), std::string::npos) << sent[0].json;
    for (const char* zero : {"chan_name_enable", "show_x", "datetime_axis", "custom1_fontsize"})
        EXPECT_EQ(sent[0].json.find(zero), std::string::npos) << zero << " in " << sent[0].json;
    EXPECT_EQ(sent[1].json.find("osd"), std::string::npos) << "no record, none sent: " << sent[1].json;

    cam.cam.Answer(OsdGet::kCmdID, "{}");
    ConnOsdGet::Req get;
    get.set_did(cam.did);
    auto read = Invoke(&LConnOsdGet, cam.ctx, get);
    EXPECT_EQ(read.code, kCodeOK);
    EXPECT_EQ(read.reply, "") << "an answer without settings gives none";
}

TEST(LogicOsd, FailuresKeepTheReplyEmpty) {
    LogicCamera cam("cam-osd-fail");
    cam.cam.Answer(OsdGet::kCmdID, "{}", 7);
    cam.cam.Answer(OsdSet::kCmdID, "{}", 7);
    ConnOsdGet::Req get;
    get.set_did(cam.did);
    get.set_channel(4);
    auto read = Invoke(&LConnOsdGet, cam.ctx, get);
    EXPECT_EQ(read.code, kCodeDeviceFailed);
    EXPECT_EQ(read.error.value_or("").rfind("conn.OsdGet(4), ", 0), 0u) << read.error.value_or("");
    EXPECT_EQ(read.reply, "");

    auto write = Invoke(&LConnOsdSet, cam.ctx, fullRequest(cam.did));
    EXPECT_EQ(write.code, kCodeDeviceFailed);
    EXPECT_EQ(write.error.value_or("").rfind("conn.OsdSet({", 0), 0u) << write.error.value_or("");

    get.set_did("cam-osd-none");
    EXPECT_EQ(Invoke(&LConnOsdGet, cam.ctx, get).code, kCodeNoConnection);
}

}  // namespace
}  // namespace pellwin::logic::testing
