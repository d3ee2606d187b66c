// The one-file server on a real file: ranges, conditional requests, a
// missing file and the type by extension.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "httpserver/fileserve.h"

namespace pellwin::httpserver {
namespace {

namespace fs = std::filesystem;

// Calls ServeFile directly on a hand-made request, with no server or socket. The process id in the
// folder's name keeps test processes running side by side apart.
class FileServe : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("pellwin-fileserve-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        // The letters repeat every 26 bytes, so a slice taken at a slightly wrong offset doesn't
        // match: byte 990 is 'c', since 990 % 26 is 2, and byte 991 is 'd'.
        for (int i = 0; i < 1000; ++i) content_.push_back(static_cast<char>('a' + i % 26));
        // The unnamed stream is closed at the end of this statement, so the file is complete
        // before stat reads its time.
        std::ofstream(dir_ / "clip.jpg", std::ios::binary) << content_;
        struct stat st {};
        ASSERT_EQ(::stat((dir_ / "clip.jpg").c_str(), &st), 0);
        // Whole seconds only, because an HTTP date has no fraction to compare with.
        mtime_ = st.st_mtim.tv_sec;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Request and response are new on each call, so no header of one case can show up in the next.
    Response serve(const HeaderList& headers, const std::string& name = "clip.jpg") {
        Request req;
        req.Method = "GET";
        req.Headers = headers;
        Response resp;
        Settings conf;
        HttpContext http(req, resp, conf, nullptr);
        ServeFile(http, (dir_ / name).string());
        return resp;
    }

    fs::path dir_;
    std::string content_;
    int64_t mtime_ = 0;
};

// A single valid range is answered with 206 and cut to the file: "bytes=900-5000" gives 900 to
// 999, and "bytes=-5" starts at 1000 - 5 = 995. A list of ranges or another unit is ignored and
// the whole file sent with 200. A range that starts past the end, runs backwards, is empty or
// can't be read as numbers gives 416.
TEST_F(FileServe, RangesAnswerTheirBytesOrTheWholeFileOr416) {
    struct Case {
        const char* range;
        int status;
        size_t first, length;  // of the body within the file
        const char* contentRange;
    };
    const std::vector<Case> cases = {
        {"", 200, 0, 1000, ""},
        {"bytes=0-99", 206, 0, 100, "bytes 0-99/1000"},
        {"bytes=990-", 206, 990, 10, "bytes 990-999/1000"},
        {"bytes=-5", 206, 995, 5, "bytes 995-999/1000"},
        {"bytes=900-5000", 206, 900, 100, "bytes 900-999/1000"},
        {"bytes=-5000", 206, 0, 1000, "bytes 0-999/1000"},
        {"bytes=0-1,5-6", 200, 0, 1000, ""},
        {"items=0-5", 200, 0, 1000, ""},
        {"bytes=1000-", 416, 0, 0, "bytes */1000"},
        {"bytes=5000-6000", 416, 0, 0, "bytes */1000"},
        {"bytes=5-3", 416, 0, 0, "bytes */1000"},
        {"bytes=-0", 416, 0, 0, "bytes */1000"},
        {"bytes=abc", 416, 0, 0, "bytes */1000"},
        {"bytes=99999999999999999999999-", 416, 0, 0, "bytes */1000"},
        {"bytes=0-99999999999999999999999", 416, 0, 0, "bytes */1000"},
        {"bytes=--5", 416, 0, 0, "bytes */1000"},
        {"bytes=", 416, 0, 0, "bytes */1000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        HeaderList h;
        // The empty case sends no Range header at all.
        if (*c.range) h.emplace_back("Range", c.range);
        const Response r = serve(h);
        EXPECT_EQ(r.Status, c.status);
        // The 200 rows expect an empty text here, so a Content-Range on a whole-file answer fails
        // the test.
        EXPECT_EQ(r.Header("Content-Range"), c.contentRange);
        if (c.status != 416) {
            EXPECT_EQ(r.Body, content_.substr(c.first, c.length));
            EXPECT_EQ(r.Header("Content-Type"), "image/jpeg");
            EXPECT_EQ(r.Header("Accept-Ranges"), "bytes");
        }
    }
}

TEST_F(FileServe, ConditionalRequestsAnswer304OnlyWhenTheFileIsUnchanged) {
    // The tag is taken from the server's own answer, so the test doesn't depend on how it is
    // formed. It must come first, as the cases below are built with it.
    const std::string etag = serve({}).Header("ETag");
    ASSERT_FALSE(etag.empty());
    EXPECT_EQ(serve({}).Header("Last-Modified"), HttpDate(mtime_));
    struct Case {
        const char* what;
        HeaderList headers;
        int status;
    };
    // A date equal to or later than the file's gives 304, an earlier or unreadable one the whole
    // file. Tags match even when weak or within a list. When both headers are sent the tag
    // decides: "other" with a date 60 seconds later gives 200, though the date alone would give
    // 304. A match also comes before the range, so 304 is sent and not 206.
    const std::vector<Case> cases = {
        {"modified since: same second", {{"If-Modified-Since", HttpDate(mtime_)}}, 304},
        {"modified since: later", {{"If-Modified-Since", HttpDate(mtime_ + 60)}}, 304},
        {"modified since: earlier", {{"If-Modified-Since", HttpDate(mtime_ - 60)}}, 200},
        {"modified since: no date", {{"If-Modified-Since", "yesterday"}}, 200},
        {"none match: its tag", {{"If-None-Match", etag}}, 304},
        {"none match: weak and listed", {{"If-None-Match", "\"x\", W/" + etag}}, 304},
        {"none match: another tag", {{"If-None-Match", "\"other\""}}, 200},
        {"none match decides over the date",
         {{"If-None-Match", "\"other\""}, {"If-Modified-Since", HttpDate(mtime_ + 60)}},
         200},
        {"a range that is not modified", {{"If-None-Match", etag}, {"Range", "bytes=0-1"}}, 304},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Response r = serve(c.headers);
        EXPECT_EQ(r.Status, c.status);
        if (c.status == 304) EXPECT_TRUE(r.Body.empty());
        else EXPECT_EQ(r.Body, content_);
    }
}

// Anything but a regular file at the name itself is answered like a missing one, be it a folder or
// a link to a file that would be served.
TEST_F(FileServe, MissingFilesAndFoldersAre404AndTypesComeFromTheName) {
    EXPECT_EQ(serve({}, "absent.jpg").Status, 404);
    fs::create_directories(dir_ / "sub");
    EXPECT_EQ(serve({}, "sub").Status, 404);
    fs::create_symlink(dir_ / "clip.jpg", dir_ / "link.jpg");
    EXPECT_EQ(serve({}, "link.jpg").Status, 404) << "a symlink at the name is not followed";
    std::ofstream(dir_ / "a.mp4") << "x";
    std::ofstream(dir_ / "a.unknownext") << "x";
    // Both files hold the same single byte, so the type can come only from the extension; an
    // unknown one falls back to the general binary type.
    EXPECT_EQ(serve({}, "a.mp4").Header("Content-Type"), "video/mp4");
    EXPECT_EQ(serve({}, "a.unknownext").Header("Content-Type"), "application/octet-stream");
    std::ofstream(dir_ / "empty.jpg");
    // An empty file has no byte 0, so even "bytes=0-" can't be satisfied, while the same file
    // without a range is an ordinary 200.
    const Response empty = serve({{"Range", "bytes=0-"}}, "empty.jpg");
    EXPECT_EQ(empty.Status, 416);
    EXPECT_EQ(serve({}, "empty.jpg").Status, 200);
}

// The fixed pair of text and seconds pins both directions, so reader and writer can't be wrong in
// the same way and still agree. The whole text must be a date: anything after "GMT" is refused,
// and so is an empty text.
TEST(HttpDates, ReadBackWhatIsWritten) {
    int64_t t = 0;
    ASSERT_TRUE(ParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT", t));
    EXPECT_EQ(t, 784111777);
    EXPECT_EQ(HttpDate(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_FALSE(ParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT trailing", t));
    EXPECT_FALSE(ParseHttpDate("", t));
}

}  // namespace
}  // namespace pellwin::httpserver
