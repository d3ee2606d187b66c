// The session's JSON of a pushed command for every kind of float a camera
// may send: numbers read back as the same float, and NaN and the
// infinities, which JSON has no number for, as null.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cmath>
#include <limits>

#include "base/common/common.pb.h"
#include "qemq/callqeiotcmd.h"

namespace pellwin::qemq {
namespace {

using Limits = std::numeric_limits<float>;

TEST(CallQeiotCmdJSON, EveryFloatIsValidJsonAndReadsBackTheSame) {
    struct Row {
        const char* name;
        float value;
        const char* text;  // as written in the list
    } rows[] = {
        {"NaN", Limits::quiet_NaN(), "null"},
        {"negative NaN", -Limits::quiet_NaN(), "null"},
        {"+Inf", Limits::infinity(), "null"},
        {"-Inf", -Limits::infinity(), "null"},
        {"-0.0", -0.0f, "-0"},
        {"largest", Limits::max(), "3.4028235e+38"},
        {"lowest", Limits::lowest(), "-3.4028235e+38"},
        {"smallest normal", Limits::min(), "1.1754944e-38"},
        {"smallest subnormal", Limits::denorm_min(), "1e-45"},
        {"an ordinary one", -3.37e10f, "-3.37e+10"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ::common::QeiotCmd cmd;
        auto* c = cmd.add_cmds();
        c->set_cid(1);
        c->add_pfloat(r.value);
        c->add_pfloat(1.5f);  // the list goes on after it
        const std::string json = CallQeiotCmdJSON("t", cmd);
        EXPECT_EQ(json, std::string(R"({"topic":"t","cid":1,"pfloat":[)") + r.text + ",1.5]}");
        rapidjson::Document d;
        d.Parse(json.c_str(), json.size());
        ASSERT_FALSE(d.HasParseError()) << json;
        const auto& list = d["pfloat"];
        ASSERT_TRUE(list.IsArray());
        ASSERT_EQ(list.Size(), 2u);
        EXPECT_EQ(list[1].GetDouble(), 1.5);
        if (!std::isfinite(r.value)) {
            EXPECT_TRUE(list[0].IsNull());
            continue;
        }
        ASSERT_TRUE(list[0].IsNumber());
        // Exactly the same float; the text above keeps the sign of -0, which
        // a reader taking "-0" as the integer 0 drops.
        EXPECT_EQ(static_cast<float>(list[0].GetDouble()), r.value);
    }
}

TEST(CallQeiotCmdJSON, APublishedNaNReachesTheSessionAsValidJson) {
    // The pushed command that once broke the session's JSON.
    ::common::QeiotCmd cmd;
    cmd.set_did("dev-1");
    auto* c = cmd.add_cmds();
    c->add_pfloat(Limits::quiet_NaN());
    c->add_pfloat(-3.37e10f);
    QEMQPublish::Req req;
    req.set_format(4);
    req.set_cmdid(8);
    req.set_topic("t");
    req.set_msg_body(cmd.SerializeAsString());
    std::string why;
    const auto json = PublishToCall(req, why);
    ASSERT_TRUE(json) << why;
    EXPECT_EQ(*json, R"({"topic":"t","did":"dev-1","pfloat":[null,-3.37e+10]})");
    rapidjson::Document d;
    d.Parse(json->c_str(), json->size());
    EXPECT_FALSE(d.HasParseError());
}

}  // namespace
}  // namespace pellwin::qemq
