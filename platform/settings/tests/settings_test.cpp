#include "ostrel/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace ostrel::settings;

namespace {

class TempFile {
public:
    explicit TempFile(const std::string& content, mode_t mode = 0600) {
        char tmpl[] = "/tmp/ostrel-settings-XXXXXX";
        int fd = mkstemp(tmpl);
        path_ = tmpl;
        if (fd >= 0) {
            ssize_t n = write(fd, content.data(), content.size());
            (void)n;
            close(fd);
        }
        chmod(path_.c_str(), mode);
    }
    ~TempFile() { unlink(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

std::vector<KeyDefault> sampleDefaults() {
    return {
        {"packet_key", Kind::Hex, "00112233"},
        {"default_user", Kind::Text, "admin"},
        {"port", Kind::Integer, "8600"},
    };
}

struct Captured {
    std::vector<std::string> lines;
    LogSink sink() {
        return [this](const std::string& l) { lines.push_back(l); };
    }
};

}  // namespace

TEST(SettingsStore, DefaultsWithoutFile) {
    Store store(sampleDefaults());
    Captured log;
    EXPECT_TRUE(store.load("", log.sink()));
    EXPECT_TRUE(store.load("/nonexistent/ostrel/settings.conf", log.sink()));
    EXPECT_EQ(store.bytes("packet_key"), (std::vector<uint8_t>{0x00, 0x11, 0x22, 0x33}));
    EXPECT_EQ(store.text("default_user"), "admin");
    EXPECT_EQ(store.integer("port"), 8600);
    EXPECT_TRUE(log.lines.empty());
}

TEST(SettingsStore, FileOverridesDefaults) {
    TempFile file("# deployment keys\n"
                  "packet_key = A0b1C2d3e4\n"
                  "  default_user=operator  \n"
                  "\n"
                  "port = 0x2199\n");
    Store store(sampleDefaults());
    Captured log;
    ASSERT_TRUE(store.load(file.path(), log.sink()));
    EXPECT_EQ(store.bytes("packet_key"), (std::vector<uint8_t>{0xa0, 0xb1, 0xc2, 0xd3, 0xe4}));
    EXPECT_EQ(store.text("default_user"), "operator");
    EXPECT_EQ(store.integer("port"), 0x2199);
    EXPECT_TRUE(log.lines.empty());
}

TEST(SettingsStore, FileReadableByOthersIsRefusedWithoutShowingContent) {
    for (mode_t mode : {0644, 0640, 0604}) {
        TempFile file("packet_key = deadbeef\n", mode);
        Store store(sampleDefaults());
        Captured log;
        EXPECT_FALSE(store.load(file.path(), log.sink())) << std::oct << mode;
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find(file.path()), std::string::npos);
        EXPECT_EQ(log.lines[0].find("deadbeef"), std::string::npos);
        EXPECT_EQ(store.bytes("packet_key"), (std::vector<uint8_t>{0x00, 0x11, 0x22, 0x33}));
    }
}

TEST(SettingsStore, BadLinesAreLoggedByNameAndKeepDefaults) {
    TempFile file("packet_key = 12345\n"         // odd length
                  "default_user\n"               // no '='
                  "port = eighty\n"              // not a number
                  "secret_thing = hunter2\n");   // unknown
    Store store(sampleDefaults());
    Captured log;
    ASSERT_TRUE(store.load(file.path(), log.sink()));
    EXPECT_EQ(store.bytes("packet_key"), (std::vector<uint8_t>{0x00, 0x11, 0x22, 0x33}));
    EXPECT_EQ(store.text("default_user"), "admin");
    EXPECT_EQ(store.integer("port"), 8600);
    ASSERT_EQ(log.lines.size(), 4u);
    for (const auto& line : log.lines) {
        EXPECT_EQ(line.find("12345"), std::string::npos) << line;
        EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
    }
}

TEST(SettingsHex, DecodeTable) {
    struct Row {
        const char* in;
        bool ok;
        std::string out;
    } rows[] = {
        {"", true, ""},
        {"00", true, std::string(1, '\0')},
        {"fF7a", true, "\xff\x7a"},
        {"f", false, ""},
        {"zz", false, ""},
        {"0g", false, ""},
    };
    for (const auto& r : rows) {
        std::string out;
        EXPECT_EQ(decodeHex(r.in, out), r.ok) << r.in;
        if (r.ok) {
            EXPECT_EQ(out, r.out) << r.in;
        }
    }
}

TEST(SettingsGlobal, ReadsTheEnvironmentFile) {
    TempFile file("no_such_key = 1\n");
    setenv("OSTREL_SETTINGS_FILE", file.path().c_str(), 1);
    std::vector<std::string> lines;
    setLogSink([&](const std::string& l) { lines.push_back(l); });
    reloadGlobal();
    EXPECT_FALSE(global().has("no_such_key"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("no_such_key"), std::string::npos);
    setLogSink(nullptr);
    unsetenv("OSTREL_SETTINGS_FILE");
    reloadGlobal();
}
