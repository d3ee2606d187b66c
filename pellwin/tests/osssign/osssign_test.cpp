// ctest-labels: tsan
#include "osssign/osssign.h"

#include <gtest/gtest.h>

namespace pellwin::osssign {
namespace {

// Signatures below were computed with `openssl dgst -sha1 -hmac <key> -binary | base64`
// over the string to sign shown beside them.

TEST(OssSign, PublishedHeaderExample) {
    // The worked example of the provider's signing documentation.
    ObjectRequest r;
    r.verb = "PUT";
    r.contentMd5 = "ODBGOERFMDMzQTczRUY3NUE3NzA5QzdFNUYzMDQxNEM=";
    r.contentType = "text/html";
    r.date = "Thu, 17 Nov 2005 18:49:58 GMT";
    r.headers = {{"X-OSS-Meta-Author", "foo@bar.com"}, {"X-OSS-Magic", "abracadabra"}, {"Host", "oss-example.oss.test"}};
    r.bucket = "oss-example";
    r.key = "nelson";
    const Signed s = SignObject(r, "OtxrzxIsfpFjA7SwPzILwy8Bw21TLhquhboDYROV");
    EXPECT_EQ(s.stringToSign,
              "PUT\nODBGOERFMDMzQTczRUY3NUE3NzA5QzdFNUYzMDQxNEM=\ntext/html\nThu, 17 Nov 2005 18:49:58 GMT\n"
              "x-oss-magic:abracadabra\nx-oss-meta-author:foo@bar.com\n/oss-example/nelson");
    EXPECT_EQ(s.signature, "26NBxoKdsyly4EDv6inkoDft/yA=");
    EXPECT_EQ(Authorization("44CF9590006BF252F707", s.signature), "OSS 44CF9590006BF252F707:26NBxoKdsyly4EDv6inkoDft/yA=");
}

TEST(OssSign, HeaderWithTokenAndSubResources) {
    ObjectRequest r;
    r.verb = "PUT";
    r.contentType = "text/plain";
    r.date = "Fri, 05 Jan 2024 10:00:00 GMT";
    r.headers = {{"x-oss-meta-b", "2"}, {"X-OSS-Meta-A", " 1 "}, {"x-oss-security-token", "tok-abc"}, {"Date", r.date}};
    r.bucket = "bkt";
    r.key = "dir/a b.txt";
    r.query = {{"uploadId", "7"}, {"prefix", "x"}};  // prefix is not signed
    const Signed s = SignObject(r, "testsecret123");
    EXPECT_EQ(s.stringToSign,
              "PUT\n\ntext/plain\nFri, 05 Jan 2024 10:00:00 GMT\nx-oss-meta-a:1\nx-oss-meta-b:2\n"
              "x-oss-security-token:tok-abc\n/bkt/dir/a b.txt?uploadId=7");
    EXPECT_EQ(s.signature, "8aqiBemQRAsLB2ZKMe9n5bjrqYs=");
}

TEST(OssSign, CanonicalResourceForms) {
    struct Case {
        std::string bucket, key;
        Pairs query;
        std::string want;
    } cases[] = {
        {"", "", {}, "/"},
        {"b", "", {{"delete", ""}}, "/b/?delete"},
        {"b", "k", {{"uploads", ""}, {"acl", ""}, {"max-keys", "5"}}, "/b/k?acl&uploads"},
        {"b", "k", {{"response-content-type", "text/a"}}, "/b/k?response-content-type=text/a"},
    };
    for (const Case& c : cases) {
        ObjectRequest r;
        r.bucket = c.bucket;
        r.key = c.key;
        r.query = c.query;
        EXPECT_EQ(CanonicalResource(r), c.want) << c.want;
    }
}

TEST(OssSign, SignedUrl) {
    const SignedUrl u = SignUrl("GET", "bkt", "a/b.txt", 1704452400, "LTAItestid", "testsecret123", " tok-abc ");
    EXPECT_EQ(u.sig.stringToSign, "GET\n\n\n1704452400\n/bkt/a/b.txt?security-token=tok-abc");
    EXPECT_EQ(u.sig.signature, "dNhAZ6nUsGQrLz9vV+nMdGUHmp8=");
    EXPECT_EQ(u.query,
              "OSSAccessKeyId=LTAItestid&Expires=1704452400&Signature=dNhAZ6nUsGQrLz9vV%2BnMdGUHmp8%3D"
              "&security-token=tok-abc");
    const SignedUrl plain = SignUrl("GET", "bkt", "a", 10, "id", "s", "");
    EXPECT_EQ(plain.query.find("security-token"), std::string::npos);
}

TEST(OssSign, AssumeRoleQuery) {
    AssumeRole a;
    a.accessId = "LTAItestid";
    a.roleArn = "acs:ram::1:role/r";
    a.policy = R"({"Version":"1"})";
    a.durationSeconds = 900;
    a.nonce = "nonce-1";
    a.timestamp = 1704448800;
    const SignedUrl u = SignAssumeRole(a, "testsecret123");
    EXPECT_EQ(u.sig.stringToSign,
              "GET&%2F&AccessKeyId%3DLTAItestid%26Action%3DAssumeRole%26DurationSeconds%3D900%26Format%3DJSON"
              "%26Policy%3D%257B%2522Version%2522%253A%25221%2522%257D%26RoleArn%3Dacs%253Aram%253A%253A1%253Arole%252Fr"
              "%26RoleSessionName%3Doss_rw%26SignatureMethod%3DHMAC-SHA1%26SignatureNonce%3Dnonce-1"
              "%26SignatureVersion%3D1.0%26Timestamp%3D2024-01-05T10%253A00%253A00Z%26Version%3D2015-04-01");
    EXPECT_EQ(u.sig.signature, "1hQ2BFRaDX427puTQ+mOwIJ9ToI=");
    EXPECT_NE(u.query.find("&Signature=1hQ2BFRaDX427puTQ%2BmOwIJ9ToI%3D"), std::string::npos);
}

TEST(OssSign, PercentEncoding) {
    EXPECT_EQ(PercentEncode("aZ09-_.~ /+=&%\xe4"), "aZ09-_.~%20%2F%2B%3D%26%25%E4");
    EXPECT_EQ(EncodePath("a b/c+d"), "a%20b/c%2Bd");
    EXPECT_EQ(PercentDecode("a%20b%2f"), std::optional<std::string>("a b/"));
    EXPECT_FALSE(PercentDecode("a%2").has_value());
    EXPECT_FALSE(PercentDecode("%zz").has_value());
}

TEST(OssSign, Dates) {
    EXPECT_EQ(HttpDate(1704448800), "Fri, 05 Jan 2024 10:00:00 GMT");
    EXPECT_EQ(ParseHttpDate("Fri, 05 Jan 2024 10:00:00 GMT"), std::optional<int64_t>(1704448800));
    EXPECT_EQ(IsoTimestamp(1704448800), "2024-01-05T10:00:00Z");
    for (const char* bad : {"", "Fri, 05 Jan 2024 10:00:00", "Fri, 05 Foo 2024 10:00:00 GMT", "Fri, 05 Jan 2024 25:00:00 GMT",
                            "Fri, 05 Jan 2024 10:00:00 GMT x"})
        EXPECT_FALSE(ParseHttpDate(bad).has_value()) << bad;
}

}  // namespace
}  // namespace pellwin::osssign
