// Every storage operation against the fake service over https, with the
// service's refusals, ranges and file replacement.
#include <gtest/gtest.h>

#include "httpclient/httpclient.h"
#include "oss/alioss/replies.h"
#include "storage_fixture.h"

namespace pellwin::oss::testing {
namespace {

// Drives the storage client over real requests to a fake service kept by the fixture, then checks
// three sides: what the client returned, what the fake stored or recorded, and what landed on
// disk. Faults are queued with failNext just before the call meant to meet them, so the order of
// those lines matters. The hundred bytes built here run A to Z repeatedly, which lets range tests
// compare a slice by its text. Later tests cover timeouts and session tokens.
std::string hundred() {
    std::string s;
    for (int i = 0; i < 100; ++i) s += static_cast<char>('A' + i % 26);
    return s;
}

TEST_F(StorageTest, EveryOperationRoundTrips) {
    auto c = client();
    ASSERT_TRUE(c);
    BytesReader body(reinterpret_cast<const uint8_t*>("hello world"), 11);
    ASSERT_TRUE(c->Put("dir/a b.txt", body).ok());
    EXPECT_EQ(fake.object("bkt", "dir/a b.txt"), std::optional<std::string>("hello world"));

    WriteText(path("up.bin"), "from a file");
    ASSERT_TRUE(c->PutFile("dir/file.bin", path("up.bin")).ok());
    EXPECT_EQ(fake.object("bkt", "dir/file.bin"), std::optional<std::string>("from a file"));

    auto got = c->Get("dir/a b.txt");
    ASSERT_TRUE(got.ok()) << got.error().text();
    EXPECT_EQ(ReadAll(*got.value()), "hello world");

    ASSERT_TRUE(c->GetToFile("dir/file.bin", path("down.bin")).ok());
    EXPECT_EQ(FileText(path("down.bin")), "from a file");

    ASSERT_TRUE(c->Copy("dir/a b.txt", "copy/c.txt").ok());
    EXPECT_EQ(fake.object("bkt", "copy/c.txt"), std::optional<std::string>("hello world"));
    // The copy source names bucket and key in one path, with the space escaped as %20 but the
    // slashes left alone, so the key keeps its folders.
    EXPECT_EQ(fake.records().back().headers["x-oss-copy-source"], "/bkt/dir/a%20b.txt");

    auto exists = c->IsExist("copy/c.txt");
    ASSERT_TRUE(exists.ok());
    EXPECT_TRUE(exists.value());

    auto page = c->List("dir/", "", "", 100);
    ASSERT_TRUE(page.ok()) << page.error().text();
    ASSERT_EQ(page.value().Objects.size(), 2u);
    EXPECT_EQ(page.value().Objects[0].Key, "dir/a b.txt");
    EXPECT_FALSE(page.value().IsTruncated);

    auto dirs = c->ListDir("", "", 100);
    ASSERT_TRUE(dirs.ok());
    // The two keys under dir/ fold into one prefix, so each folder shows up once.
    EXPECT_EQ(dirs.value().CommonPrefixes, (std::vector<std::string>{"copy/", "dir/"}));

    auto deleted = c->DelObjs({"dir/a b.txt", "dir/file.bin"});
    ASSERT_TRUE(deleted.ok()) << deleted.error().text();
    EXPECT_EQ(deleted.value(), (std::vector<std::string>{"dir/a b.txt", "dir/file.bin"}));
    EXPECT_EQ(fake.keys("bkt"), std::vector<std::string>{"copy/c.txt"});

    ASSERT_TRUE(c->Del("copy/c.txt").ok());
    EXPECT_TRUE(fake.keys("bkt").empty());
    // A missing object is a successful answer of false, not an error; the refusal test below shows
    // the other case.
    exists = c->IsExist("copy/c.txt");
    ASSERT_TRUE(exists.ok());
    EXPECT_FALSE(exists.value());

    EXPECT_EQ(c->GetConfig().Bucket, "bkt");
    // The change is made on a copy and takes effect through SetConfig.
    core::Config other = c->GetConfig();
    other.ClientId = "changed";
    c->SetConfig(other);
    EXPECT_EQ(c->GetConfig().ClientId, "changed");
}

TEST_F(StorageTest, SignedUrlIsServedAndExpires) {
    fake.putObject("bkt", "a/b.txt", "signed body");
    auto c = client();
    auto url = c->SignURL("a/b.txt", 600);
    ASSERT_TRUE(url.ok());
    // Finding the text at position 0 makes this a starts-with check; the expiry and what follows
    // it change from run to run.
    EXPECT_EQ(url.value().rfind("https://bkt.oss.test/a/b.txt?OSSAccessKeyId=" + std::string(kId) + "&Expires=", 0), 0u);
    // A plain HTTP client with no storage keys: whatever right the request has comes from the URL
    // alone.
    httpclient::Client http(core::GetStorageSettings().http);
    httpclient::Request req;
    req.url = url.value();
    auto res = http.Do(req);
    ASSERT_TRUE(res.ok()) << res.error().text();
    EXPECT_EQ(res.value().status, 200);
    EXPECT_EQ(res.value().body, "signed body");

    // A negative lifetime puts the expiry ten seconds in the past. Signing still succeeds, and it
    // is the service that answers 403.
    auto expired = c->SignURL("a/b.txt", -10);
    ASSERT_TRUE(expired.ok());
    req.url = expired.value();
    res = http.Do(req);
    ASSERT_TRUE(res.ok());
    EXPECT_EQ(res.value().status, 403);
    EXPECT_NE(res.value().body.find("Request has expired"), std::string::npos);

    // SignURLPut is reached through the concrete type, so the cast relies on client() having built
    // an OssClient; a static cast does not check that.
    auto put = std::static_pointer_cast<alioss::OssClient>(c)->SignURLPut("up/x", 600);
    ASSERT_TRUE(put.ok());
    // The signature covers the verb, so a URL signed for PUT has to be sent as PUT.
    req.method = "PUT";
    req.url = put.value();
    req.body = "put by url";
    res = http.Do(req);
    ASSERT_TRUE(res.ok());
    EXPECT_EQ(res.value().status, 200);
    EXPECT_EQ(fake.object("bkt", "up/x"), std::optional<std::string>("put by url"));
}

TEST_F(StorageTest, RefusalKeepsStatusCodeAndMessage) {
    auto c = client();
    fake.failNext({fake_object_storage::Fault::Status, 403, "AccessDenied", "You have no right to access this object."});
    auto got = c->Get("x");
    ASSERT_FALSE(got.ok());
    const std::string& e = got.error().text();
    EXPECT_NE(e.find("status 403"), std::string::npos) << e;
    EXPECT_NE(e.find("AccessDenied"), std::string::npos) << e;
    EXPECT_NE(e.find("You have no right to access this object."), std::string::npos) << e;
    EXPECT_NE(e.find("req-"), std::string::npos) << e;

    // Only a clear "not there" may become false. If a 500 did too, a caller would take an outage
    // for a missing object.
    fake.failNext({fake_object_storage::Fault::Status, 500, "InternalError", "boom"});
    auto exists = c->IsExist("x");
    ASSERT_FALSE(exists.ok());
    EXPECT_NE(exists.error().text().find("status 500"), std::string::npos);

    auto missing = c->Get("no/such");
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().text().find("NoSuchKey"), std::string::npos);
}

TEST_F(StorageTest, WrongSecretIsRefusedBySignature) {
    core::Config cfg = config();
    cfg.AccessKey = "not-the-secret";
    // Building the client does not contact the service, so a wrong secret shows up only at the
    // first call.
    auto c = alioss::NewOssClient(cfg);
    ASSERT_TRUE(c.ok());
    auto exists = c.value()->IsExist("x");
    ASSERT_FALSE(exists.ok());
    auto list = c.value()->List("", "", "", 10);
    ASSERT_FALSE(list.ok());
    EXPECT_NE(list.error().text().find("SignatureDoesNotMatch"), std::string::npos);
}

TEST_F(StorageTest, WrongContentMd5IsRefused) {
    auto svc = alioss::Service::New("oss.test", kId, kSecret, {});
    // This goes one layer below the client because the request needs a digest set by hand, one
    // that does not belong to its body.
    ASSERT_TRUE(svc.ok());
    alioss::ObjectCall call;
    call.verb = "POST";
    call.bucket = "bkt";
    call.query = {{"delete", ""}};
    call.body = alioss::DeleteRequestXml({"k"});
    call.contentType = "application/xml";
    call.contentMd5 = "AAAAAAAAAAAAAAAAAAAAAA==";
    auto res = svc.value()->Send(call);
    // Send reports ok whenever an HTTP answer arrives, even a 400; callers must look at the status
    // themselves.
    ASSERT_TRUE(res.ok());
    EXPECT_EQ(res.value().status, 400);
    EXPECT_NE(res.value().body.find("InvalidDigest"), std::string::npos);
}

TEST_F(StorageTest, BadBucketNameSendsNothing) {
    // The lengths 2 and 64 sit just outside the accepted 3 to 63, which the good names below touch
    // from inside.
    for (const std::string& bad :
         std::vector<std::string>{"ab", "Upper", "-lead", "trail-", "under_score", "a.b", std::string(64, 'a')}) {
        // The name is not checked here, so each operation has to refuse it on its own.
        auto c = alioss::NewOssClient(config(bad));
        ASSERT_TRUE(c.ok()) << bad;
        BytesReader body(reinterpret_cast<const uint8_t*>("x"), 1);
        EXPECT_FALSE(c.value()->Put("k", body).ok()) << bad;
        EXPECT_FALSE(c.value()->Get("k").ok());
        EXPECT_FALSE(c.value()->IsExist("k").ok());
        EXPECT_FALSE(c.value()->List("", "", "", 10).ok());
        EXPECT_FALSE(c.value()->SignURL("k", 10).ok());
        EXPECT_FALSE(c.value()->GetToFile("k", path("f")).ok());
    }
    for (const std::string& good : std::vector<std::string>{"abc", "a-1", std::string(63, 'z')})
        EXPECT_TRUE(alioss::IsValidBucketName(good)) << good;
    // Checked once after the loops: none of the refused calls may have reached the service.
    EXPECT_TRUE(fake.records().empty());
}

TEST_F(StorageTest, RangesAskInclusiveBytesAndCheckTheAnswer) {
    fake.putObject("bkt", "r", hundred());
    auto c = client();
    // Both ends are included, so 0 to 9 is ten bytes.
    auto r = c->GetRange("r", 0, 9);
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(ReadAll(*r.value()), hundred().substr(0, 10));
    EXPECT_EQ(fake.records().back().headers["range"], "bytes=0-9");

    // Past the end: the service clamps, and that counts.
    r = c->GetRange("r", 90, 199);
    // Of 90 to 199 only 90 to 99 exist, and the shorter answer is accepted because it starts where
    // asked and runs to the object's end.
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(ReadAll(*r.value()), hundred().substr(90));

    // The last byte is at 99, so a range starting at 100 has nothing to return and cannot be
    // clamped.
    EXPECT_FALSE(c->GetRange("r", 100, 120).ok());  // 416
    EXPECT_FALSE(c->GetRange("r", 5, 2).ok());
    // A whole object in reply to a range must be an error. Passed on, a caller would get 100 bytes
    // where it asked for ten, and for a later start they would be the wrong ones.
    fake.failNext({fake_object_storage::Fault::WholeForRange});
    auto whole = c->GetRange("r", 0, 9);
    ASSERT_FALSE(whole.ok());
    EXPECT_NE(whole.error().text().find("whole object"), std::string::npos);
    fake.failNext({fake_object_storage::Fault::WrongRange});
    EXPECT_FALSE(c->GetRange("r", 0, 9).ok());
}

TEST_F(StorageTest, GetToFileRangeReplacesAndFailuresKeepTheOldFile) {
    fake.putObject("bkt", "r", hundred());
    auto c = client();
    // The old text is longer than the ten bytes that replace it, so writing over it without
    // shortening the file would leave a visible tail.
    WriteText(path("part"), "old content that is longer than ten bytes");
    ASSERT_TRUE(c->GetToFileRange("r", path("part"), 10, 19).ok());
    EXPECT_EQ(FileText(path("part")), hundred().substr(10, 10));

    WriteText(path("whole"), "keep me");
    // The body breaks off after the download has begun. The old file survives only if the target
    // is left alone until the whole body has arrived.
    fake.failNext({fake_object_storage::Fault::CutBody});
    EXPECT_FALSE(c->GetToFile("r", path("whole")).ok());
    EXPECT_EQ(FileText(path("whole")), "keep me");
    fake.failNext({fake_object_storage::Fault::Status, 403, "AccessDenied", "no"});
    EXPECT_FALSE(c->GetToFile("r", path("whole")).ok());
    EXPECT_EQ(FileText(path("whole")), "keep me");
    fake.failNext({fake_object_storage::Fault::WholeForRange});
    EXPECT_FALSE(c->GetToFileRange("r", path("whole"), 0, 9).ok());
    EXPECT_EQ(FileText(path("whole")), "keep me");
    // No temporary files are left behind.
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++files;
    // Just "part" and "whole" remain; a leftover from any of the three failed downloads would
    // raise the count.
    EXPECT_EQ(files, 2u);
}

TEST_F(StorageTest, AppendRangeToFileAppendsOnlyAtTheEnd) {
    fake.putObject("bkt", "r", hundred());
    auto c = client();
    const std::string f = path("cache");
    // The file does not exist yet, which counts as size 0, so the first append has to start at
    // byte 0. It leaves 40 bytes, making 40 the only start accepted next.
    ASSERT_TRUE(c->AppendRangeToFile("r", f, 0, 39).ok());
    EXPECT_EQ(FileText(f), hundred().substr(0, 40));
    // Not at the current size: refused before asking.
    const size_t asked = fake.records().size();
    EXPECT_FALSE(c->AppendRangeToFile("r", f, 50, 59).ok());
    EXPECT_EQ(fake.records().size(), asked);
    // A cut body is truncated back.
    fake.failNext({fake_object_storage::Fault::CutBody});
    EXPECT_FALSE(c->AppendRangeToFile("r", f, 40, 79).ok());
    EXPECT_EQ(FileText(f), hundred().substr(0, 40));
    fake.failNext({fake_object_storage::Fault::WrongRange});
    // Bytes from another range would be appended at the wrong place and spoil the file unnoticed,
    // so the file must stay at 40 bytes.
    EXPECT_FALSE(c->AppendRangeToFile("r", f, 40, 79).ok());
    EXPECT_EQ(FileText(f), hundred().substr(0, 40));
    // Up to a clamped end.
    ASSERT_TRUE(c->AppendRangeToFile("r", f, 40, 1000).ok());
    EXPECT_EQ(FileText(f), hundred());
}

TEST_F(StorageTest, StallsFailAtTheirTimeouts) {
    fake.putObject("bkt", "r", hundred());
    // One second for connecting and one for reading keeps the test short; the second value also
    // limits the wait for headers.
    auto c = client({core::ClientOption{core::ClientOption::kTimeouts, 1, 1}});
    fake.failNext({fake_object_storage::Fault::StallBeforeHeaders});
    auto got = c->Get("r");
    ASSERT_FALSE(got.ok());
    EXPECT_NE(got.error().text().find("reading response header: timed out"), std::string::npos) << got.error().text();
    fake.failNext({fake_object_storage::Fault::StallMidBody});
    got = c->Get("r");
    // The headers came through this time, yet Get itself fails: it reads the body before
    // returning, so the caller never holds a half-read one.
    ASSERT_FALSE(got.ok());
    EXPECT_NE(got.error().text().find("reading response body: timed out"), std::string::npos) << got.error().text();
}

TEST(StorageOptions, TimeoutRecords) {
    // The first number is the connect limit, the second the read-write and header limit, and the
    // whole request gets ten times the second: 7 gives 70.
    auto o = alioss::OptionsOf({{core::ClientOption::kTimeouts, 3, 7}});
    EXPECT_EQ(o.timeouts.connect, std::chrono::seconds(3));
    EXPECT_EQ(o.timeouts.readWrite, std::chrono::seconds(7));
    EXPECT_EQ(o.timeouts.header, std::chrono::seconds(7));
    EXPECT_EQ(o.timeouts.whole, std::chrono::seconds(70));
    const httpclient::Timeouts defaults;
    // A zero in either place, or a record of another kind, drops the whole record: the valid 3 or
    // 7 beside it is not used either.
    for (auto records : {std::vector<core::ClientOption>{{core::ClientOption::kTimeouts, 0, 7}},
                         std::vector<core::ClientOption>{{core::ClientOption::kTimeouts, 3, 0}},
                         std::vector<core::ClientOption>{{2, 3, 7}}}) {
        auto d = alioss::OptionsOf(records);
        EXPECT_EQ(d.timeouts.connect, defaults.connect);
        EXPECT_EQ(d.timeouts.readWrite, defaults.readWrite);
    }
}

// Gives the fixture a session token, so the fake compares the one sent with it.
class TokenStorageTest : public StorageTest {
protected:
    std::string token() const override { return "session-token-1"; }
};

TEST_F(TokenStorageTest, TokenIsSentTrimmedAndChecked) {
    core::Config cfg = config();
    // The spaces must be gone before the token is sent and signed; the header check below expects
    // the bare text.
    cfg.Token = "  session-token-1 ";
    auto c = alioss::NewOssClient(cfg);
    ASSERT_TRUE(c.ok());
    BytesReader body(reinterpret_cast<const uint8_t*>("t"), 1);
    ASSERT_TRUE(c.value()->Put("t", body).ok());
    EXPECT_EQ(fake.records().back().headers["x-oss-security-token"], "session-token-1");
    auto url = c.value()->SignURL("t", 60);
    ASSERT_TRUE(url.ok());
    // A signed URL has no headers to carry the token, so it travels in the query.
    EXPECT_NE(url.value().find("&security-token=session-token-1"), std::string::npos);

    cfg.Token = "other-token";
    auto wrong = alioss::NewOssClient(cfg);
    auto exists = wrong.value()->IsExist("t");
    EXPECT_FALSE(exists.ok());
}

}  // namespace
}  // namespace pellwin::oss::testing
