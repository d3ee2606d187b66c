// ctest-labels: tsan
// Reading agent and cloud replies ("result" and numbers as the client reads
// them), their log text without secrets, and the JSON text edit that keeps
// every other byte of a message.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QVariantMap>

#include <limits>

#include "core_cloud/qorv/qorvjsontext.h"
#include "core_cloud/qorv/qorvreply.h"

namespace {

TEST(QorvReplyTest, ResultOfReplies) {
    struct Row {
        const char* json;
        int expected;
    };
    const Row rows[] = {
        {R"({"result":0})", 0},
        {R"({"result":0.0})", 0},
        {R"({"result":201,"body":{}})", 201},
        {R"({"result":-5})", -5},
        {R"({"result":15100.9})", 15100},
        {R"({"result":"0"})", QorvReply::kUnusable},
        {R"({"result":null})", QorvReply::kUnusable},
        {R"({"result":true})", QorvReply::kUnusable},
        {R"({"result":1e20})", QorvReply::kUnusable},
        {R"({"result":-2147483649})", QorvReply::kUnusable},
        {R"({"body":{}})", QorvReply::kUnusable},
        {R"([0])", QorvReply::kUnusable},
        {"not json", QorvReply::kUnusable},
        {"", QorvReply::kUnusable},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json);
        EXPECT_EQ(QorvReply::resultOf(QorvReply::parseObject(row.json)), row.expected);
    }
}

TEST(QorvReplyTest, NumbersInRange) {
    EXPECT_EQ(QorvReply::toInt(QVariant(2.0)), 2);
    EXPECT_EQ(QorvReply::toInt(QVariant(QStringLiteral("2")), -1), -1);
    EXPECT_EQ(QorvReply::toInt(QVariant(3e9), -1), -1);
    EXPECT_EQ(QorvReply::toInt(QVariant(std::numeric_limits<double>::infinity()), -1), -1);
    EXPECT_EQ(QorvReply::toInt64(QVariant(9.3e18), -1), -1);
    EXPECT_EQ(QorvReply::toInt64(QVariant(1700000000000.0)), 1700000000000LL);
    EXPECT_EQ(QorvReply::toInt64(QVariant(qint64(-7))), -7);
    EXPECT_TRUE(QorvReply::isNumber(QVariant(1e300)));
    EXPECT_FALSE(QorvReply::isNumber(QVariant(QStringLiteral("1"))));
}

TEST(QorvReplyTest, LogTextMasksSecretsAtAnyDepth) {
    const QVariantMap reply = QorvReply::parseObject(
        R"({"result":201,"errorMsg":"SessionId: abcdefgh12345678 unknown","body":{"session_id":"abcdefgh12345678",)"
        R"("list":[{"access_token":"tok-secret-value"}],"pass":"0123456789abcdef","name":"cam"}})");
    const QString text = QorvReply::logText(reply, {"abcdefgh12345678"});
    EXPECT_FALSE(text.contains("abcdefgh12345678")) << text.toStdString();
    EXPECT_FALSE(text.contains("tok-secret-value"));
    EXPECT_FALSE(text.contains("0123456789abcdef"));
    EXPECT_TRUE(text.contains("abcd****"));
    EXPECT_TRUE(text.contains("\"name\":\"cam\""));
    EXPECT_EQ(QorvReply::maskedId("xy"), "xy****");
}

TEST(QorvJsonTextTest, TopLevelMemberSetKeepingEveryOtherByte) {
    const QByteArray id = QorvJsonText::jsonString("S1");
    struct Row {
        const char* name;
        const char* in;
        const char* out;
    };
    const Row rows[] = {
        {"replaced", R"({"session_id":"old","callid":18446744073709551615})",
         R"({"session_id":"S1","callid":18446744073709551615})"},
        {"added", R"({"callid":1.50e3 , "body":{"session_id":"x"}})",
         R"({"session_id":"S1","callid":1.50e3 , "body":{"session_id":"x"}})"},
        {"added to empty", R"( { } )", R"( {"session_id":"S1" } )"},
        {"not a string before", R"({ "a" : [1,{"b":"}"}], "session_id" : 12 ,"z":null})",
         R"({ "a" : [1,{"b":"}"}], "session_id" : "S1" ,"z":null})"},
        {"escaped key and quotes", R"({"k":"a\"b","session\u005fid":"q"})", R"({"k":"a\"b","session\u005fid":"S1"})"},
        {"every duplicate", R"({"session_id":1,"session_id":2})", R"({"session_id":"S1","session_id":"S1"})"},
        {"not an object", R"([1,2])", ""},
        {"not json", "{oops", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(QorvJsonText::withTopLevelMember(row.in, "session_id", id), QByteArray(row.out));
    }
    EXPECT_EQ(QorvJsonText::jsonString("a\"b\\c"), QByteArray(R"("a\"b\\c")"));
}

}  // namespace
