// Temporary credentials: policies, the role request as the fake service
// checks it, and reading its answers.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include "oss/alioss/policy.h"
#include "oss/alioss/replies.h"
#include "oss/alioss/sts.h"
#include "storage_fixture.h"

namespace pellwin::oss::testing {
namespace {

using alioss::Policy;

// The comparison is byte for byte, so field order counts too. AllowDir adds two statements: full
// access to the objects below the directory, and listing on the bucket limited by prefix. The
// parent "D-7/" is allowed as an exact prefix, the directory itself with a trailing star.
TEST(Policy, AllowDirOfTheExample) {
    Policy p;
    p.Version = "1";
    p.AllowDir("b", {"D-7", "2024-1-5"});
    EXPECT_EQ(p.String(),
              R"({"Version":"1","Statement":[)"
              R"({"Effect":"Allow","Action":["oss:*"],"Resource":["acs:oss:*:*:b/D-7/2024-1-5/*"]},)"
              R"({"Effect":"Allow","Action":["oss:ListObjects"],"Resource":["acs:oss:*:*:b"],)"
              R"("Condition":{"StringLike":{"oss:Prefix":["D-7/","D-7/2024-1-5/*"]}}}]})");
}

TEST(Policy, PrefixesOfSlashedPartsAndNone) {
    Policy p;
    p.AllowDir("b", {"a/b", "c"});
    ASSERT_EQ(p.Statements.size(), 2u);
    EXPECT_EQ(p.Statements[0].Resource, std::vector<std::string>{"acs:oss:*:*:b/a/b/c/*"});
    EXPECT_EQ(p.Statements[1].Condition.at("StringLike").at("oss:Prefix"),
              (std::vector<std::string>{"a/", "a/b/", "a/b/c/*"}));

    // With no parts there is no prefix to limit by. Both statements are still added, and the empty
    // condition is left out of the JSON instead of being written as an empty object.
    Policy none;
    none.AllowDir("b", {});
    EXPECT_TRUE(none.Statements[1].Condition.empty());
    EXPECT_EQ(none.String().find("Condition"), std::string::npos);
    // Parts that are a slash or a blank vanish and a doubled slash counts once, so these three
    // parts leave only x and y.
    Policy blanks;
    blanks.AllowDir("b", {"/", " ", "x//y/"});
    EXPECT_EQ(blanks.Statements[1].Condition.at("StringLike").at("oss:Prefix"), (std::vector<std::string>{"x/", "x/y/*"}));
}

TEST(Policy, Helpers) {
    EXPECT_EQ(alioss::ResourceLimit({"b", "d/"}), "acs:oss:*:*:b/d/*");
    EXPECT_EQ(alioss::ResourceLimitBucket("b"), "acs:oss:*:*:b/*");
    Policy p;
    p.Version = "1";
    // The chained calls edit the statement held in p.Statements, not a copy, as the check on
    // Statements[0] shows. The effect is not set here; "Allow" comes from the default statement.
    p.CreateDefStatement().AddActionRW().AddResource({"r"});
    EXPECT_EQ(p.Statements[0].Action,
              (std::vector<std::string>{"oss:Get*", "oss:List*", "oss:PutObject", "oss:AppendObject", "oss:PostObject",
                                        "oss:*MultipartUpload", "oss:UploadPart"}));
    rapidjson::Document d;
    d.Parse(p.String().c_str());
    ASSERT_TRUE(d.IsObject());
    EXPECT_STREQ(d["Statement"][0]["Effect"].GetString(), "Allow");
}

TEST(StsAnswer, Times) {
    // 1704448800 is 10:00 UTC on 5 January 2024. The second form names the same instant, 18:00 at
    // eight hours ahead of UTC, and its fraction of a second is dropped.
    EXPECT_EQ(alioss::ParseRfc3339("2024-01-05T10:00:00Z"), std::optional<int64_t>(1704448800));
    EXPECT_EQ(alioss::ParseRfc3339("2024-01-05T18:00:00.123+08:00"), std::optional<int64_t>(1704448800));
    // Each text breaks one rule: empty, no time, no zone, month 13, text after the zone, a blank
    // in place of the T, and a point without digits.
    for (const char* bad : {"", "2024-01-05", "2024-01-05T10:00:00", "2024-13-05T10:00:00Z", "2024-01-05T10:00:00Zjunk",
                            "2024-01-05 10:00:00Z", "2024-01-05T10:00:00.Z"})
        EXPECT_FALSE(alioss::ParseRfc3339(bad).has_value()) << bad;
}

TEST(StsAnswer, BadAnswersFailClearly) {
    // The list runs from text that is no JSON to JSON of the wrong shape. The last entry is 200
    // balanced nested arrays, well-formed but deep, and it must end in an error like the others.
    for (const std::string& bad : std::vector<std::string>{std::string("not json"), std::string("[]"), std::string(R"({"Credentials":1})"),
                                  std::string(R"({"Credentials":{"AccessKeyId":"a"}})"),
                                  std::string(200, '[') + std::string(200, ']')}) {
        auto r = alioss::ParseAssumeRoleAnswer(bad);
        EXPECT_FALSE(r.ok()) << bad;
    }
    // All four fields are present as texts and only the date is unreadable, so the message has to
    // name the expiration.
    auto r = alioss::ParseAssumeRoleAnswer(
        R"({"Credentials":{"AccessKeyId":"a","AccessKeySecret":"b","SecurityToken":"c","Expiration":"soon"}})");
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().text().find("bad expiration"), std::string::npos);
}

// The answer's numbers sit where nothing reads them; any literal there,
// however it rounds, leaves the credentials readable, and a number where a
// text belongs is no text.
TEST(StsAnswer, NumbersBesideTheCredentials) {
    // 18446744073709551616 is 2^64, one more than an unsigned 64-bit integer holds, and 1e-400 is
    // smaller than any double above zero. Neither may make the whole answer unreadable.
    auto r = alioss::ParseAssumeRoleAnswer(
        R"({"RequestId":0e60,"Sizes":[1e-7,-0,9223372036854775807,18446744073709551616,1.5,1e-400],)"
        R"("Credentials":{"AccessKeyId":"a","AccessKeySecret":"b","SecurityToken":"c","Expiration":"2024-01-05T10:00:00Z"}})");
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(r.value().ExpiredTime, 1704448800);
    EXPECT_FALSE(alioss::ParseAssumeRoleAnswer(
                     R"({"Credentials":{"AccessKeyId":0e60,"AccessKeySecret":"b","SecurityToken":"c","Expiration":"2024-01-05T10:00:00Z"}})")
                     .ok());
    // Past a double's range the answer is no JSON at all.
    auto tooBig = alioss::ParseAssumeRoleAnswer(
        R"({"RequestId":2e308,"Credentials":{"AccessKeyId":"a","AccessKeySecret":"b","SecurityToken":"c","Expiration":"2024-01-05T10:00:00Z"}})");
    ASSERT_FALSE(tooBig.ok());
    EXPECT_EQ(tooBig.error().text(), "sts: answer is not JSON (or nested too deep)");
}

// One half of the key pair is missing at a time, which ties each message to its own field. The
// failure comes from creating the client, before any request.
TEST(StsClient, NeedsKeyIdAndSecret) {
    core::STSConfig c;
    c.AccessKey = "s";
    auto r = alioss::NewSTSClient(c);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text(), "AccessID is nil");
    c.AccessID = "i";
    c.AccessKey = "";
    r = alioss::NewSTSClient(c);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text(), "AccessKey is nil");
}

TEST_F(StorageTest, CredentialRequestIsSignedAndLimited) {
    core::STSConfig sc;
    sc.AccessID = kId;
    sc.AccessKey = kSecret;
    sc.Bucket = "bkt";
    // Below the 900 seconds that the request is expected to carry further down.
    sc.Duration = 600;
    sc.RoleArn = "acs:ram::1:role/rw";
    auto sts = alioss::NewSTSClient(sc);
    ASSERT_TRUE(sts.ok());
    // Only the expiration is scripted; the id, secret and token expected below are the fake's
    // default answer.
    fake_object_storage::StsAnswer a;
    a.expiration = "2024-01-05T10:00:00Z";
    fake.setStsAnswer(a);
    auto cred = sts.value().GetCredential({"D-7", "2024-1-5"});
    ASSERT_TRUE(cred.ok()) << cred.error().text();
    EXPECT_EQ(cred.value().AccessID, "STS.tmpid");
    EXPECT_EQ(cred.value().AccessKey, "tmpsecret");
    EXPECT_EQ(cred.value().Token, "tmptoken");
    EXPECT_EQ(cred.value().ExpiredTime, 1704448800);
    auto recs = fake.stsRecords();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_TRUE(recs[0].signatureOk);
    // 600 went in and 900 goes out: the client raises a shorter duration.
    EXPECT_EQ(recs[0].params["DurationSeconds"], "900");
    EXPECT_EQ(recs[0].params["RoleSessionName"], "oss_rw");
    EXPECT_EQ(recs[0].params["RoleArn"], "acs:ram::1:role/rw");
    // The expected policy is built with the same class, so this shows which directory the client
    // asked for. The exact text of such a policy is pinned by AllowDirOfTheExample.
    Policy p;
    p.Version = "1";
    p.AllowDir("bkt", {"D-7", "2024-1-5"});
    EXPECT_EQ(recs[0].params["Policy"], p.String());

    // A wrong secret is refused by the service's signature check.
    sc.AccessKey = "wrong";
    auto bad = alioss::NewSTSClient(sc).value().GetCredential({"x"});
    ASSERT_FALSE(bad.ok());
    EXPECT_NE(bad.error().text().find("SignatureDoesNotMatch"), std::string::npos);
}

TEST_F(StorageTest, GetOssCredAsksAnHourAndNamesTheEndpoint) {
    auto c = client();
    // The flag picks between the configured endpoint and the real one. For provider A the two are
    // equal, so both calls below expect "oss.test".
    auto cred = c->GetOssCred(false, {"D-1"});
    ASSERT_TRUE(cred.ok()) << cred.error().text();
    EXPECT_EQ(fake.stsRecords().back().params["DurationSeconds"], "3600");
    EXPECT_EQ(cred.value().Endpoint, "oss.test");
    EXPECT_EQ(cred.value().Bucket, "bkt");
    EXPECT_EQ(cred.value().OssType, core::OssType::Ali);
    EXPECT_EQ(cred.value().Token, "tmptoken");
    auto real = c->GetOssCred(true, {"D-1"});
    ASSERT_TRUE(real.ok());
    EXPECT_EQ(real.value().Endpoint, "oss.test");

    // An expiration that cannot be read fails the whole call, so no credentials with an unknown
    // end are handed out.
    fake_object_storage::StsAnswer broken;
    broken.expiration = "tomorrow";
    fake.setStsAnswer(broken);
    EXPECT_FALSE(c->GetOssCred(false, {"D-1"}).ok());
}

TEST(StorageCore, TypesAndEndpoints) {
    // 0 and 4 lie just outside the valid range of 1 to 3. They read as "unknown", yet the number
    // itself is kept and comes back unchanged.
    struct Case {
        int64_t type;
        const char* text;
        bool valid;
    } cases[] = {{1, "ali", true}, {2, "aws", true}, {3, "tx", true}, {0, "unknown", false}, {4, "unknown", false}};
    for (const Case& c : cases) {
        core::OssType t(c.type);
        EXPECT_EQ(t.String(), c.text);
        EXPECT_EQ(t.IsValid(), c.valid);
        EXPECT_EQ(t.Int32(), c.type);
        EXPECT_EQ(t.Int64(), c.type);
    }
    // For type 3 a host with ".cos." loses its scheme and bucket, and one without it is returned
    // whole. Type 1 is left alone even though its host contains "cos".
    struct EndpointCase {
        int64_t type;
        const char* endpoint;
        const char* real;
    } endpoints[] = {
        {3, "https://bkt-125.cos.ap-guangzhou.myqcloud.test", "cos.ap-guangzhou.myqcloud.test"},
        {3, "https://bucket.example.test", "https://bucket.example.test"},
        {1, "oss-cos-region.test", "oss-cos-region.test"},
    };
    for (const EndpointCase& e : endpoints) {
        core::Config c;
        // The setters change c itself and can be chained, as the later check of IsWan relies on.
        c.SetOssType(e.type).SetWan(true);
        c.Endpoint = e.endpoint;
        EXPECT_EQ(c.GetRealEndpoint(), e.real);
        EXPECT_TRUE(c.IsWan);
    }
}

}  // namespace
}  // namespace pellwin::oss::testing
