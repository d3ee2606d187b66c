// Protection of stored secrets: round trips, the stored form, refusals of
// unsafe key files, and first use from several threads at once.

#include "ostrel/dataprotect.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace ostrel::dataprotect;

namespace {

// A folder of its own for each object, removed with all its contents on destruction. mkdtemp
// replaces the X's inside `tmpl` itself, which is why the array is a writable copy and holds the
// real name afterwards.
class TempFolder {
public:
    TempFolder() {
        char tmpl[] = "/tmp/ostrel-dataprotect-XXXXXX";
        path_ = ::mkdtemp(tmpl) ? tmpl : "";
    }
    ~TempFolder() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Permission bits only. A path that cannot be read gives 0, so a missing file fails a comparison
// with 0600 instead of passing by accident.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

void writeFile(const std::string& path, const std::string& bytes, mode_t mode) {
    // The unnamed stream is closed at the end of this statement, so the bytes are written before
    // the mode changes. The explicit chmod gives exactly `mode`, whatever the umask made of the
    // new file.
    std::ofstream(path, std::ios::binary) << bytes;
    ::chmod(path.c_str(), mode);
}

// A failed call is recorded as a test failure, but the case goes on with whatever is in `out`.
std::string sealWith(Protector& protector, const std::string& clear) {
    std::string out;
    std::string error;
    EXPECT_TRUE(protector.protect(clear, out, error)) << error;
    return out;
}

class DataProtectTest : public ::testing::Test {
protected:
    TempFolder home;
    // GoogleTest builds a new fixture for each case, so `home` starts empty. Neither "data" nor
    // "data/ostrel" exists at first, and using this path makes the protector create both.
    std::string keyPath() const { return home.path() + "/data/ostrel/dataprotect.key"; }
};

}  // namespace

TEST_F(DataProtectTest, RoundTripsAndStoredForm) {
    Protector protector(keyPath());
    // The explicit length 4 keeps the zero byte and what follows it; without it the string would
    // end after "p".
    for (const std::string& clear : {std::string(), std::string("123456"), std::string("p\0ss", 4),
                                    std::string(5000, 'x'), std::string("密码 ü \xF0\x9F\x94\x91")}) {
        const std::string stored = sealWith(protector, clear);
        ASSERT_TRUE(isProtected(stored));
        // Searching for an empty string succeeds at position 0, so the check would fail for the
        // empty secret.
        if (!clear.empty()) {
            EXPECT_EQ(stored.find(clear), std::string::npos);
        }
        std::string back;
        std::string error;
        EXPECT_EQ(protector.unprotect(stored, back, error), Status::Ok) << error;
        EXPECT_EQ(back, clear);
    }
    // A fresh nonce each time: the same secret never gives the same text.
    EXPECT_NE(sealWith(protector, "same"), sealWith(protector, "same"));
}

TEST_F(DataProtectTest, KeyFileAndFolderArePrivate) {
    Protector protector(keyPath());
    sealWith(protector, "x");
    EXPECT_EQ(modeOf(keyPath()), 0600u);
    EXPECT_EQ(modeOf(home.path() + "/data/ostrel"), 0700u);
    struct stat st {};
    ASSERT_EQ(::stat(keyPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 32);
    // A second protector over the same file reads the key made by the first.
    Protector again(keyPath());
    std::string back;
    std::string error;
    EXPECT_EQ(again.unprotect(sealWith(protector, "shared"), back, error), Status::Ok) << error;
    EXPECT_EQ(back, "shared");
}

TEST_F(DataProtectTest, PlainAndDamagedTexts) {
    Protector protector(keyPath());
    const std::string good = sealWith(protector, "secret");
    std::string flipped = good;
    // Index 10 lies behind the four characters of "dp1:", so the marker stays intact. The
    // replacement is a base64 letter and differs from the old one, so the text still decodes and
    // it is the changed content that has to be noticed.
    flipped[10] = flipped[10] == 'A' ? 'B' : 'A';

    struct Row {
        const char* name;
        std::string stored;
        Status status;
        std::string clear;
    };
    // Texts without the exact marker come back unchanged as NotProtected; once the marker is
    // there, every defect is Failed. Cutting four characters takes off one base64 group, so that
    // row keeps its length modulo 4 and is not refused merely for an odd length.
    const std::vector<Row> rows = {
        {"plain text", "123456", Status::NotProtected, "123456"},
        {"empty", "", Status::NotProtected, ""},
        {"marker in other case", "DP1:abcd", Status::NotProtected, "DP1:abcd"},
        {"marker alone", "dp1:", Status::Failed, ""},
        {"not base64", "dp1:***", Status::Failed, ""},
        {"base64 with a blank", "dp1:" + good.substr(4, 8) + " " + good.substr(12), Status::Failed, ""},
        {"too short", "dp1:AAAA", Status::Failed, ""},
        {"one byte changed", flipped, Status::Failed, ""},
        {"cut short", good.substr(0, good.size() - 4), Status::Failed, ""},
    };
    for (const Row& row : rows) {
        // The old content shows that unprotect sets the output in every outcome: a failure must
        // leave it empty rather than keep what the caller had there.
        std::string clear = "left over";
        std::string error;
        EXPECT_EQ(protector.unprotect(row.stored, clear, error), row.status) << row.name;
        EXPECT_EQ(clear, row.clear) << row.name;
        // `error` is filled exactly when the status is Failed; NotProtected is an ordinary answer
        // and carries no message.
        EXPECT_EQ(error.empty(), row.status != Status::Failed) << row.name;
    }
}

TEST_F(DataProtectTest, AnotherKeyDoesNotAuthenticate) {
    Protector mine(keyPath());
    Protector theirs(home.path() + "/other/dataprotect.key");
    std::string clear;
    std::string error;
    EXPECT_EQ(mine.unprotect(sealWith(theirs, "secret"), clear, error), Status::Failed);
    EXPECT_TRUE(clear.empty());
    // The message has to name the key file that was tried, and must not contain the secret.
    EXPECT_NE(error.find(keyPath()), std::string::npos);
    EXPECT_EQ(error.find("secret"), std::string::npos);
}

TEST_F(DataProtectTest, UnsafeKeyFilesAreRefused) {
    struct Row {
        const char* name;
        mode_t mode;
        std::string bytes;
        const char* reason;
    };
    // Each row breaks one rule only: the first two have 32 bytes with a wrong mode, the last two
    // have mode 0600 with 31 or 33 bytes. The expected reason therefore shows which check refused
    // the file.
    const std::vector<Row> rows = {
        {"readable by others", 0644, std::string(32, 'k'), "group or others"},
        {"writable by group", 0620, std::string(32, 'k'), "group or others"},
        {"short", 0600, std::string(31, 'k'), "32 bytes"},
        {"long", 0600, std::string(33, 'k'), "32 bytes"},
    };
    for (const Row& row : rows) {
        // A new folder per row keeps one row's file from affecting the next. mkdtemp makes it with
        // mode 0700, so the folder gives no cause for refusal.
        TempFolder folder;
        const std::string path = folder.path() + "/dataprotect.key";
        writeFile(path, row.bytes, row.mode);
        Protector protector(path);
        std::string out;
        std::string error;
        EXPECT_FALSE(protector.protect("secret", out, error)) << row.name;
        EXPECT_TRUE(out.empty()) << row.name;
        EXPECT_NE(error.find(path), std::string::npos) << row.name << ": " << error;
        EXPECT_NE(error.find(row.reason), std::string::npos) << row.name << ": " << error;
        // The key files consist of the letter k alone, so a run of them in the message would mean
        // that key bytes were printed.
        EXPECT_EQ(error.find("kkkk"), std::string::npos) << row.name;
        // Nothing is made over the refused file.
        std::ifstream in(path, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), row.bytes) << row.name;
    }
}

TEST_F(DataProtectTest, LinksAndFoldersAreRefused) {
    const std::string target = home.path() + "/real.key";
    // The target is a well-formed key with the right size and mode, so only the link in front of
    // it can be the reason for refusal. The folder below likewise has a private mode and fails for
    // not being a file.
    writeFile(target, std::string(32, 'k'), 0600);
    const std::string link = home.path() + "/link.key";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    const std::string folder = home.path() + "/folder.key";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    for (const std::string& path : {link, folder}) {
        Protector protector(path);
        std::string out;
        std::string error;
        EXPECT_FALSE(protector.protect("secret", out, error)) << path;
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
}

TEST_F(DataProtectTest, KeyOwnedByAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "changing a file's owner needs root";
    const std::string path = home.path() + "/dataprotect.key";
    writeFile(path, std::string(32, 'k'), 0600);
    // Size and mode stay right and the new owner differs from root's 0, which leaves ownership as
    // the only fault.
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    Protector protector(path);
    std::string out;
    std::string error;
    EXPECT_FALSE(protector.protect("secret", out, error));
    EXPECT_NE(error.find("another user"), std::string::npos) << error;
}

TEST_F(DataProtectTest, MendedKeyFileIsTakenAtTheNextCall) {
    const std::string path = home.path() + "/dataprotect.key";
    writeFile(path, std::string(32, 'k'), 0644);
    // The same object is used before and after the mode is mended, so a protector that remembered
    // its first refusal would fail the second call.
    Protector protector(path);
    std::string out;
    std::string error;
    EXPECT_FALSE(protector.protect("secret", out, error));
    ::chmod(path.c_str(), 0600);
    EXPECT_TRUE(protector.protect("secret", out, error)) << error;
}

TEST_F(DataProtectTest, FirstUseFromManyThreadsMakesOneKey) {
    constexpr int kThreads = 8;
    std::vector<std::unique_ptr<Protector>> protectors;
    // One protector per thread, all on the same path, so the threads compete for the key file and
    // not for the state of one object.
    for (int i = 0; i < kThreads; ++i) protectors.push_back(std::make_unique<Protector>(keyPath()));
    // Sized before the threads start: each writes only its own element, so no lock is needed and
    // nothing is reallocated meanwhile.
    std::vector<std::string> sealed(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            std::string error;
            // The result is not checked here; a failed call shows when its text is opened after
            // the join.
            protectors[i]->protect("t" + std::to_string(i), sealed[i], error);
        });
    }
    for (auto& t : threads) t.join();
    // Each thread's text opens under every other protector: one key in all.
    for (int i = 0; i < kThreads; ++i) {
        std::string clear;
        std::string error;
        // Each text is opened by the next protector, and the last by the first: (7 + 1) % 8 is 0.
        // The closed ring ties all eight to one key.
        EXPECT_EQ(protectors[(i + 1) % kThreads]->unprotect(sealed[i], clear, error), Status::Ok) << error;
        EXPECT_EQ(clear, "t" + std::to_string(i));
    }
}

TEST_F(DataProtectTest, ProcessWideProtectorFollowsTheEnvironment) {
    const char* saved = std::getenv("XDG_DATA_HOME");
    // Copied at once, since the setenv below may invalidate the pointer from getenv. Later `saved`
    // is only tested for null, to tell an unset variable from an empty one.
    const std::string savedValue = saved ? saved : "";
    ::setenv("XDG_DATA_HOME", (home.path() + "/data").c_str(), 1);
    // The process-wide protector may already exist from an earlier use; the reset makes the next
    // call follow the changed variable.
    resetCurrent();
    EXPECT_EQ(defaultKeyPath(), keyPath());
    std::string out;
    std::string error;
    ASSERT_TRUE(protect("secret", out, error)) << error;
    EXPECT_EQ(modeOf(keyPath()), 0600u);
    std::string clear;
    EXPECT_EQ(unprotect(out, clear, error), Status::Ok);
    EXPECT_EQ(clear, "secret");

    ::setenv("XDG_DATA_HOME", "relative/path", 1);
    const char* homeEnv = std::getenv("HOME");
    EXPECT_EQ(defaultKeyPath(), std::string(homeEnv ? homeEnv : "") + "/.local/share/ostrel/dataprotect.key");

    if (saved) ::setenv("XDG_DATA_HOME", savedValue.c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
    // Without this, later users in the process would keep a protector whose key lies in the
    // temporary folder about to be removed.
    resetCurrent();
}
