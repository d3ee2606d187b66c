// ctest-labels: tsan
// Provider B's object signature and the TC3 signature of its API. The hex
// values were computed with `openssl dgst -sha1 [-hmac <key>]` and
// `openssl dgst -sha256 -mac HMAC -macopt key:|hexkey:` over the strings
// written out beside them.
#include <gtest/gtest.h>

#include "osssign/cos.h"
#include "osssign/tc3.h"

namespace pellwin::osssign {
namespace {

TEST(CosSign, PublishedSignKey) {
    // The provider's worked example gives its whole key and key time.
    const auto s = cos::Sign(cos::Request{"PUT", "/exampleobject", {}, {{"Host", "h"}}},
                             "AKIDQjz3ltompVjBni5LitkWHFlFpwkn9U5q", "BQYIM75p8x0iWVFSIgqEKwFprpRSVHlz",
                             "1557989151;1557996351");
    EXPECT_EQ(s.signKey, "eb2519b498b02ac213cb1f3d1a3d27a3b3c9bc5f");
}

TEST(CosSign, AuthorizationOfAFixedRequest) {
    cos::Request r;
    r.method = "GET";
    r.path = "/D-7/2024-1-5/a b.qorv";
    r.params = {{"versionId", "v 1"}, {"Prefix", "x/y"}};
    r.headers = {{"Host", "b-1250000000.cos.ap-x.myqcloud.com"}, {"Range", "bytes=0-99"}, {"x-cos-security-token", "tok/1"}};
    const auto s = cos::Sign(r, "AKIDtestid", "testsecretkey123", cos::KeyTime(1704448800, 1704452400));
    EXPECT_EQ(s.keyTime, "1704448800;1704452400");
    EXPECT_EQ(s.signKey, "f71789f5924af5ea99b66f6ed6be77e9e8788fcd");
    EXPECT_EQ(s.httpString,
              "get\n/D-7/2024-1-5/a b.qorv\nprefix=x%2Fy&versionid=v%201\n"
              "host=b-1250000000.cos.ap-x.myqcloud.com&range=bytes%3D0-99&x-cos-security-token=tok%2F1\n");
    EXPECT_EQ(s.stringToSign, "sha1\n1704448800;1704452400\n2e650fa4e8dc13333d3dcc79c85f3e39afc0bd4c\n");
    EXPECT_EQ(s.signature, "a3622f7cb850aa609568d75fe2fe7fbbfa72c7b2");
    EXPECT_EQ(s.authorization,
              "q-sign-algorithm=sha1&q-ak=AKIDtestid&q-sign-time=1704448800;1704452400&q-key-time=1704448800;1704452400"
              "&q-header-list=host;range;x-cos-security-token&q-url-param-list=prefix;versionid"
              "&q-signature=a3622f7cb850aa609568d75fe2fe7fbbfa72c7b2");

    const auto f = cos::ParseAuthorization(s.authorization);
    EXPECT_EQ(f.algorithm, "sha1");
    EXPECT_EQ(f.ak, "AKIDtestid");
    EXPECT_EQ(f.keyTime, s.keyTime);
    EXPECT_EQ(f.signTime, s.keyTime);
    EXPECT_EQ(f.headerList, "host;range;x-cos-security-token");
    EXPECT_EQ(f.paramList, "prefix;versionid");
    EXPECT_EQ(f.signature, s.signature);
}

TEST(CosSign, PreSignedUrl) {
    const auto u = cos::SignUrl("GET", "b-1250000000.cos.ap-x.myqcloud.com", "/a/b.txt", "AKIDtestid", "testsecretkey123",
                                "tok/1", "1704448800;1704449400");
    EXPECT_EQ(u.sig.signKey, "035fa6ba3e6b6720b08734cb56c88b0c9e817176");
    EXPECT_EQ(u.sig.httpString, "get\n/a/b.txt\n\nhost=b-1250000000.cos.ap-x.myqcloud.com\n");
    EXPECT_EQ(u.sig.stringToSign, "sha1\n1704448800;1704449400\n683898bcee6887aa8cca243b1ada0c1834473690\n");
    EXPECT_EQ(u.sig.signature, "b819fb131117a354d1f95cd239f42ffeebfdc93f");
    EXPECT_EQ(u.query,
              "q-sign-algorithm=sha1&q-ak=AKIDtestid&q-sign-time=1704448800%3B1704449400"
              "&q-key-time=1704448800%3B1704449400&q-header-list=host&q-url-param-list="
              "&q-signature=b819fb131117a354d1f95cd239f42ffeebfdc93f&x-cos-security-token=tok%2F1");
    EXPECT_EQ(cos::SignUrl("GET", "h", "/k", "id", "key", "", "1;2").query.find("security-token"), std::string::npos);
}

TEST(CosSign, SortedPairsEncodeAndLowerNames) {
    std::string list;
    EXPECT_EQ(cos::SortedPairs({{"B", "2"}, {"a b", "x=y"}, {"c", ""}}, &list), "a%20b=x%3Dy&b=2&c=");
    EXPECT_EQ(list, "a%20b;b;c");
    EXPECT_EQ(cos::SortedPairs({}, &list), "");
    EXPECT_EQ(list, "");
}

TEST(CosSign, AuthorizationFieldsMissing) {
    const auto f = cos::ParseAuthorization("q-ak=x&junk&q-signature=");
    EXPECT_EQ(f.ak, "x");
    EXPECT_EQ(f.signature, "");
    EXPECT_EQ(f.algorithm, "");
    EXPECT_EQ(cos::ParseAuthorization("").ak, "");
}

TEST(Tc3Sign, FixedBodyAndTimestamp) {
    tc3::Request r;
    r.host = "sts.tencentcloudapi.com";
    r.body = R"({"Name":"oss_rw"})";
    r.service = "sts";
    r.timestamp = 1704448800;
    const auto s = tc3::Sign(r, "AKIDtestid", "testsecretkey123");
    EXPECT_EQ(s.canonicalRequest,
              "POST\n/\n\ncontent-type:application/json; charset=utf-8\nhost:sts.tencentcloudapi.com\n\n"
              "content-type;host\ne5fe3f1ae1c381de26521c95049c3deeb33b40e4848abbf0eed70883e07d0fec");
    EXPECT_EQ(s.date, "2024-01-05");
    EXPECT_EQ(s.scope, "2024-01-05/sts/tc3_request");
    EXPECT_EQ(s.stringToSign,
              "TC3-HMAC-SHA256\n1704448800\n2024-01-05/sts/tc3_request\n"
              "0ad9635f32543870e2eb6e45259c3df44b2e627a36ad3b89cb3c0292f50b68ad");
    EXPECT_EQ(s.signature, "14ec2c123ca3e0efc83e472fe1032a1a1b160cf37012460376d63941275338b0");
    EXPECT_EQ(s.authorization,
              "TC3-HMAC-SHA256 Credential=AKIDtestid/2024-01-05/sts/tc3_request, SignedHeaders=content-type;host, "
              "Signature=14ec2c123ca3e0efc83e472fe1032a1a1b160cf37012460376d63941275338b0");
}

TEST(Tc3Sign, DateIsUtc) {
    tc3::Request r;
    r.host = "h";
    r.service = "sts";
    r.timestamp = 1704499199;  // 2024-01-05 23:59:59 UTC
    EXPECT_EQ(tc3::Sign(r, "i", "k").date, "2024-01-05");
    r.timestamp += 1;
    EXPECT_EQ(tc3::Sign(r, "i", "k").date, "2024-01-06");
}

}  // namespace
}  // namespace pellwin::osssign
