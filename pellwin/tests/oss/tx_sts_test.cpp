// Provider B's temporary credentials against the fake federation action
// (TC3 signature checked there), and the storage factory.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "oss/core/registry.h"
#include "oss/oss.h"
#include "oss/txoss/sts.h"
#include "oss/txoss/txoss.h"
#include "osssign/osssign.h"
#include "storage_fixture.h"

namespace pellwin::oss::testing {
namespace {

// Adjacent literals join into one text without blanks. It is compared byte for byte with the
// policy built directly and with the one decoded from a real request, so a change in field or
// action order fails both tests.
const char kWantPolicy[] =
    R"({"version":"2.0","statement":[{"effect":"allow","action":["name/cos:GetObject","name/cos:HeadObject",)"
    R"("name/cos:PostObject","name/cos:PutObject","name/cos:AppendObject","name/cos:InitiateMultipartUpload",)"
    R"("name/cos:ListMultipartUploads","name/cos:ListParts","name/cos:UploadPart","name/cos:CompleteMultipartUpload",)"
    R"("name/cos:AbortMultipartUpload"],"resource":["qcs::cos:ap-x:uid/1250000000:b-1250000000/D-7/2024-1-5/*"]}]})";

// The config starts empty, so id and key are both missing when the id is reported; this fixes the
// order of the checks. The config is passed by pointer, and null gives an error instead of a
// crash.
TEST(TxSts, ClientErrorsInOrderAndAppId) {
    core::STSConfig c;
    EXPECT_EQ(txoss::NewSTSClient(nullptr).error().text(), "config is nil");
    EXPECT_EQ(txoss::NewSTSClient(&c).error().text(), "AccessID is nil");
    c.AccessID = "id";
    EXPECT_EQ(txoss::NewSTSClient(&c).error().text(), "AccessKey is nil");
    c.AccessKey = "key";
    // The app id is what follows the last hyphen: "my-b-99" gives 99, not b-99. A bucket without a
    // hyphen, or no bucket, gives an empty id and still a client.
    struct Case {
        const char* bucket;
        const char* appid;
    } cases[] = {{"b-1250000000", "1250000000"}, {"my-b-99", "99"}, {"plain", ""}, {"", ""}};
    for (const Case& k : cases) {
        c.Bucket = k.bucket;
        auto sts = txoss::NewSTSClient(&c);
        ASSERT_TRUE(sts.ok());
        EXPECT_EQ(sts.value().appid, k.appid) << k.bucket;
    }
}

TEST(TxSts, PolicyAndResourceAreExact) {
    const std::string resource = txoss::FederationResource("ap-x", "1250000000", "b-1250000000", {"D-7", "2024-1-5"});
    EXPECT_EQ(resource, "qcs::cos:ap-x:uid/1250000000:b-1250000000/D-7/2024-1-5/*");
    EXPECT_EQ(txoss::FederationPolicy(resource), kWantPolicy);
    // The policy is percent-encoded before it goes into the JSON, so "{}" becomes %7B%7D, while
    // the duration stays a bare number.
    EXPECT_EQ(txoss::FederationBody("{}", 3600), R"({"Name":"oss_rw","Policy":"%7B%7D","DurationSeconds":3600})");
}

// Adds nothing to the fixture but a suite name of its own; the token stays empty.
class TxStsTest : public StorageTest {};

TEST_F(TxStsTest, FederationTokenThroughTheClient) {
    // Set before the call, with values other than the client's own keys, so that a client
    // returning its configured pair would be caught.
    fake_object_storage::StsAnswer answer;
    answer.accessId = "AKIDtmp";
    answer.secret = "tmp-secret";
    answer.token = "tmp-token";
    answer.expiredTime = 1893456000;
    fake.setStsAnswer(answer);
    core::Config cfg = txConfig();
    auto cli = oss::NewOssClient(cfg);
    ASSERT_TRUE(cli.ok()) << cli.error().text();
    auto cred = cli.value()->GetOssCred(true, {"D-7", "2024-1-5"});
    ASSERT_TRUE(cred.ok()) << cred.error().text();
    EXPECT_EQ(cred.value().AccessID, "AKIDtmp");
    EXPECT_EQ(cred.value().AccessKey, "tmp-secret");
    EXPECT_EQ(cred.value().Token, "tmp-token");
    EXPECT_EQ(cred.value().ExpiredTime, 1893456000);  // Unix seconds, as given
    EXPECT_EQ(cred.value().OssType, core::OssType::Tx);
    EXPECT_EQ(cred.value().Endpoint, "cos.ap-x.tcos.test");
    EXPECT_EQ(cred.value().Bucket, kTxBucket);

    // Taken before the second GetOssCred, which is why exactly one record is expected.
    auto recs = fake.stsRecords();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_TRUE(recs[0].signatureOk);
    // The fake lists these request headers among the params, under lower-case names.
    EXPECT_EQ(recs[0].params["x-tc-action"], "GetFederationToken");
    EXPECT_EQ(recs[0].params["x-tc-version"], "2018-08-13");
    EXPECT_EQ(recs[0].params["x-tc-region"], "ap-x");
    rapidjson::Document body;
    body.Parse(recs[0].body.c_str());
    ASSERT_TRUE(body.IsObject()) << recs[0].body;
    EXPECT_STREQ(body["Name"].GetString(), "oss_rw");
    EXPECT_EQ(body["DurationSeconds"].GetInt64(), 3600);
    // Undoes the percent-encoding inside the JSON string. The comparison is between optionals, so
    // a text that cannot be decoded fails the check without being dereferenced.
    EXPECT_EQ(osssign::PercentDecode(body["Policy"].GetString()), std::optional<std::string>(kWantPolicy));

    auto plain = cli.value()->GetOssCred(false, {"D-7", "2024-1-5"});
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(plain.value().Endpoint, cfg.Endpoint);
}

TEST_F(TxStsTest, RefusedAndBrokenAnswers) {
    core::STSConfig sc;
    sc.AccessID = kId;
    sc.AccessKey = "wrong-secret";
    sc.Bucket = kTxBucket;
    sc.RegionId = "ap-x";
    sc.Duration = 900;
    // The client is created with the wrong secret and the refusal comes from the service, whose
    // own error code must appear in the message.
    auto refused = txoss::NewSTSClient(&sc).value().GetCredential({"d"});
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().text().find("AuthFailure.SignatureFailure"), std::string::npos) << refused.error().text();
    // The fake records refused requests too, so the failed signature can be seen here.
    EXPECT_FALSE(fake.stsRecords().back().signatureOk);

    sc.AccessKey = kSecret;
    // With the right secret the answer alone can fail: Token missing, ExpiredTime as a text,
    // ExpiredTime missing, Response as an array, and no JSON at all.
    const char* broken[] = {
        R"({"Response":{"Credentials":{"TmpSecretId":"a","TmpSecretKey":"b"},"ExpiredTime":5}})",
        R"({"Response":{"Credentials":{"TmpSecretId":"a","TmpSecretKey":"b","Token":"c"},"ExpiredTime":"5"}})",
        R"({"Response":{"Credentials":{"TmpSecretId":"a","TmpSecretKey":"b","Token":"c"}}})",
        R"({"Response":[]})",
        R"(not json)",
    };
    for (const char* raw : broken) {
        fake_object_storage::StsAnswer a;
        a.raw = raw;
        fake.setStsAnswer(a);
        EXPECT_FALSE(txoss::NewSTSClient(&sc).value().GetCredential({"d"}).ok()) << raw;
    }
}

// The answer's one number, ExpiredTime, as a positive 64-bit integer or a
// refusal; 0 stands for refused.
TEST(TxSts, ExpiredTimeLiterals) {
    struct Row {
        const char* literal;
        int64_t want;
    };
    // INT64_MAX is the largest value accepted. 18446744073709551615 still fits an unsigned 64-bit
    // integer but not a signed one, so it is refused. 1e9 is a whole number in value, yet its
    // exponent form is refused as well.
    const Row rows[] = {
        {"1893456000", 1893456000},
        {"9223372036854775807", INT64_MAX},
        {"0e60", 0},
        {"1e-7", 0},
        {"-0", 0},
        {"1.5", 0},
        {"1e9", 0},
        {"18446744073709551615", 0},
        {"18446744073709551616", 0},
        {"2e308", 0},
        {R"("1893456000")", 0},
    };
    for (const Row& row : rows) {
        // The literal is spliced in without quotes so that the parser sees it exactly as written;
        // the last row brings its own quotes to make it a text. The RequestId is an odd number
        // too, and must not disturb the rows that are accepted.
        const std::string answer =
            std::string(R"({"Response":{"Credentials":{"Token":"t","TmpSecretId":"i","TmpSecretKey":"k"},"ExpiredTime":)") +
            row.literal + R"(,"RequestId":0e60}})";
        auto cred = txoss::ParseFederationAnswer(answer);
        if (row.want == 0) {
            EXPECT_FALSE(cred.ok()) << row.literal;
            // A refused answer has no value to compare, so the row ends here.
            continue;
        }
        ASSERT_TRUE(cred.ok()) << row.literal << ": " << cred.error().text();
        EXPECT_EQ(cred.value().ExpiredTime, row.want) << row.literal;
    }
}

TEST(Factory, ClientsByType) {
    core::Config c;
    c.Endpoint = "https://b-1250000000.cos.ap-x.myqcloud.com";
    c.AccessID = "id";
    c.AccessKey = "key";
    c.Bucket = "bkt";
    // Type 2 has a name but no client, so the message says aws. 9 and 0 have no name and both read
    // "unknown".
    struct Case {
        int64_t type;
        const char* error;  // empty: a client of that type
    } cases[] = {{1, ""}, {3, ""}, {2, "unsupported type: aws"}, {9, "unsupported type: unknown"}, {0, "unsupported type: unknown"}};
    for (const Case& k : cases) {
        c.OssType = k.type;
        // The two providers take different forms of endpoint: a bare host for type 1, a URL for
        // type 3. The refused types get the URL too, and their expected error speaks of the type
        // alone.
        c.Endpoint = k.type == 1 ? "oss.test" : "https://b-1250000000.cos.ap-x.myqcloud.com";
        // The same timeout option goes in with each type, so both providers' clients must accept
        // it through the factory.
        auto cli = oss::NewOssClient(c, {{core::ClientOption::kTimeouts, 3, 30}});
        // Tests the first character: an empty text starts with its terminating zero and means that
        // a client is expected.
        if (*k.error) {
            ASSERT_FALSE(cli.ok()) << k.type;
            EXPECT_EQ(cli.error().text(), k.error);
        } else {
            ASSERT_TRUE(cli.ok()) << k.type << ": " << cli.error().text();
            EXPECT_EQ(cli.value()->GetConfig().OssType.Int64(), k.type);
        }
    }
    // Looks provider B up in the registry directly, apart from the factory call above.
    EXPECT_TRUE(core::GetCreateClientFunc(core::OssType::Tx));
}

}  // namespace
}  // namespace pellwin::oss::testing
