/*
 * Drives the logger from call to output and compares the lines it leaves in a capture sink, on
 * standard output, in a file or in the read-back buffer. Masking is on by default, so the tests of
 * exact line format switch it off first. Several tests change state that belongs to the whole
 * process, namely the time zone, the working directory, standard output and the default logger,
 * and put it back before they end; they cannot share a process with tests running at the same
 * time.
 */
#include "logs/qelog.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "testsupport/wait.h"

namespace pellwin::logs {
namespace {

namespace fs = std::filesystem;

// Replaces the time member or column by "T" so lines compare byte for byte.
std::string noTime(const std::string& line) {
    std::string s = line;
    auto at = s.find("\"time\":\"");
    if (at != std::string::npos) {
        // 8 is the length of the "time":" prefix, so start is the first character of the value.
        auto start = at + 8;
        auto end = s.find('"', start);
        // A JSON line returns here and never reaches the console rule below, which would otherwise
        // look for a tab.
        return s.replace(start, end - start, "T");
    }
    // Console: the first column.
    auto tab = s.find('\t');
    // The column is replaced only if the line starts with a digit, so a line without a leading
    // timestamp is left as it is and fails the comparison visibly.
    if (tab != std::string::npos && tab > 0 && s[0] >= '0' && s[0] <= '9') s.replace(0, tab, "T");
    return s;
}

// A logger writing to memory. The sink is declared before the log because the constructor hands it
// over, and it is shared so the lines stay readable here. lines() builds a new list on each call,
// with times replaced.
struct Captured {
    std::shared_ptr<CaptureSink> sink = std::make_shared<CaptureSink>();
    QELogPtr log;
    explicit Captured(Encoding enc = Encoding::Json, bool caller = false) { log = NewLogToSink(sink, enc, caller); }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const auto& l : sink->Lines()) out.push_back(noTime(l));
        return out;
    }
};

// Runs fn with standard output sent to a file and returns what was written.
template <typename Fn>
std::string captureStdout(Fn fn) {
    // mkstemp writes the chosen name into this array, so it cannot be a string literal.
    char path[] = "/tmp/pellwin-stdout-XXXXXX";
    int fd = ::mkstemp(path);
    // The copy of the descriptor is the only way back to the real standard output once dup2 has
    // replaced it.
    int saved = ::dup(STDOUT_FILENO);
    ::dup2(fd, STDOUT_FILENO);
    // Only what has reached the descriptor by the time fn returns ends up in the file, because
    // nothing here flushes stdio buffers.
    fn();
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ::close(fd);
    std::ifstream in(path);
    std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ::unlink(path);
    return s;
}

TEST(QELog, JsonLinesByteExact) {
    Captured c(Encoding::Json, true);
    c.log->SetSecLog(false);
    // Holds the line number of the Infof call, so that call must stay directly below this
    // statement; anything put between them breaks the caller check.
    int line = __LINE__ + 1;
    c.log->Infof("hello %s, %d", "pellwin", 7);
    c.log->Warnw("conn lost", "peer", "cam-1", "retries", 3, "ok", false, "rate", 1.5);
    // Error joins its arguments and puts a space only between two that are both not strings, so
    // "plain", 1, 2, "x", 3 reads plain1 2x3. The With field follows the message.
    c.log->Named("rpc")->With("sess", 42)->Error("plain", 1, 2, "x", 3);
    auto lines = c.lines();
    ASSERT_EQ(lines.size(), 3u);
    std::string caller = "logs/qelog_test.cpp:" + std::to_string(line);
    EXPECT_EQ(lines[0], R"({"lev":"info","time":"T","caller":")" + caller + R"(","msg":"hello pellwin, 7"})" "\n");
    // Compared from the message on, since the caller in front of it differs from line to line.
    EXPECT_EQ(lines[1].substr(lines[1].find("\"msg\"")),
              R"("msg":"conn lost","peer":"cam-1","retries":3,"ok":false,"rate":1.5})" "\n");
    EXPECT_EQ(lines[2].rfind(R"({"lev":"error","time":"T","log":"rpc","caller":")", 0), 0u) << lines[2];
    EXPECT_EQ(lines[2].substr(lines[2].find("\"msg\"")), R"("msg":"plain1 2x3","sess":42})" "\n");
}

TEST(QELog, ConsoleLinesByteExact) {
    // The logger is created inside the capture, so everything from its construction on happens
    // while standard output is redirected.
    std::string out = captureStdout([] {
        auto log = NewLog("console", 0, 0, 0, false);
        log->SetSecLog(false);
        log->Infof("started %d", 1);
        log->Debugw("with fields", "k", "v", "n", -2);
        log->Named("svc")->Warn("line\nbreak\tand tab");
    });
    std::vector<std::string> lines;
    size_t p = 0;
    // Splits after each newline and keeps it, so the expected texts can include the line end.
    for (size_t nl; (nl = out.find('\n', p)) != std::string::npos; p = nl + 1) lines.push_back(noTime(out.substr(p, nl - p + 1)));
    ASSERT_EQ(lines.size(), 3u) << out;
    EXPECT_EQ(lines[0], "T\tinfo\tstarted 1\n");
    EXPECT_EQ(lines[1], "T\tdebug\twith fields\t{\"k\":\"v\",\"n\":-2}\n");
    // The newline and tab inside the message come out as backslash escapes, which is why three
    // calls give three lines and the tabs still separate columns.
    EXPECT_EQ(lines[2], "T\twarn\tsvc\tline\\nbreak\\tand tab\n");
}

TEST(QELog, TimeFormat) {
    ::setenv("TZ", "Asia/Shanghai", 1);
    ::tzset();
    // One instant shown in three zones: 12:16:58 UTC is 20:16:58 at +0800 and 08:46:58 at -0330.
    // The last covers a negative offset that is not a whole hour, and UTC is written as Z rather
    // than +0000.
    auto t = std::chrono::system_clock::time_point(std::chrono::milliseconds(1765455418123LL));
    EXPECT_EQ(FormatLogTime(t), "2025-12-11T20:16:58.123+0800");
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    EXPECT_EQ(FormatLogTime(t), "2025-12-11T12:16:58.123Z");
    ::setenv("TZ", "America/St_Johns", 1);
    ::tzset();
    EXPECT_EQ(FormatLogTime(t), "2025-12-11T08:46:58.123-0330");
    ::unsetenv("TZ");
    ::tzset();
}

TEST(QELog, ThresholdAndSetLogFile) {
    Captured c;
    EXPECT_EQ(c.log->GetLevel(), Level::Debug);
    c.log->SetLevel(Level::Warn);
    c.log->Infof("dropped");
    c.log->Warnf("kept");
    // Derived while the threshold is Warn; the later change to Error must reach it as well.
    auto derived = c.log->With("k", 1);
    c.log->SetLevel(Level::Error);
    derived->Warnf("dropped too");  // one threshold for all
    EXPECT_EQ(c.lines().size(), 1u);

    char tmpl[] = "/tmp/pellwin-log-XXXXXX";
    std::string dir = ::mkdtemp(tmpl);
    auto log = NewLog(dir + "/a.log", 1, 0, 0, false);
    log->SetLevel(Level::Error);
    ASSERT_TRUE(log->SetLogFile(dir + "/b.log", 1, 0, 0, false).ok());
    // Switching the file also sets the threshold back to Debug, so the Debugf below is written
    // although Error was set before.
    EXPECT_EQ(log->GetLevel(), Level::Debug);
    log->Debugf("into b");
    // The logger is dropped before the file is read, so the line is looked for only after logging
    // has ended.
    log.reset();
    std::ifstream in(dir + "/b.log");
    std::string line;
    std::getline(in, line);
    EXPECT_NE(line.find("\"msg\":\"into b\""), std::string::npos);
    fs::remove_all(dir);
}

TEST(QELog, BufferSizes) {
    // A requested size is raised to at least 1024 and otherwise goes up to a power of two: 1024
    // stays, 10240 becomes 16384.
    struct Row {
        int asked;
        size_t got;
    } rows[] = {{0, 1024}, {100, 1024}, {1024, 1024}, {10240, 16384}};
    for (const auto& r : rows) {
        auto log = NewLogAndBuffer("console", 0, 0, 0, true, r.asked, false);
        ASSERT_TRUE(log->Buffer());
        EXPECT_EQ(log->Buffer()->Size(), r.got) << r.asked;
    }
    // With the buffer switched off there is none, even though a size is given.
    EXPECT_FALSE(NewLogAndBuffer("console", 0, 0, 0, false, 4096, false)->Buffer());
}

TEST(QELog, ConsoleTouchesNoFile) {
    char tmpl[] = "/tmp/pellwin-cwd-XXXXXX";
    std::string dir = ::mkdtemp(tmpl);
    auto cwd = fs::current_path();
    // In an empty working directory a file wrongly created under the name "console" would show up.
    // The rotation limits are set to make sure they have no effect either.
    fs::current_path(dir);
    captureStdout([] {
        auto log = NewLog("console", 5, 3, 1, true);
        log->Infof("nothing on disk");
        log->Flush().ok();
    });
    // The process has to leave the folder before it is removed.
    fs::current_path(cwd);
    EXPECT_TRUE(fs::is_empty(dir));
    fs::remove_all(dir);
}

TEST(QELog, InvalidUtf8AndControlsStayOnOneLine) {
    Captured c;
    c.log->SetSecLog(false);
    // The lengths are given because the second string holds a zero byte that would end it early.
    // Each invalid byte becomes a U+FFFD of its own, and 0x7f is escaped like the lower control
    // characters.
    c.log->Infow(std::string("bad \xff\xfe text\x01\x7f", 13), "f", std::string("a\0b\nc", 5));
    auto lines = c.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(lines[0].find("\"msg\"")),
              "\"msg\":\"bad \xEF\xBF\xBD\xEF\xBF\xBD text\\u0001\\u007f\",\"f\":\"a\\u0000b\\nc\"}\n");
}

TEST(QELog, PanicThrowsAfterWritingAndFatalEndsTheProcess) {
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
    Captured c;
    // Panicf writes its line first and then throws, so the line can be counted afterwards. DPanicf
    // below writes and returns.
    EXPECT_THROW(c.log->Panicf("boom %d", 1), LogPanic);
    ASSERT_EQ(c.lines().size(), 1u);
    EXPECT_NE(c.lines()[0].find("\"lev\":\"panic\""), std::string::npos);
    c.log->DPanicf("only written");
    EXPECT_EQ(c.lines().size(), 2u);
    // Fatalf ends the process, so it runs in a child whose exit code must be 1.
    EXPECT_EXIT(
        {
            auto log = NewLog("console", 0, 0, 0, false);
            log->Fatalf("fatal line %d", 9);
            std::fprintf(stderr, "not reached\n");
        },
        ::testing::ExitedWithCode(1), "");
}

TEST(QELog, FatalLineIsWrittenBeforeTheEnd) {
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
    // The child runs this test again from the start: it finds the folder
    // its parent made through the environment.
    if (!std::getenv("PELLWIN_FATAL_DIR")) {
        char tmpl[] = "/tmp/pellwin-fatal-XXXXXX";
        ::setenv("PELLWIN_FATAL_DIR", ::mkdtemp(tmpl), 1);
    }
    // Copied into a string, since the pointer from getenv must not be used after unsetenv.
    std::string dir = std::getenv("PELLWIN_FATAL_DIR");
    std::string file = dir + "/f.log";
    // The child ends inside this statement, so only the parent goes on to read the file and remove
    // the folder.
    EXPECT_EXIT(
        {
            auto log = NewLog(file, 1, 0, 0, false);
            log->Fatalw("going down", "code", 2);
        },
        ::testing::ExitedWithCode(1), "");
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    EXPECT_NE(line.find("\"lev\":\"fatal\""), std::string::npos) << line;
    EXPECT_NE(line.find("\"code\":2"), std::string::npos);
    fs::remove_all(dir);
    ::unsetenv("PELLWIN_FATAL_DIR");
}

TEST(QELog, DefaultLogSwappedWhileThreadsLog) {
    // Kept so the default logger can be restored at the end for the tests that follow.
    auto before = DefaultLog();
    EXPECT_EQ(before->GetLevel(), Level::Debug);
    std::vector<std::shared_ptr<CaptureSink>> sinks;
    for (int i = 0; i < 5; ++i) sinks.push_back(std::make_shared<CaptureSink>());
    SetDefaultLog(NewLogToSink(sinks[0], Encoding::Json, false));
    std::atomic<bool> stop{false};
    std::atomic<long> written{0};
    std::vector<std::thread> ts;
    for (int t = 0; t < 8; ++t)
        ts.emplace_back([&, t] {
            // Each round fetches the default logger anew, so a swap takes effect on a thread's
            // next line. The count goes up only after the call has returned.
            while (!stop) {
                DefaultLog()->Infow("tick", "t", t);
                ++written;
            }
        });
    // Each logger takes lines before the next replaces it.
    auto someMore = [&] {
        // When a swap happens each of the 8 threads may still finish one line on the old logger.
        // Waiting for more than 100 further lines therefore proves that the new one has been used.
        const long mark = written.load();
        return ostrel::testsupport::waitUntil([&] { return written.load() > mark + 100; });
    };
    for (int i = 1; i < 5; ++i) {
        EXPECT_TRUE(someMore());
        SetDefaultLog(NewLogToSink(sinks[static_cast<size_t>(i)], Encoding::Json, false));
    }
    EXPECT_TRUE(someMore());
    stop = true;
    // The threads must be done before the sums are taken, or lines could arrive between the two
    // counts.
    for (auto& t : ts) t.join();
    size_t total = 0;
    for (const auto& s : sinks) total += s->Lines().size();
    // Every counted call left one line in one of the five sinks, so no swap lost or doubled a
    // line.
    EXPECT_EQ(static_cast<long>(total), written.load());
    EXPECT_FALSE(sinks[4]->Lines().empty());
    SetDefaultLog(before);
}

TEST(Masking, OnByDefaultOffOnRequest) {
    Captured c;
    EXPECT_TRUE(c.log->SecLog());
    // Text is masked in the message and in string fields, while the same digits passed as an
    // integer stay whole.
    c.log->Infow("user 13812345678 at 10.1.2.3", "mail", "abcdefg@example.com", "n", 13812345678LL);
    c.log->SetSecLog(false);
    c.log->Infow("user 13812345678 at 10.1.2.3");
    auto lines = c.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(R"("msg":"user 138****5678 at 10.1.*.*","mail":"abc***@exa***.com","n":13812345678)"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find(R"("msg":"user 13812345678 at 10.1.2.3")"), std::string::npos);
}

TEST(Masking, FileAndBufferBothMasked) {
    char tmpl[] = "/tmp/pellwin-mask-XXXXXX";
    std::string dir = ::mkdtemp(tmpl);
    auto log = NewLogAndBuffer(dir + "/m.log", 1, 0, 0, true, 4096, false);
    log->Infof("phone %s", "13912345678");
    uint8_t buf[1024];
    // Read returns how many bytes it filled in, and only those are turned into a string.
    size_t n = log->Buffer()->Read(buf, sizeof buf);
    std::string fromBuffer(reinterpret_cast<char*>(buf), n);
    log.reset();
    std::ifstream in(dir + "/m.log");
    std::string fromFile((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const auto& s : {fromBuffer, fromFile}) {
        EXPECT_NE(s.find("139****5678"), std::string::npos) << s;
        EXPECT_EQ(s.find("13912345678"), std::string::npos) << s;
    }
    fs::remove_all(dir);
}

TEST(Redaction, SecretsNeverReachAnyOutput) {
    // Secrets are removed by key name whether or not masking is on, so both settings must give the
    // same guarantee.
    for (bool masking : {true, false}) {
        char tmpl[] = "/tmp/pellwin-redact-XXXXXX";
        std::string dir = ::mkdtemp(tmpl);
        std::string console = captureStdout([&] {
            // One logger writes to the file and one to the console, and each has its own buffer to
            // check.
            for (const std::string& target : {dir + "/r.log", std::string("console")}) {
                auto log = NewLogAndBuffer(target, 1, 0, 0, true, 4096, false);
                log->SetSecLog(masking);
                // Secrets arrive by different routes: as fields in either case, nested in a Json
                // value, inside JSON carried as plain text, and through With below. All of them
                // start with "hunter", so one search covers them.
                log->Infow("login", "user_pass", "hunter2", "PASSWORD", "hunter3",
                           "cfg", Json{R"({"dev":{"signkey":"hunter4"},"list":[{"Access_Token":"hunter5"}]})"},
                           "text", R"({"session_key":"hunter6"})");
                log->With("dec_key", "hunter7")->Infof("derived");
                uint8_t buf[4096];
                size_t n = log->Buffer()->Read(buf, sizeof buf);
                std::string b(reinterpret_cast<char*>(buf), n);
                EXPECT_EQ(b.find("hunter"), std::string::npos) << b;
                EXPECT_NE(b.find("\"user_pass\":\"[redacted]\""), std::string::npos) << b;
                EXPECT_NE(b.find("\"signkey\":\"[redacted]\""), std::string::npos) << b;
            }
        });
        std::ifstream in(dir + "/r.log");
        std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const auto& s : {console, file}) {
            EXPECT_EQ(s.find("hunter"), std::string::npos) << s;
            // Finding the redacted field shows that the line did arrive; a missing line would pass
            // the search for secrets too.
            EXPECT_NE(s.find("\"PASSWORD\":\"[redacted]\""), std::string::npos) << s;
        }
        fs::remove_all(dir);
    }
}

}  // namespace
}  // namespace pellwin::logs
