// The cloud-file download through a whole agent: an MP4 made at test time
// with libavformat under the download folder, served inline (ranges too) or
// as an attachment with its seven headers in order; ids refused by the one
// id check before any path is made; the previous day's folder searched
// after today's; a large file sent with flat memory.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "common/global/conf.h"
#include "controller/cloudpaths.h"
#include "controller/httpc/cloudfiledown.h"
#include "fake_media/media_file.h"
#include "httpc_fixture.h"
#include "support/loopback_socket.h"

namespace pellwin::httpc_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Used both to register the handler and to build each request target.
constexpr const char* kRoute = "/v3/useragent/cloudfiledown";

// A file that cannot be opened gives an empty string, not an error, so a caller should know that
// its file has content before comparing.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A GET on a connection of its own that the server closes: the head as
// sent and the body bytes, or only their count.
struct RawAnswer {
    std::string head;
    std::string body;
    uint64_t bodyBytes = 0;
};
// A failed connect or send gives an empty answer, and a timeout gives what had arrived by then, so
// callers check the head first. With keepBody false the body is counted but not stored.
RawAnswer rawGet(uint16_t port, const std::string& token, const std::string& target, bool keepBody = true) {
    testsupport::Socket s(SOCK_STREAM, port);
    RawAnswer a;
    if (!s.ok()) return a;
    // The server is asked to close because the loop below reads to the end of the stream and never
    // looks at Content-Length.
    const std::string req =
        Sprintf("GET %s HTTP/1.1\r\nHost: x\r\nX-Pellwin-Token: %s\r\nConnection: close\r\n\r\n", target, token);
    if (!s.Send(Bytes(req.begin(), req.end()))) return a;
    // One buffer for the whole answer: a large body costs no allocations,
    // so the memory it leaves behind is the server's.
    std::string got;
    std::vector<char> buf(64 * 1024);
    for (;;) {
        pollfd p{s.fd(), POLLIN, 0};
        // The 10 seconds apply to each wait for data, not to the whole transfer.
        if (::poll(&p, 1, 10000) <= 0) break;
        const long n = ::recv(s.fd(), buf.data(), buf.size(), 0);
        if (n <= 0) break;
        if (a.head.empty()) {
            got.append(buf.data(), static_cast<size_t>(n));
            // The search covers all that was gathered so far, so a blank line split over two reads
            // is still found.
            const size_t end = got.find("\r\n\r\n");
            if (end == std::string::npos) continue;
            // Keeps the last header's own line end and drops the blank line. In "A: b\r\n\r\nxyz"
            // the end is 4, the head is "A: b\r\n" and the body starts at 8, so each header can be
            // matched together with its "\r\n".
            a.head = got.substr(0, end + 2);
            const std::string rest = got.substr(end + 4);
            a.bodyBytes += rest.size();
            if (keepBody) a.body += rest;
            continue;
        }
        a.bodyBytes += static_cast<uint64_t>(n);
        if (keepBody) a.body.append(buf.data(), static_cast<size_t>(n));
    }
    return a;
}

class CloudFileDown : public AgentTest {
protected:
    // The download route is added through moreRoutes when the agent starts, and the tests of the
    // suite share that agent. Sessions and files are made per test.
    static void SetUpTestSuite() {
        testsupport::AgentOptions o;
        o.moreRoutes = [](httpserver::Server& s) {
            s.Routes().Add(kRoute, httpserver::Make<controller::httpc::HandleCloudFileDownController>(),
                           "HandleCloudFileDownController");
        };
        StartAgent(o);
    }
    void SetUp() override {
        AgentTest::SetUp();
        sid = agent().CreateSession();
        ASSERT_FALSE(sid.empty());
    }
    void TearDown() override {
        std::error_code ec;
        // The error code keeps a file that is already gone from throwing. Only files are removed;
        // the did folders stay.
        for (const auto& p : made) fs::remove(p, ec);
        AgentTest::TearDown();
    }

    // An MP4 of 25 frames under the day folder of `when` (today: now).
    std::string makeMp4(const std::string& did, const std::string& fid, std::time_t when = std::time(nullptr)) {
        // For "ABC" and "7" this gives ABC/ABC_7.mp4 under the day folder, the layout in which the
        // handler looks.
        const std::string dir = controller::GetCloudDownPathAt(when) + "/" + did;
        fs::create_directories(dir);
        const std::string path = dir + "/" + did + "_" + fid + ".mp4";
        fake_media::MediaFileContent content;
        content.video = fake_media::makeH264Frames(25, 320, 240);
        EXPECT_TRUE(fake_media::writeMediaFile(path, content)) << path;
        made.push_back(path);
        return path;
    }
    std::string target(const std::string& query) { return std::string(kRoute) + "?" + query; }
    // Values go in as written, so a caller has to percent-encode special characters itself, and
    // `more` must begin with "&".
    std::string query(const std::string& did, const std::string& fid, const std::string& more = "") {
        return Sprintf("file_id=%s&did=%s&session_id=%s%s", fid, did, sid, more);
    }

    std::string sid;
    std::vector<std::string> made;
};

TEST_F(CloudFileDown, InlineWithRangesAndAsAnAttachment) {
    const std::string path = makeMp4("ABC", "7");
    const std::string file = slurp(path);
    // Keeps bytes 100-199 inside the file, and rules out that an empty slurp is compared with an
    // empty body.
    ASSERT_GT(file.size(), 200u);
    Client c(agent());

    const Answer inlined = c.Call("GET", target(query("ABC", "7", "&is_web=true")));
    EXPECT_EQ(inlined.status, 200);
    EXPECT_EQ(inlined.header("content-type"), "video/mp4");
    EXPECT_FALSE(inlined.has("content-disposition"));
    EXPECT_EQ(inlined.body, file);

    // Both ends of a byte range count, so 100-199 is 100 bytes.
    const Answer part = c.Call("GET", target(query("ABC", "7", "&is_web=1")), "", {{"Range", "bytes=100-199"}});
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.header("content-type"), "video/mp4");
    EXPECT_EQ(part.header("content-range"), Sprintf("bytes 100-199/%d", file.size()));
    EXPECT_EQ(part.body, file.substr(100, 100));

    // The attachment's headers, in the order they are set.
    const RawAnswer attached = rawGet(agent().Port(), agent().Token(), target(query("ABC.mp4", "7", "&is_web=yes")));
    EXPECT_EQ(attached.head.rfind("HTTP/1.1 200", 0), 0u) << attached.head;
    EXPECT_EQ(attached.body, file);
    const char* order[] = {"Content-Disposition: attachment; filename=ABC_7.mp4\r\n",
                           "Content-Description: File Transfer\r\n",
                           "Content-Type: video/mp4\r\n",
                           "Content-Transfer-Encoding: binary\r\n",
                           "Expires: 0\r\n",
                           "Cache-Control: must-revalidate\r\n",
                           "Pragma: public\r\n"};
    size_t at = 0;
    for (const char* h : order) {
        // Each search starts where the last header was found, so a header standing earlier than
        // its turn is not found.
        const size_t found = attached.head.find(h, at);
        ASSERT_NE(found, std::string::npos) << h << " in order in\n" << attached.head;
        at = found;
    }
    const Answer noFlag = c.Call("GET", target(query("A.mp4BC", "7")));
    EXPECT_EQ(noFlag.header("content-disposition"), "attachment; filename=ABC_7.mp4") << "A.mp4BC is ABC";
}

TEST_F(CloudFileDown, IdsAndSessionsAreCheckedBeforeAnyPath) {
    // AB_9.mp4 exists, so the refusals for did AB below cannot come from a missing file.
    makeMp4("AB", "9");
    Client c(agent());
    const std::string long200(200, 'a');
    // The escapes stand for a backslash (%5C), a NUL (%00) and a slash (%2F), so the check has to
    // work on decoded values. A did of ".mp4" is refused because nothing is left of it once ".mp4"
    // is taken out.
    const struct {
        const char* name;
        std::string query;
        uint64_t result;
        std::string text;
    } refused[] = {
        {"did .mp4 alone", query(".mp4", "9"), 102, "参数错误"},
        {"a parent element", query("../x", "9"), 102, "参数错误"},
        {"a separator", query("a/b", "9"), 102, "参数错误"},
        {"a backslash", query("a%5Cb", "9"), 102, "参数错误"},
        {"a NUL", query("a%00b", "9"), 102, "参数错误"},
        {"200 characters", query(long200, "9"), 102, "参数错误"},
        {"no file id", Sprintf("did=AB&session_id=%s", sid), 102, "参数错误"},
        {"a file id of letters", query("AB", "9x"), 102, "参数错误"},
        {"a file id going up", query("AB", "..%2F9"), 102, "参数错误"},
        {"no session", "file_id=9&did=AB", 120, "SessionId: , 不存在"},
        {"an unknown session", "file_id=9&did=AB&session_id=nobody", 120, "SessionId: nobody, 不存在"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        const Answer a = c.Call("GET", target(r.query));
        // A refusal is still HTTP 200; the failure shows only in the envelope's result and text.
        EXPECT_EQ(a.status, 200);
        EXPECT_EQ(a.header("content-type"), "application/json; charset=utf-8");
        const Envelope e = ParseEnvelope(a.body);
        EXPECT_EQ(e.result, r.result);
        EXPECT_EQ(e.errorMsg, r.text);
        EXPECT_EQ(e.body, R"("")");
    }
    // A missing file is the file server's 404, not a failure reply.
    for (const char* web : {"&is_web=true", ""}) {
        const Answer missing = c.Call("GET", target(query("AB", "10", web)));
        EXPECT_EQ(missing.status, 404) << web;
        EXPECT_EQ(missing.body.find("\"result\""), std::string::npos) << missing.body;
    }
    EXPECT_EQ(c.Call("POST", target(query("AB", "9")), "{}").status, 405);
    EXPECT_EQ(c.Call("GET", target(query("AB.mp4", "9", "&is_web=True"))).status, 200) << "AB.mp4 is AB";
}

TEST_F(CloudFileDown, YesterdaysFolderIsSearchedAfterTodays) {
    const std::time_t now = std::time(nullptr);
    const std::string old = makeMp4("DAY", "3", now - 86400);
    Client c(agent());
    // Today's folder has no DAY_3.mp4 yet, so only the second search can find one.
    const Answer late = c.Call("GET", target(query("DAY", "3", "&is_web=true")));
    EXPECT_EQ(late.status, 200) << "converted before midnight, asked after";
    EXPECT_EQ(late.body, slurp(old));

    // Today's file wins over yesterday's.
    const std::string today = makeMp4("DAY", "3", now);
    // Both files are made from the same frames. The added bytes make them differ, and the last
    // check confirms it, as equal files would not show which one was served.
    std::ofstream(today, std::ios::binary | std::ios::app) << "today";
    const Answer fresh = c.Call("GET", target(query("DAY", "3", "&is_web=true")));
    EXPECT_EQ(fresh.body, slurp(today));
    EXPECT_NE(slurp(today), slurp(old));
}

TEST(CloudFileDownNames, DispositionAndSpellings) {
    EXPECT_EQ(controller::httpc::AttachmentDisposition("ABC_7.mp4"), "filename=ABC_7.mp4");
    // A name with characters that need escaping gets a second, percent-encoded form beside the
    // plain one: the space becomes %20, and 片 below becomes its three UTF-8 bytes. The marks in
    // "a$&+:=@~" need none, so that name stays single.
    EXPECT_EQ(controller::httpc::AttachmentDisposition("my clip.mp4"),
              "filename=my clip.mp4; filename*=utf-8''my%20clip.mp4");
    EXPECT_EQ(controller::httpc::AttachmentDisposition("a$&+:=@~.mp4"), "filename=a$&+:=@~.mp4");
    EXPECT_EQ(controller::httpc::AttachmentDisposition("片.mp4"), "filename=片.mp4; filename*=utf-8''%E7%89%87.mp4");
    for (const char* yes : {"1", "t", "T", "TRUE", "true", "True"}) EXPECT_TRUE(controller::httpc::ParseIsWeb(yes)) << yes;
    // The spellings are matched exactly: mixed case such as "tRUE" and a leading space both count
    // as false.
    for (const char* no : {"0", "f", "F", "FALSE", "false", "False", "yes", "", "tRUE", " 1"})
        EXPECT_FALSE(controller::httpc::ParseIsWeb(no)) << no;
    EXPECT_EQ(controller::httpc::WithoutMp4("A.mp4B.mp4"), "AB");
    // Taking ".mp4" out of the middle joins ".m" and "p4" into a new ".mp4", which is not looked
    // at again. The result can thus still contain the text that was removed.
    EXPECT_EQ(controller::httpc::WithoutMp4(".m.mp4p4"), ".mp4") << "one pass takes what it finds, the rest stays";
}

// The most memory the process has held so far, in KiB: a body held whole
// raises it by the body's size even when it is freed again.
long peakKiB() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

TEST_F(CloudFileDown, ALargeFileGoesOutWithFlatMemory) {
    // 200 MiB, or 209715200 bytes, well above the 64 MiB by which the peak may grow below.
    constexpr uint64_t kSize = 200ull << 20;
    const std::string dir = controller::GetCloudDownPath() + "/BIG";
    fs::create_directories(dir);
    const std::string path = dir + "/BIG_1.mp4";
    // Noted before the file is made, so TearDown removes it even when one of the asserts below
    // ends the test.
    made.push_back(path);
    {
        // Sparse but for a marked stretch in the middle.
        const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        // Sets the length without writing data: the holes read as zeros and take next to no disk
        // space.
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kSize)), 0);
        std::string mark(4096, '\0');
        for (size_t i = 0; i < mark.size(); ++i) mark[i] = static_cast<char>('a' + i % 26);
        ASSERT_EQ(::pwrite(fd, mark.data(), mark.size(), static_cast<off_t>(kSize / 2)), 4096);
        ::close(fd);
    }
    const long before = peakKiB();
    // The peak is that of this process, which runs the agent too, so the client must not keep the
    // body: its own copy would count against the limit.
    const RawAnswer whole = rawGet(agent().Port(), agent().Token(), target(query("BIG", "1", "&is_web=true")), false);
    const long after = peakKiB();
    EXPECT_EQ(whole.head.rfind("HTTP/1.1 200", 0), 0u) << whole.head;
    EXPECT_NE(whole.head.find("Content-Length: " + std::to_string(kSize)), std::string::npos) << whole.head;
    EXPECT_EQ(whole.bodyBytes, kSize);
    // peakKiB counts in KiB, so 64 * 1024 is 64 MiB.
    EXPECT_LT(after - before, 64 * 1024) << "the file is not held in memory\n" << whole.head;

    Client c(agent());
    // Ten bytes into the marked stretch, which begins at 100 MiB and is 4096 bytes long, so all
    // 100 bytes asked for lie within it.
    const uint64_t mid = kSize / 2 + 10;
    const Answer part = c.Call("GET", target(query("BIG", "1", "&is_web=true")), "",
                               {{"Range", Sprintf("bytes=%d-%d", mid, mid + 99)}});
    EXPECT_EQ(part.status, 206);
    ASSERT_EQ(part.body.size(), 100u);
    // The first byte is 'a' + 10, a 'k', and at i = 16 the letters start again at 'a'. A range
    // served from the wrong offset gives zeros or shifted letters.
    for (size_t i = 0; i < 100; ++i) ASSERT_EQ(part.body[i], static_cast<char>('a' + (10 + i) % 26)) << i;
}

}  // namespace
}  // namespace pellwin::httpc_test
