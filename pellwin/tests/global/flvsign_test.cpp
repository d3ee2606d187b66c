// The MJPEG link signature and its per-install secret file: what the builder
// signs the checker accepts, and nothing else; the secret file is made once,
// kept private, and refused when it is not.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "common/global/conf.h"
#include "common/global/flvsign.h"
#include "common/global/flvsignsecret.h"
#include "support/log_capture.h"

namespace pellwin::global {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kNow = 1'800'000'000;
const std::string kDid = "QORV-000123-ABCDE";

// A secret of exactly the required length; different letters stand for different installs.
std::string secretOf(char c) { return std::string(kFlvSignSecretLen, c); }

TEST(FlvSignKey, SignsAsLowerHexAndAgreesWithTheChecker) {
    // The secret is shared by the whole process, so each test sets its own before signing.
    SetFlvSignSecret(secretOf('a'));
    const std::string key = GetFlvSignKey(kDid, kNow);
    ASSERT_EQ(key.size(), 32u);
    for (char c : key) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f')) << key;
    // The same did, time and secret give the same key, which lets the checker compare keys without
    // storing them.
    EXPECT_EQ(key, GetFlvSignKey(kDid, kNow));
    EXPECT_TRUE(VerifyFlvSignKey(kDid, kNow, key, kNow));
    // Both edges of the allowed window.
    EXPECT_TRUE(VerifyFlvSignKey(kDid, kNow, key, kNow + kFlvSignMaxAgeSec));
    // The window is inclusive and reaches both ways: a request time exactly kFlvSignMaxAgeSec
    // behind or ahead still passes, and one second more is refused in the next test.
    EXPECT_TRUE(VerifyFlvSignKey(kDid, kNow, key, kNow - kFlvSignMaxAgeSec));
}

TEST(FlvSignKey, RefusesEverythingElse) {
    SetFlvSignSecret(secretOf('a'));
    const std::string good = GetFlvSignKey(kDid, kNow);
    std::string upper = good;
    // The cast matters because toupper is undefined for a negative char.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string flipped = good;
    // The replacement is another valid hex digit, so the key keeps its form and only its value can
    // be the reason for refusal.
    flipped[7] = flipped[7] == '0' ? '1' : '0';
    SetFlvSignSecret(secretOf('b'));
    const std::string otherInstall = GetFlvSignKey(kDid, kNow);
    // Puts the first secret back; otherwise the key made with 'b' would be the valid one in the
    // cases below.
    SetFlvSignSecret(secretOf('a'));

    struct Case {
        const char* name;
        std::string did;
        int64_t reqTime;
        std::string key;
        int64_t now;
    };
    // The cases start from a request that passes and spoil one thing each. The smallest int64_t is
    // there because its distance from now does not fit the type, so a plain subtraction would
    // overflow.
    const Case cases[] = {
        {"another did", "QORV-000124-ABCDE", kNow, good, kNow},
        {"a changed time", kDid, kNow + 1, good, kNow},
        {"a 301-s-old time", kDid, kNow, good, kNow + kFlvSignMaxAgeSec + 1},
        {"a time 301 s ahead", kDid, kNow, good, kNow - kFlvSignMaxAgeSec - 1},
        {"another install's key", kDid, kNow, otherInstall, kNow},
        {"one digit changed", kDid, kNow, flipped, kNow},
        {"upper case", kDid, kNow, upper, kNow},
        {"too short", kDid, kNow, good.substr(0, 31), kNow},
        {"too long", kDid, kNow, good + "0", kNow},
        {"empty", kDid, kNow, "", kNow},
        {"the far end of time", kDid, std::numeric_limits<int64_t>::min(), good, kNow},
    };
    for (const Case& c : cases) EXPECT_FALSE(VerifyFlvSignKey(c.did, c.reqTime, c.key, c.now)) << c.name;
    // Without this, the case of the other install's key would say nothing about the secret.
    EXPECT_NE(good, otherInstall);
}

class FlvSignSecretFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep tests that run side by side out of each other's
        // folders.
        dir_ = fs::temp_directory_path() / ("pellwin-flvsign-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        conf_ = (dir_ / "service.json").string();
        // Only the path is worked out here; the file appears when a test writes or loads it.
        secret_ = FlvSignSecretPath(conf_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    void writeFile(const std::string& body, mode_t mode) {
        {
            std::ofstream out(secret_, std::ios::binary);
            out << body;
        }
        // The stream is closed by now, so the body is complete, and chmod sets the exact mode
        // whatever the umask. A failed ASSERT leaves this helper only, not the calling test.
        ASSERT_EQ(::chmod(secret_.c_str(), mode), 0);
    }
    std::string readFile() const {
        std::ifstream in(secret_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path dir_;
    std::string conf_, secret_;
};

TEST_F(FlvSignSecretFile, MadeOnceBesideTheConfigurationAndPrivate) {
    EXPECT_EQ(fs::path(secret_).parent_path(), dir_);
    auto first = LoadFlvSignSecretFile(secret_);
    ASSERT_TRUE(first.ok()) << first.error().text();
    EXPECT_EQ(first.value().size(), kFlvSignSecretLen);
    struct stat st {};
    ASSERT_EQ(::stat(secret_.c_str(), &st), 0);
    // The mask drops the file type bits, which st_mode holds as well.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(readFile(), first.value());

    auto again = LoadFlvSignSecretFile(secret_);
    ASSERT_TRUE(again.ok()) << again.error().text();
    // The second load reads the existing file; a newly made secret would void the links signed
    // before.
    EXPECT_EQ(again.value(), first.value());
    // Nothing but the secret is left in the folder.
    int entries = 0;
    // A temporary file left over from the making would be counted here.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST_F(FlvSignSecretFile, TwoInstallsSignApart) {
    ASSERT_TRUE(InitFlvSignSecret(conf_, "").ok());
    const std::string mine = GetFlvSignKey(kDid, kNow);
    // Deleting the file stands in for a second install: the next call makes a new secret, and keys
    // signed under the old one stop working.
    fs::remove(secret_);
    ASSERT_TRUE(InitFlvSignSecret(conf_, "").ok());
    const std::string fresh = GetFlvSignKey(kDid, kNow);
    EXPECT_NE(mine, fresh);
    EXPECT_FALSE(VerifyFlvSignKey(kDid, kNow, mine, kNow));
    EXPECT_TRUE(VerifyFlvSignKey(kDid, kNow, fresh, kNow));
}

TEST_F(FlvSignSecretFile, RefusesAnUnsafeOrDamagedFile) {
    struct Case {
        const char* name;
        std::string body;
        mode_t mode;
        const char* why;
    };
    const Case cases[] = {
        {"readable by others", secretOf('x'), 0644, "group or others"},
        {"readable by the group", secretOf('x'), 0640, "group or others"},
        {"writable by others", secretOf('x'), 0602, "group or others"},
        {"too short", secretOf('x').substr(1), 0600, "does not hold 32 bytes"},
        {"too long", secretOf('x') + "y", 0600, "does not hold 32 bytes"},
        {"empty", "", 0600, "does not hold 32 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case without the file of the case before, so neither its mode nor its
        // content carries over.
        fs::remove(secret_);
        writeFile(c.body, c.mode);
        // Puts a known secret in force, so the comparison after the failed call can show that it
        // was left alone.
        SetFlvSignSecret(secretOf('k'));
        const std::string before = GetFlvSignKey(kDid, kNow);
        testsupport::LogCapture logs;
        Status st = InitFlvSignSecret(conf_, "");
        ASSERT_FALSE(st.ok());
        // The error must name the right cause, so a file refused for its length cannot pass as one
        // refused for its mode.
        EXPECT_NE(st.error().text().find(c.why), std::string::npos) << st.error().text();
        // The log names the file and never its content.
        EXPECT_EQ(logs.Count(secret_, "error"), 1);
        for (const auto& line : logs.RawLines()) EXPECT_EQ(line.find(secretOf('x')), std::string::npos);
        // The refused file neither replaced the secret nor was rewritten.
        EXPECT_EQ(GetFlvSignKey(kDid, kNow), before);
        EXPECT_EQ(readFile(), c.body);
    }
}

TEST_F(FlvSignSecretFile, RefusesALinkAndAFolder) {
    const std::string target = (dir_ / "elsewhere").string();
    {
        std::ofstream out(target, std::ios::binary);
        out << secretOf('z');
    }
    // The target has the right length and mode, so the link itself is the only ground left for
    // refusing it.
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    fs::create_symlink(target, secret_);
    auto linked = LoadFlvSignSecretFile(secret_);
    ASSERT_FALSE(linked.ok());
    EXPECT_NE(linked.error().text().find("symbolic link"), std::string::npos) << linked.error().text();

    // A dangling link is not followed to make the file either.
    fs::remove(target);
    // Creating a file through a dangling link would make the target appear, which the check below
    // rules out.
    auto dangling = LoadFlvSignSecretFile(secret_);
    ASSERT_FALSE(dangling.ok());
    EXPECT_FALSE(fs::exists(target));

    fs::remove(secret_);
    fs::create_directory(secret_);
    auto folder = LoadFlvSignSecretFile(secret_);
    EXPECT_FALSE(folder.ok());
}

TEST_F(FlvSignSecretFile, RefusesAFileOfAnotherUser) {
    // Only a privileged process can give its file away, so the test is skipped for ordinary users.
    if (::geteuid() != 0) GTEST_SKIP() << "handing a file to another user needs root";
    // Length and mode are right, which leaves the owner as the only ground for refusal.
    writeFile(secretOf('x'), 0600);
    ASSERT_EQ(::chown(secret_.c_str(), 65534, 65534), 0);
    auto other = LoadFlvSignSecretFile(secret_);
    ASSERT_FALSE(other.ok());
    EXPECT_NE(other.error().text().find("another user"), std::string::npos) << other.error().text();
}

TEST_F(FlvSignSecretFile, TheSettingOverridesTheFile) {
    const std::string setting = "a-configured-signing-secret-0123";
    ASSERT_TRUE(InitFlvSignSecret(conf_, setting).ok());
    // With a setting given, no secret file is made at all.
    EXPECT_FALSE(fs::exists(secret_));
    const std::string viaSetting = GetFlvSignKey(kDid, kNow);
    // Setting the same text directly gives the same key, so the setting is what was used for
    // signing.
    SetFlvSignSecret(setting);
    EXPECT_EQ(GetFlvSignKey(kDid, kNow), viaSetting);
}

TEST_F(FlvSignSecretFile, LoadingTheConfigurationMakesTheSecret) {
    // PrivateConf is global, so it is reset here and at the end to keep other tests' settings out
    // and this test's settings in.
    PrivateConf = PrivateConfig{};
    {
        std::ofstream out(conf_);
        out << R"({"private_config": {"env_files": []}})";
    }
    auto [outer, st] = LoadConf(conf_);
    ASSERT_TRUE(st.ok()) << st.error().text();
    // Loading would also make a missing file, so success alone proves little. The key comparison
    // below does: a secret made only now would sign differently from the one LoadConf put in
    // force.
    auto secret = LoadFlvSignSecretFile(secret_);
    ASSERT_TRUE(secret.ok());
    const std::string viaConf = GetFlvSignKey(kDid, kNow);
    SetFlvSignSecret(secret.value());
    EXPECT_EQ(GetFlvSignKey(kDid, kNow), viaConf);
    PrivateConf = PrivateConfig{};
}

}  // namespace
}  // namespace pellwin::global
