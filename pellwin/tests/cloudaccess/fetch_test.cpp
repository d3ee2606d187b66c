// ctest-labels: tsan
// Alert media from the fake storage service of both providers over https:
// thumbnails from the head of the stored container, the whole file fetched
// from where the cache ends, the keys of encrypted files, the clients a
// configuration makes, and what reaches the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "cloudaccess/cloudaccess.h"
#include "fake_object_storage/object_storage.h"
#include "logs/qelog.h"
#include "logs/sink.h"
#include "micro/common/clouds/media/qorvcloud/qorvfile.h"
#include "oss/core/settings.h"
#include "support/tls_storage.h"

namespace pellwin::cloudaccess {
namespace {

// The fake service is set up with these same credentials and both providers' configurations carry
// them. The log test searches for them word for word, so each must stay a string that would not
// turn up in a log line by chance.
constexpr const char* kId = "AKIDcloudaccess01";
constexpr const char* kSecret = "cloud-access-secret";
constexpr const char* kToken = "cloud-access-token";
constexpr const char* kKey = "D-7/2024-1-5/1704448800.qorv";
constexpr const char* kAliUrl = "https://bkt.oss-cn-x.aliyuncs.com/D-7/2024-1-5/1704448800.qorv";
constexpr const char* kTxUrl = "https://b-1250000000.cos.ap-x.myqcloud.com/D-7/2024-1-5/1704448800.qorv";
constexpr const char* kTxBucket = "b-1250000000";
// The two keys differ, one for each provider's configuration, so a thumbnail decrypted with the
// wrong provider's key cannot match.
const std::string kDecKeyA(32, 'A');
const std::string kDecKeyB = "0123456789abcdef0123456789ABCDEF";

// Byte i is seed + 7 * i modulo 256, so seed 3 gives 3, 10, 17 and so on. Neighbouring bytes
// differ, so a slice that starts one byte off compares unequal, and different seeds give different
// content.
Bytes pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 7);
    return b;
}

std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Binary mode keeps the bytes as stored. A file that cannot be opened gives an empty string, so
// the comparison with the expected text fails rather than the read.
std::string fileText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// A version-3 container from the writer: the thumbnail, with face axes when
// asked, encrypted with `key` when given, and two frames.
Bytes container(const Bytes& jpg, bool face, const std::string& key = "") {
    qorvcloud::QorvFile w;
    qorvcloud::Header h;
    h.Var = 3;
    h.StartTimems = 1704448800000;
    h.Image = 1;
    h.ImageCount = 1;
    if (face) {
        // The four axis values lengthen the head from 18 to 26 bytes, which moves the thumbnail
        // and the range that has to be asked for.
        h.ImageFace = 1;
        h.ImageFaceAxis = {1, 2, 3, 4};
    }
    if (!key.empty()) {
        h.EncType = 3;
        EXPECT_TRUE(w.SetAesKey(Bytes(key.begin(), key.end())).ok());
    }
    EXPECT_TRUE(w.SetAVFormat(h).ok());
    EXPECT_TRUE(w.AppendJPG(jpg).ok());
    // The frames, 300 and 301 bytes at 0 and 40 ms, put data behind the thumbnail, so that
    // fetching the whole file has something left to load after the head.
    for (uint32_t i = 0; i < 2; ++i) {
        qorvcloud::AVHeader fh;
        fh.AV = 1;
        fh.Timems = i * 40;
        EXPECT_TRUE(w.AppendAVFrame(pattern(300 + i, uint8_t(i)), fh).ok());
    }
    auto packed = w.Pack();
    EXPECT_TRUE(packed.ok());
    // A failed Pack has already been recorded by the expectation above. The empty result only
    // avoids reading a value that is not there.
    return packed.ok() ? packed.value() : Bytes();
}

// A version-1 head made by hand: 18 bytes, then the thumbnail, then some
// bytes the head does not describe.
Bytes versionOne(const Bytes& jpg) {
    Bytes b = {1, 0, 0, 1, 0x8C, 0xD5, 0x2E, 0x50, 0x00, 2, 1, 1, 16, 1, 0x01};
    // The thumbnail length goes in as three bytes, highest first: 100 becomes 00 00 64. With the
    // 15 bytes above this makes the 18-byte head.
    b.push_back(uint8_t(jpg.size() >> 16));
    b.push_back(uint8_t(jpg.size() >> 8));
    b.push_back(uint8_t(jpg.size()));
    b.insert(b.end(), jpg.begin(), jpg.end());
    // The tail brings an object with a 100-byte thumbnail to 18 + 100 + 50 = 168 bytes.
    const Bytes tail = pattern(50, 9);
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

// Builds an alert that can be served; tests then spoil one property at a time. clouds_size is the
// size of the whole object and sets the end of the range for the full download. imgLength counts
// the thumbnail alone, without the head before it, and face tells the code under test to expect
// the longer head. The last pint is the alert time in seconds, which also names the object and the
// cached files.
AlertInfo alertFor(const char* url, const Bytes& object, uint32_t imgLength, bool face) {
    AlertInfo a;
    a.set_cs_state(1);
    a.set_cid(3);
    a.set_timestamp(1704448800123);
    for (int64_t v : {7, 0, 0, 1, 1704448800}) a.add_pint(v);
    a.add_pstr(url);
    a.set_clouds_size(int32_t(object.size()));
    a.set_img_length(int32_t(imgLength));
    a.set_img_face(face ? 1 : 0);
    return a;
}

class FetchTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake_object_storage::Options o;
        o.accessId = kId;
        o.secret = kSecret;
        o.token = kToken;
        // The wildcard names cover bkt.oss.test and b-1250000000.cos.ap-x.tcos.test, the hosts
        // that the two configurations below lead to.
        ASSERT_TRUE(testsupport::StartTlsStorage(fake, o, {"*.oss.test", "*.cos.ap-x.tcos.test"}));
        // mkdtemp writes the final name into its argument, so this has to be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/pellwin-cafetch-XXXXXX";
        dir = ::mkdtemp(tmpl);
    }
    void TearDown() override {
        fake.stop();
        // The storage settings are global to the process. Putting the defaults back keeps one
        // test's settings from reaching the next.
        oss::core::SetStorageSettings(oss::core::StorageSettings());
        std::error_code ec;
        // The error_code overload does not throw on a file system error, so a failed cleanup does
        // not fail the test.
        std::filesystem::remove_all(dir, ec);
    }

    // Provider 1 takes a bare host and a separate bucket name, whereas provider 3 below takes a
    // full URL whose host already starts with the bucket.
    static OssConfig aliConfig(const std::string& decKey = kDecKeyA) {
        OssConfig c;
        c.ProviderType = 1;
        c.Endpoint = "oss.test";
        c.AccessKeyid = kId;
        c.AccessKeysecret = kSecret;
        c.SecurityToken = kToken;
        c.Bucket = "bkt";
        c.DecKey = decKey;
        return c;
    }
    static OssConfig txConfig(const std::string& decKey = kDecKeyB) {
        OssConfig c;
        c.ProviderType = 3;
        c.Endpoint = "https://b-1250000000.cos.ap-x.tcos.test";
        c.AccessKeyid = kId;
        c.AccessKeysecret = kSecret;
        c.SecurityToken = kToken;
        c.DecKey = decKey;
        return c;
    }

    // With clients, the same device is configured twice, once for each provider, and both clients
    // stay usable side by side. Without them the object has neither a device nor a client until
    // the test calls OssConfig itself. All objects made here share dir, so a later one sees the
    // files an earlier one cached.
    std::unique_ptr<CloudAccess> access(bool withClients = true) {
        auto ca = std::make_unique<CloudAccess>(CloudSettings{dir, 5, 40});
        if (withClients) {
            EXPECT_TRUE(ca->OssConfig("D-7", aliConfig()).ok());
            EXPECT_TRUE(ca->OssConfig("D-7", txConfig()).ok());
        }
        return ca;
    }

    // The alert time is the local 2024-1-5 in every zone from UTC-10 to UTC+13.
    std::string media() const { return dir + "/D-D-7/" + CloudAccess::GetYMD(1704448800) + "/1704448800.qorv"; }
    // The thumbnail lies beside the container under the same base name. The folder is "D-"
    // followed by the device id, hence D-D-7.
    std::string jpg() const { return dir + "/D-D-7/" + CloudAccess::GetYMD(1704448800) + "/1704448800.jpg"; }

    fake_object_storage::FakeObjectStorage fake;
    std::string dir;
};

// Follows one alert through both calls: the thumbnail request stores the head of the object in the
// media file, and the full request appends the rest to it. The request count after each step shows
// what came from the cache.
TEST_F(FetchTest, ThumbnailThenTheRestForEachHeadForm) {
    const Bytes thumb = pattern(100, 3);
    struct Case {
        const char* name;
        const char* url;
        Bytes object;
        bool face;
        int64_t head;  // bytes before the thumbnail
    } cases[] = {
        {"B, version 3", kTxUrl, container(thumb, false), false, 18},
        {"B, version 3 with faces", kTxUrl, container(thumb, true), true, 26},
        {"A, version 1 by hand", kAliUrl, versionOne(thumb), false, 18},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // All cases use the same object key and so the same cache paths. Without this the second
        // case would find the first one's files.
        std::filesystem::remove_all(dir + "/D-D-7");
        const bool tx = std::string(k.url) == kTxUrl;
        fake.putObject(tx ? kTxBucket : "bkt", kKey, text(k.object));
        auto ca = access();
        const AlertInfo alert = alertFor(k.url, k.object, uint32_t(thumb.size()), k.face);
        // The fake keeps its records across the cases, so requests are counted from here and not
        // from zero.
        const size_t before = fake.records().size();

        FileResult got = ca->OssAlertFileGetImage(alert);
        ASSERT_TRUE(got.Err.ok()) << got.Err.error().text();
        EXPECT_EQ(got.Path, jpg());
        EXPECT_EQ(fileText(jpg()), text(thumb));
        auto recs = fake.records();
        ASSERT_EQ(recs.size(), before + 1);
        // Range ends are inclusive, so an 18-byte head and a 100-byte thumbnail give bytes=0-118,
        // which is 119 bytes and one more than the two need. With faces it is bytes=0-126.
        EXPECT_EQ(recs.back().headers["range"], "bytes=0-" + std::to_string(100 + k.head));
        EXPECT_EQ(recs.back().route, tx ? kTxBucket : "bkt");
        // The cached part is as long as the range asked for, 119 or 127 bytes. The next download
        // starts at this length.
        EXPECT_EQ(std::filesystem::file_size(media()), uint64_t(100 + k.head + 1));

        // Served from the cache: no request, and no client is needed.
        auto bare = access(false);
        EXPECT_FALSE(bare->OssConfig("D-7", OssConfig()).ok());  // sets the device only
        got = bare->OssAlertFileGetImage(alert);
        ASSERT_TRUE(got.Err.ok()) << got.Err.error().text();
        EXPECT_EQ(got.Path, jpg());
        EXPECT_EQ(fake.records().size(), before + 1);

        // The whole file: only what follows the cached head.
        got = ca->OssAlertFileGet(alert);
        ASSERT_TRUE(got.Err.ok()) << got.Err.error().text();
        EXPECT_EQ(got.Path, media());
        recs = fake.records();
        ASSERT_EQ(recs.size(), before + 2);
        // For the hand-made object of 168 bytes this is bytes=119-168. The last byte is number
        // 167, so the end lies one past it; HTTP has a server cut such a range at the end of the
        // object.
        EXPECT_EQ(recs.back().headers["range"],
                  "bytes=" + std::to_string(100 + k.head + 1) + "-" + std::to_string(k.object.size()));
        // Comparing the whole content also checks the join: a byte lost or doubled where the
        // second part meets the cached head would show.
        EXPECT_EQ(fileText(media()), text(k.object));
        got = ca->OssAlertFileGet(alert);
        ASSERT_TRUE(got.Err.ok());
        EXPECT_EQ(fake.records().size(), before + 2);  // the cache is whole
    }
}

// A download that breaks off must not leave its partial bytes in the cache, because the next
// request takes the length of the file as the place to go on from. This is checked with an empty
// cache and with one that holds the head.
TEST_F(FetchTest, CutBodiesLeaveTheCacheAsItWas) {
    const Bytes object = container(pattern(100, 5), false);
    fake.putObject(kTxBucket, kKey, text(object));
    auto ca = access();
    const AlertInfo alert = alertFor(kTxUrl, object, 100, false);
    // The fake spoils just the next response, so the same call succeeds when it is repeated below.
    fake.failNext({fake_object_storage::Fault::CutBody});
    FileResult got = ca->OssAlertFileGetImage(alert);
    ASSERT_FALSE(got.Err.ok());
    EXPECT_EQ(got.Path, jpg());
    // rfind with position 0 tests for a prefix, which leaves the transport's own wording after it
    // open. The numbers 0 and 118 are the first and last byte of the range.
    EXPECT_EQ(got.Err.error().text().rfind("cli.GetToFileRange(" + std::string(kKey) + ", " + media() + ", 0, 118), ", 0), 0u)
        << got.Err.error().text();
    EXPECT_FALSE(std::filesystem::exists(media()));
    EXPECT_FALSE(std::filesystem::exists(jpg()));

    ASSERT_TRUE(ca->OssAlertFileGetImage(alert).Err.ok());
    fake.failNext({fake_object_storage::Fault::CutBody});
    got = ca->OssAlertFileGet(alert);
    ASSERT_FALSE(got.Err.ok());
    EXPECT_EQ(got.Path, media());
    // Still the 119 bytes of the thumbnail request: nothing of the broken second part was kept.
    EXPECT_EQ(std::filesystem::file_size(media()), 119u);
    ASSERT_TRUE(ca->OssAlertFileGet(alert).Err.ok());
    // The retry went on from byte 119, and the content is complete.
    EXPECT_EQ(fileText(media()), text(object));
}

// Both clients are configured with different keys and the object is encrypted with the key of
// provider 3, so the right JPEG appears only if the key comes from the provider that serves the
// alert.
TEST_F(FetchTest, TheServingProvidersKeyDecrypts) {
    const Bytes thumb = pattern(100, 11);
    const Bytes encrypted = container(thumb, false, kDecKeyB);
    fake.putObject(kTxBucket, kKey, text(encrypted));
    auto ca = access();
    FileResult got = ca->OssAlertFileGetImage(alertFor(kTxUrl, encrypted, 100, false));
    ASSERT_TRUE(got.Err.ok()) << got.Err.error().text();
    EXPECT_EQ(fileText(jpg()), text(thumb));

    // Stored on provider A, whose configuration has no key: an error, no JPEG.
    std::filesystem::remove_all(dir + "/D-D-7");
    fake.putObject("bkt", kKey, text(encrypted));
    auto noKey = std::make_unique<CloudAccess>(CloudSettings{dir, 0, 0});
    ASSERT_TRUE(noKey->OssConfig("D-7", aliConfig("")).ok());
    // The matching key is present in this client, yet it must not be borrowed for an object that
    // provider 1 serves.
    ASSERT_TRUE(noKey->OssConfig("D-7", txConfig()).ok());
    got = noKey->OssAlertFileGetImage(alertFor(kAliUrl, encrypted, 100, false));
    ASSERT_FALSE(got.Err.ok());
    EXPECT_EQ(got.Path, jpg());
    EXPECT_NE(got.Err.error().text().find("encrypted"), std::string::npos) << got.Err.error().text();
    // The message may say that the file is encrypted but must not quote the key.
    EXPECT_EQ(got.Err.error().text().find(kDecKeyB), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(jpg()));
}

// The path in a failed result depends on how far the call came. It is empty when the alert is
// rejected for its provider or state, and it names the intended JPEG when only the thumbnail is
// lacking.
TEST_F(FetchTest, AlertsThatCannotBeServed) {
    const Bytes object = container(pattern(100, 5), false);
    fake.putObject(kTxBucket, kKey, text(object));
    auto ca = access();
    AlertInfo alert = alertFor("https://example.test/D-7/2024-1-5/1704448800.qorv", object, 100, false);
    FileResult got = ca->OssAlertFileGet(alert);
    EXPECT_EQ(got.Path, "");
    EXPECT_EQ(got.Err.error().text(), "ca.GetProvider(https://example.test/D-7/2024-1-5/1704448800.qorv) == 0, 不支持的Provider");
    got = ca->OssAlertFileGetImage(alert);
    EXPECT_EQ(got.Path, "");
    EXPECT_FALSE(got.Err.ok());

    // A thumbnail length of 0 means that the alert has no thumbnail, even though the stored object
    // contains one.
    alert = alertFor(kTxUrl, object, 0, false);
    got = ca->OssAlertFileGetImage(alert);
    EXPECT_EQ(got.Path, jpg());
    EXPECT_EQ(got.Err.error().text(), "alert.Timestamp: 1704448800123, cid: 3, pint: [7 0 0 1 1704448800], 不存在缩略图");

    alert = alertFor(kTxUrl, object, 100, false);
    // State 1, set by alertFor, passes; state 2 is refused although the URL and the object are
    // good.
    alert.set_cs_state(2);
    got = ca->OssAlertFileGet(alert);
    EXPECT_EQ(got.Path, "");
    EXPECT_EQ(got.Err.error().text(), "CsState: 2, not support cloud file");

    // A broken container: the reader's text, no JPEG.
    const Bytes broken = {3, 0, 0};
    // The 200 zero bytes make the object longer than the 119 bytes requested, so the download
    // succeeds and the error comes from reading the container.
    fake.putObject(kTxBucket, kKey, text(broken) + std::string(200, '\0'));
    alert = alertFor(kTxUrl, object, 100, false);
    got = ca->OssAlertFileGetImage(alert);
    ASSERT_FALSE(got.Err.ok());
    EXPECT_EQ(got.Err.error().text().rfind("GetImages(" + media() + "), ", 0), 0u) << got.Err.error().text();
    EXPECT_FALSE(std::filesystem::exists(jpg()));

    auto none = std::make_unique<CloudAccess>(CloudSettings{dir, 0, 0});
    // Only provider 1 is configured here while the alert's URL belongs to provider 3, so no client
    // matches.
    ASSERT_TRUE(none->OssConfig("D-8", aliConfig()).ok());
    got = none->OssAlertFileGet(alertFor(kTxUrl, object, 100, false));
    EXPECT_EQ(got.Err.error().text(), "GetcliByProvider(3), not match");
}

// One client is held for each provider of the current device. Configuring the same provider again
// replaces its client and leaves the other alone, while a new device id drops those of the
// previous device.
TEST_F(FetchTest, ConfigurationsMakeAndReplaceClients) {
    auto ca = access(false);
    OssConfig two = aliConfig();
    two.ProviderType = 2;
    Status st = ca->OssConfig("D-7", two);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().text(), "不支持的conf.ProviderType: 2");
    EXPECT_FALSE(ca->GetcliByProvider(2).ok());
    // The rejected configuration left no client behind under another provider either.
    EXPECT_FALSE(ca->GetcliByProvider(1).ok());

    ASSERT_TRUE(ca->OssConfig("D-7", aliConfig()).ok());
    ASSERT_TRUE(ca->OssConfig("D-7", txConfig()).ok());
    auto first = ca->GetcliByProvider(1);
    ASSERT_TRUE(first.ok());
    EXPECT_TRUE(ca->GetcliByProvider(3).ok());
    OssConfig again = aliConfig();
    again.Bucket = "other-bkt";
    ASSERT_TRUE(ca->OssConfig("D-7", again).ok());
    auto second = ca->GetcliByProvider(1);
    ASSERT_TRUE(second.ok());
    // A new client must have been made; the old one must not be handed out with its former bucket.
    EXPECT_NE(first.value(), second.value());
    EXPECT_EQ(second.value()->GetConfig().Bucket, "other-bkt");
    EXPECT_TRUE(ca->GetcliByProvider(3).ok());

    // Another device: the clients of the first are gone.
    ASSERT_TRUE(ca->OssConfig("D-9", aliConfig()).ok());
    EXPECT_TRUE(ca->GetcliByProvider(1).ok());
    EXPECT_EQ(ca->GetcliByProvider(3).error().text(), "GetcliByProvider(3), not match");

    OssConfig broken = txConfig();
    // Provider 3 takes its endpoint as a URL, so text without a scheme makes the creation of the
    // client fail, and OssConfig passes that error on behind its own prefix.
    broken.Endpoint = "no scheme";
    st = ca->OssConfig("D-9", broken);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().text().rfind("oss.NewOssClient(_conf), ", 0), 0u) << st.error().text();
}

// Four threads ask one CloudAccess for the same uncached file. If the calls overlapped, several
// could find the cache empty and write the same file, which would show as extra requests or
// damaged content.
TEST_F(FetchTest, RequestsOfOneAccessAreServedOneAfterTheOther) {
    const Bytes object = container(pattern(100, 21), false);
    fake.putObject(kTxBucket, kKey, text(object));
    auto ca = access();
    const AlertInfo alert = alertFor(kTxUrl, object, 100, false);
    const size_t before = fake.records().size();
    std::vector<std::thread> threads;
    // Sized before the threads start, so each one writes its own element and the vector does not
    // move. The results are read only after the joins.
    std::vector<FileResult> results(4);
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] { results[i] = ca->OssAlertFileGet(alert); });
    for (auto& t : threads) t.join();
    for (const FileResult& r : results) EXPECT_TRUE(r.Err.ok()) << r.Err.error().text();
    EXPECT_EQ(fake.records().size(), before + 1);  // one download, the others from the cache
    EXPECT_EQ(fileText(media()), text(object));
}

// Runs both downloads on an encrypted object with the default log redirected to memory, then
// searches the captured lines for the credentials and both keys.
TEST_F(FetchTest, NoSecretsInTheLog) {
    auto sink = std::make_shared<logs::CaptureSink>();
    auto previous = logs::DefaultLog();
    // The log is swapped before the clients are made, because configuring them also logs,
    // including the key id.
    logs::SetDefaultLog(logs::NewLogToSink(sink, logs::Encoding::Json, false));
    const Bytes object = container(pattern(100, 5), false, kDecKeyB);
    fake.putObject(kTxBucket, kKey, text(object));
    {
        // The inner block destroys the CloudAccess while the capture is still in place, so lines
        // written during its destruction would be searched too.
        auto ca = access();
        const AlertInfo alert = alertFor(kTxUrl, object, 100, false);
        EXPECT_TRUE(ca->OssAlertFileGetImage(alert).Err.ok());
        EXPECT_TRUE(ca->OssAlertFileGet(alert).Err.ok());
    }
    // The checks up to here are expectations that do not leave the test early, so the previous log
    // is put back even when one of them fails.
    logs::SetDefaultLog(previous);
    std::string all;
    for (const auto& l : sink->Lines()) all += l + "\n";
    // The expected lines are looked for first. Without them an empty capture would pass the search
    // for secrets below.
    ASSERT_NE(all.find("clis.Len: 2"), std::string::npos) << all;
    // The key id may appear in its masked form only; the loop below looks for the full one.
    EXPECT_NE(all.find("keyid: " + oss::core::MaskKeyId(kId)), std::string::npos) << all;
    EXPECT_NE(all.find("OssAlertFileGetImage, cli.GetToFileRange(" + std::string(kKey)), std::string::npos) << all;
    EXPECT_NE(all.find("OssAlertFileGet, ca.cli.GetToFileRange(" + std::string(kKey)), std::string::npos) << all;
    for (const std::string& secret : {std::string(kId), std::string(kSecret), std::string(kToken), kDecKeyA, kDecKeyB})
        EXPECT_EQ(all.find(secret), std::string::npos) << secret << "\n" << all;
}

}  // namespace
}  // namespace pellwin::cloudaccess
