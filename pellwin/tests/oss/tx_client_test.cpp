// Provider B's storage client against the fake service over https: every
// operation, pre-signed URLs, the refusals and faults provider A meets, and
// what the client makes of its configuration.
#include <gtest/gtest.h>

#include "httpclient/httpclient.h"
#include "oss/core/iterator.h"
#include "oss/txoss/txoss.h"
#include "storage_fixture.h"

namespace pellwin::oss::testing {
namespace {

class TxStorageTest : public StorageTest {
protected:
    // Besides returning the client, this sets the process-wide default one, which
    // EveryOperationRoundTrips reads through DefaultClient. As in the base fixture, a failure is
    // reported and gives null.
    core::OssClientPtr txClient() {
        auto c = txoss::NewOssClientAndSetGlobal(txConfig());
        EXPECT_TRUE(c.ok()) << (c.ok() ? "" : c.error().text());
        return c.ok() ? c.value() : nullptr;
    }
};

// Byte i depends on its position, so a range taken at the wrong offset shows up in a comparison:
// bytes 10 to 19 are "klmnopqrst". The pattern repeats after 26 bytes, so a shift by a multiple of
// 26 would go unnoticed. A shorter text is a prefix of a longer one.
std::string letters(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
    return s;
}

// The steps build on each other: the two objects stored first are read, copied, listed and finally
// deleted, so a step cannot be moved without checking the later ones.
TEST_F(TxStorageTest, EveryOperationRoundTrips) {
    auto c = txClient();
    ASSERT_TRUE(c);
    // txConfig sets no bucket; this one was taken from the endpoint's host.
    EXPECT_EQ(c->GetConfig().Bucket, kTxBucket);
    EXPECT_EQ(c->GetConfig().OssType, core::OssType::Tx);
    BytesReader body(reinterpret_cast<const uint8_t*>("hello world"), 11);
    // The key has a blank, which must be escaped in the request and signature and still arrive as
    // a blank in the store.
    ASSERT_TRUE(c->Put("dir/a b.txt", body).ok());
    EXPECT_EQ(fake.object(kTxBucket, "dir/a b.txt"), std::optional<std::string>("hello world"));
    EXPECT_EQ(fake.records().back().route, kTxBucket);

    WriteText(path("up.bin"), letters(100));
    ASSERT_TRUE(c->PutFile("dir/file.bin", path("up.bin")).ok());
    EXPECT_EQ(fake.object(kTxBucket, "dir/file.bin"), std::optional<std::string>(letters(100)));

    auto got = c->Get("dir/a b.txt");
    ASSERT_TRUE(got.ok()) << got.error().text();
    EXPECT_EQ(ReadAll(*got.value()), "hello world");
    ASSERT_TRUE(c->GetToFile("dir/file.bin", path("down.bin")).ok());
    EXPECT_EQ(FileText(path("down.bin")), letters(100));

    // Both ends are inclusive, so 10 to 19 is ten bytes.
    auto range = c->GetRange("dir/file.bin", 10, 19);
    ASSERT_TRUE(range.ok()) << range.error().text();
    EXPECT_EQ(ReadAll(*range.value()), letters(100).substr(10, 10));
    EXPECT_EQ(fake.records().back().headers["range"], "bytes=10-19");
    // Leaves a file of exactly ten bytes, which the append below continues at offset 10.
    ASSERT_TRUE(c->GetToFileRange("dir/file.bin", path("part.bin"), 0, 9).ok());
    EXPECT_EQ(FileText(path("part.bin")), letters(10));
    // Appending up to one past the end: the clamped answer counts.
    Status appended = c->AppendRangeToFile("dir/file.bin", path("part.bin"), 10, 100);
    ASSERT_TRUE(appended.ok()) << appended.error().text();
    // The object's last index is 99, so the answer holds bytes 10 to 99: these 90 and the ten
    // already there make 100.
    EXPECT_EQ(FileText(path("part.bin")), letters(100));

    ASSERT_TRUE(c->Copy("dir/a b.txt", "copy/c.txt").ok());
    EXPECT_EQ(fake.object(kTxBucket, "copy/c.txt"), std::optional<std::string>("hello world"));
    // The source is the host and the escaped key: the blank becomes %20 while the slash stays as a
    // separator.
    EXPECT_EQ(fake.records().back().headers["x-cos-copy-source"], std::string(kTxHost) + "/dir/a%20b.txt");

    auto exists = c->IsExist("copy/c.txt");
    ASSERT_TRUE(exists.ok());
    EXPECT_TRUE(exists.value());
    // Two keys lie under "dir/", so a limit of 1 must give one object and report that more follow.
    auto page = c->List("dir/", "", "", 1);
    ASSERT_TRUE(page.ok()) << page.error().text();
    ASSERT_EQ(page.value().Objects.size(), 1u);
    EXPECT_TRUE(page.value().IsTruncated);
    std::vector<std::string> keys;
    // A page size of 1 makes the iterator go through several pages; the exact list shows that no
    // key is lost or repeated between them.
    ASSERT_TRUE(c->ListFormIterator("dir/", "", 1).RangeObjMust([&](const core::Object& o) { keys.push_back(o.Key); }).ok());
    EXPECT_EQ(keys, (std::vector<std::string>{"dir/a b.txt", "dir/file.bin"}));
    // Keys are grouped at the first slash, so the three objects fold into two directories.
    auto dirs = c->ListDir("", "", 100);
    ASSERT_TRUE(dirs.ok());
    EXPECT_EQ(dirs.value().CommonPrefixes, (std::vector<std::string>{"copy/", "dir/"}));

    auto deleted = c->DelObjs({"dir/a b.txt", "dir/file.bin"});
    ASSERT_TRUE(deleted.ok()) << deleted.error().text();
    EXPECT_EQ(deleted.value(), (std::vector<std::string>{"dir/a b.txt", "dir/file.bin"}));
    ASSERT_TRUE(c->Del("copy/c.txt").ok());
    EXPECT_TRUE(fake.keys(kTxBucket).empty());
    // A missing object is a successful answer of false, not an error.
    exists = c->IsExist("copy/c.txt");
    ASSERT_TRUE(exists.ok());
    EXPECT_FALSE(exists.value());

    // The cast borrows the pointer, so c must outlive tx. It gives null if the client is of
    // another type.
    auto* tx = dynamic_cast<txoss::OssClient*>(c.get());
    ASSERT_NE(tx, nullptr);
    EXPECT_EQ(tx->GetCredential().SecretID, kId);
    EXPECT_EQ(tx->GetCredential().SecretKey, kSecret);
    // other is a copy; the change reaches the client through SetConfig.
    core::Config other = c->GetConfig();
    other.ClientId = "changed";
    c->SetConfig(other);
    EXPECT_EQ(c->GetConfig().ClientId, "changed");
    EXPECT_TRUE(txoss::DefaultClient());
}

TEST_F(TxStorageTest, PreSignedUrlIsServedAndChecked) {
    fake.putObject(kTxBucket, "a/b.txt", "signed body");
    auto c = txClient();
    auto url = c->SignURL("a/b.txt", 600);
    ASSERT_TRUE(url.ok());
    // rfind with position 0 can match at the very start only, so this is a prefix test that pins
    // host, path and the first two query fields.
    EXPECT_EQ(url.value().rfind(std::string("https://") + kTxHost + "/a/b.txt?q-sign-algorithm=sha1&q-ak=" + kId, 0), 0u);
    // A plain HTTP client without keys: the query alone must authorise the request. It still needs
    // the storage settings for the test CA and the host mapping.
    httpclient::Client http(core::GetStorageSettings().http);
    httpclient::Request req;
    req.url = url.value();
    auto res = http.Do(req);
    ASSERT_TRUE(res.ok()) << res.error().text();
    EXPECT_EQ(res.value().status, 200);
    EXPECT_EQ(res.value().body, "signed body");
    // Another object under the same signature is refused.
    req.url.replace(req.url.find("/a/b.txt"), 8, "/a/c.txt");
    // The other object does exist, so the 403 comes from the signature and not from a missing key.
    fake.putObject(kTxBucket, "a/c.txt", "other");
    res = http.Do(req);
    ASSERT_TRUE(res.ok());
    EXPECT_EQ(res.value().status, 403);
    // A lifetime of zero is refused instead of giving a URL that has already expired.
    EXPECT_FALSE(c->SignURL("a/b.txt", 0).ok());
}

TEST_F(TxStorageTest, RefusalsAndFaults) {
    fake.putObject(kTxBucket, "obj", letters(64));
    auto c = txClient();
    // wantInError ties each fault to its own message. For the cut body it is empty, and since an
    // empty text is found in any string, that case asks only for a failure.
    struct Case {
        const char* name;
        fake_object_storage::FaultScript fault;
        const char* wantInError;
    } cases[] = {
        {"refused", {fake_object_storage::Fault::Status, 403, "AccessDenied", "scripted refusal"}, "code AccessDenied"},
        {"whole for range", {fake_object_storage::Fault::WholeForRange}, "answered with the whole object"},
        {"wrong range", {fake_object_storage::Fault::WrongRange}, "answered with Content-Range"},
        {"cut body", {fake_object_storage::Fault::CutBody}, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Written anew in each round. The file stands for the first 8 bytes of the 64-byte object,
        // and the range 8 to 63 asks for the other 56.
        WriteText(path("cache"), letters(8));
        // Set right before the call because it applies to the next request the fake receives.
        fake.failNext(k.fault);
        Status st = c->AppendRangeToFile("obj", path("cache"), 8, 63);
        ASSERT_FALSE(st.ok());
        EXPECT_NE(st.error().text().find(k.wantInError), std::string::npos) << st.error().text();
        EXPECT_EQ(FileText(path("cache")), letters(8));  // truncated back
    }
    // No fault is scripted here: this is the fake's own answer for an unknown key, and the error
    // must carry both its code and its request id.
    auto missing = c->Get("nope");
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().text().find("NoSuchKey"), std::string::npos);
    EXPECT_NE(missing.error().text().find("request id req-"), std::string::npos) << missing.error().text();

    // A download that breaks off must leave the file that was there before, not a partial one.
    WriteText(path("whole"), "kept");
    fake.failNext({fake_object_storage::Fault::CutBody});
    EXPECT_FALSE(c->GetToFile("obj", path("whole")).ok());
    EXPECT_EQ(FileText(path("whole")), "kept");
    // The scripted answer takes the place of the operation, so the object is still stored
    // afterwards.
    fake.failNext({fake_object_storage::Fault::Status, 500, "InternalError", "boom"});
    EXPECT_FALSE(c->DelObjs({"obj"}).ok());
    EXPECT_TRUE(fake.object(kTxBucket, "obj").has_value());

    core::Config wrong = txConfig();
    wrong.AccessKey = "not-the-secret";
    // Creating the client does not check the secret; the refusal comes with the first request.
    auto bad = txoss::NewByConfig(wrong);
    ASSERT_TRUE(bad.ok());
    Status st = bad.value()->Del("obj");
    ASSERT_FALSE(st.ok());
    EXPECT_NE(st.error().text().find("SignatureDoesNotMatch"), std::string::npos) << st.error().text();
}

TEST_F(TxStorageTest, ServerCertificatesAreVerified) {
    // Starts from the current settings so that the host mappings stay and trust is the one thing
    // that changes. TearDown puts the defaults back.
    core::StorageSettings s = core::GetStorageSettings();
    s.http.caFile.clear();  // the test CA is no longer trusted
    core::SetStorageSettings(s);
    // Created after the change, so it cannot hold the earlier settings with the test CA.
    auto c = txoss::NewByConfig(txConfig());
    ASSERT_TRUE(c.ok());
    EXPECT_FALSE(c.value()->Del("k").ok());
    EXPECT_FALSE(c.value()->GetOssCred(false, {"d"}).ok());
    // The calls failed before a request reached either service, so nothing signed was delivered
    // over the unverified connection.
    EXPECT_TRUE(fake.records().empty());
    EXPECT_TRUE(fake.stsRecords().empty());
}

// The override makes the fake demand this token and puts it into txConfig at the same time.
class TxTokenTest : public TxStorageTest {
protected:
    std::string token() const override { return "session-token-1"; }
};

TEST_F(TxTokenTest, TokenIsSentAndRequired) {
    auto c = txClient();
    BytesReader body(reinterpret_cast<const uint8_t*>("x"), 1);
    ASSERT_TRUE(c->Put("k", body).ok());
    // A request carries the token as a header. A signed URL has to carry it in the query, because
    // whoever opens the URL sends no such header.
    EXPECT_EQ(fake.records().back().headers["x-cos-security-token"], "session-token-1");
    auto url = c->SignURL("k", 60);
    ASSERT_TRUE(url.ok());
    EXPECT_NE(url.value().find("&x-cos-security-token=session-token-1"), std::string::npos);
    // Same key pair but no token: the refusal shows that the fake insists on it, so the successful
    // Put above did prove something.
    core::Config none = txConfig();
    none.Token.clear();
    EXPECT_FALSE(txoss::NewByConfig(none).value()->Del("k").ok());
    EXPECT_EQ(dynamic_cast<txoss::OssClient*>(c.get())->GetCredential().SessionToken, "session-token-1");
}

TEST(TxConfig, BucketFromTheHost) {
    // The bucket is the part before ".cos.", and a configured bucket wins over it. Where the host
    // does not split in two the bucket stays empty, and the client is still created.
    struct Case {
        std::string endpoint, bucket, want;
    } cases[] = {
        {"https://b-1250000000.cos.ap-x.myqcloud.com", "", "b-1250000000"},
        {"https://b-1250000000.cos.ap-x.myqcloud.com", "given", "given"},
        {"https://example.test", "", ""},
        {"https://a.cos.b.cos.c", "", ""},  // not exactly two parts
        {"http://127.0.0.1:9", "", ""},
    };
    for (const Case& k : cases) {
        core::Config c;
        c.Endpoint = k.endpoint;
        c.Bucket = k.bucket;
        auto cli = txoss::NewByConfig(c);
        ASSERT_TRUE(cli.ok()) << k.endpoint;
        EXPECT_EQ(cli.value()->GetConfig().Bucket, k.want) << k.endpoint;
        EXPECT_EQ(cli.value()->GetConfig().OssType, core::OssType::Tx);
    }
    // One flaw each: no scheme, a scheme other than http or https, and a path after the host.
    for (const char* bad : {"b.cos.x.test", "ftp://b.cos.x", "https://b.cos.x/path"}) {
        core::Config c;
        c.Endpoint = bad;
        EXPECT_FALSE(txoss::NewByConfig(c).ok()) << bad;
    }
}

TEST(TxConfig, RealEndpoint) {
    core::Config c;
    c.OssType = core::OssType::Tx;
    // Scheme and bucket are cut off, leaving the region's host. Further down, a host of similar
    // shape stays whole under the other provider type, so the type decides and not the text alone.
    c.Endpoint = "https://b-1250000000.cos.ap-x.myqcloud.com";
    EXPECT_EQ(c.GetRealEndpoint(), "cos.ap-x.myqcloud.com");
    c.Endpoint = "https://b.example.test";
    EXPECT_EQ(c.GetRealEndpoint(), "https://b.example.test");
    c.OssType = core::OssType::Ali;
    c.Endpoint = "https://b.cos.test";
    EXPECT_EQ(c.GetRealEndpoint(), "https://b.cos.test");
}

}  // namespace
}  // namespace pellwin::oss::testing
