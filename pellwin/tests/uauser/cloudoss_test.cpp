// The cloud-object client of an alert request: the sweep of its cache
// folder on real files aged with utimensat against an injected clock, and
// a swept thumbnail fetched again from the fake object storage over https.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fake_object_storage/object_storage.h"
#include "micro/common/clouds/media/qorvcloud/qorvfile.h"
#include "oss/core/settings.h"
#include "support/aged_files.h"
#include "support/tls_storage.h"
#include "uauser/cloudoss.h"

namespace pellwin::uauser {
namespace {

namespace fs = std::filesystem;
constexpr int64_t kNow = 1760000000;
constexpr int64_t kThirtyDays = 30 * 24 * 3600;

void Age(const fs::path& p, int64_t ageSec) { testsupport::SetAge(p, kNow, ageSec); }

void File(const fs::path& p, int64_t ageSec) { testsupport::WriteAged(p, "cached", kNow, ageSec); }

struct CloudOssSweep : ::testing::Test {
    fs::path base, cache, outside;
    CloudOssSettings clock{[] { return kNow; }};

    void SetUp() override {
        base = fs::temp_directory_path() / ("cloudoss-" + std::to_string(::getpid()));
        fs::remove_all(base);
        cache = base / "cache";
        outside = base / "outside";
        fs::create_directories(cache);
        fs::create_directories(outside);
    }
    void TearDown() override { fs::remove_all(base); }
};

TEST_F(CloudOssSweep, MakingTheClientRemovesWhatIsOlderThanTheKeepingTime) {
    File(cache / "exactly-30-days.qorv", kThirtyDays);
    File(cache / "one-second-more.qorv", kThirtyDays + 1);
    File(cache / "not-the-caches", kThirtyDays + 1);
    fs::create_directories(cache / "D-old" / "2024-1-5");
    File(cache / "D-old" / "2024-1-5" / "new.jpg", 60);
    Age(cache / "D-old" / "2024-1-5", 60);
    Age(cache / "D-old", kThirtyDays + 100);
    fs::create_directories(cache / "D-young");
    File(cache / "D-young" / "stale.qorv", kThirtyDays + 5);
    File(cache / "D-young" / "fresh.qorv", 5);
    Age(cache / "D-young", 5);
    File(outside / "kept", kThirtyDays + 100);
    fs::create_symlink(outside / "kept", cache / "link-out");
    Age(cache / "link-out", kThirtyDays + 1);
    Age(cache, 10);

    auto oc = NewCloudOss(cache.string(), 5, 40, 30, &clock);
    ASSERT_NE(oc, nullptr);
    EXPECT_EQ(oc->CloudAccess.CacheDir, cache.string());
    EXPECT_TRUE(fs::exists(cache / "exactly-30-days.qorv"));
    EXPECT_FALSE(fs::exists(cache / "one-second-more.qorv"));
    EXPECT_TRUE(fs::exists(cache / "not-the-caches"));
    EXPECT_TRUE(fs::exists(cache / "D-old" / "2024-1-5" / "new.jpg"));  // old folder, new file: file by file
    EXPECT_FALSE(fs::exists(cache / "D-young" / "stale.qorv"));
    EXPECT_TRUE(fs::exists(cache / "D-young" / "fresh.qorv"));
    EXPECT_TRUE(fs::is_symlink(cache / "link-out"));  // not the cache's own
    EXPECT_TRUE(fs::exists(outside / "kept"));
}

TEST_F(CloudOssSweep, TheKeepingTimeIsTheCallersAndAMissingFolderIsNoError) {
    File(cache / "two-days.jpg", 2 * 24 * 3600);
    File(cache / "half-a-day.jpg", 12 * 3600);
    Age(cache, 10);
    auto oc = NewCloudOss(cache.string(), 0, 0, 1, &clock);
    ASSERT_NE(oc, nullptr);
    EXPECT_FALSE(fs::exists(cache / "two-days.jpg"));
    EXPECT_TRUE(fs::exists(cache / "half-a-day.jpg"));

    EXPECT_NE(NewCloudOss((base / "none").string(), 0, 0, 30, &clock), nullptr);
    EXPECT_FALSE(fs::exists(base / "none"));
    EXPECT_NE(NewCloudOss("", 0, 0, 30, &clock), nullptr);
}

// A thumbnail the sweep removed is fetched again by the next request.
TEST_F(CloudOssSweep, ASweptThumbnailIsFetchedAgain) {
    fake_object_storage::FakeObjectStorage storage;
    fake_object_storage::Options o;
    o.accessId = "AKIDcloudoss01";
    o.secret = "cloud-oss-secret";
    ASSERT_TRUE(testsupport::StartTlsStorage(storage, o));

    qorvcloud::QorvFile w;
    qorvcloud::Header h;
    h.Var = 3;
    h.StartTimems = kNow * 1000;
    h.Image = 1;
    h.ImageCount = 1;
    ASSERT_TRUE(w.SetAVFormat(h).ok());
    ASSERT_TRUE(w.AppendJPG(ToBytes("thumb")).ok());
    auto packed = w.Pack();
    ASSERT_TRUE(packed.ok());
    const std::string object(packed.value().begin(), packed.value().end());
    storage.putObject("bkt", "D-cam/2025-10-9/1760000000.qorv", object);

    cloudaccess::AlertInfo alert;
    alert.set_cs_state(1);
    alert.set_timestamp(kNow);
    for (int64_t v : {int64_t(7), int64_t(0), int64_t(0), int64_t(1), kNow}) alert.add_pint(v);
    alert.add_pstr("https://bkt.oss-cn-x.aliyuncs.com/D-cam/2025-10-9/1760000000.qorv");
    alert.set_clouds_size(static_cast<int32_t>(object.size()));
    alert.set_img_length(5);
    cloudaccess::OssConfig conf;
    conf.ProviderType = 1;
    conf.Endpoint = "oss.test";
    conf.AccessKeyid = o.accessId;
    conf.AccessKeysecret = o.secret;
    conf.Bucket = "bkt";

    auto fetch = [&](int64_t now) {
        CloudOssSettings at{[now] { return now; }};
        auto oc = NewCloudOss(cache.string(), 5, 40, 30, &at);
        EXPECT_TRUE(oc->CloudAccess.OssConfig("cam", conf).ok());
        auto got = oc->CloudAccess.OssAlertFileGetImage(alert);
        EXPECT_TRUE(got.Err.ok()) << got.Err.error().text();
        return got.Path;
    };
    const std::string jpg = fetch(kNow);
    EXPECT_TRUE(fs::exists(jpg));
    EXPECT_EQ(storage.records().size(), 1u);
    EXPECT_EQ(fetch(kNow), jpg);
    EXPECT_EQ(storage.records().size(), 1u);  // from the cache
    // Forty days on, by the injected clock: swept, then fetched again.
    EXPECT_EQ(fetch(::time(nullptr) + 40 * 24 * 3600), jpg);
    EXPECT_EQ(storage.records().size(), 2u);
    EXPECT_TRUE(fs::exists(jpg));

    storage.stop();
    oss::core::SetStorageSettings(oss::core::StorageSettings());
}

}  // namespace
}  // namespace pellwin::uauser
