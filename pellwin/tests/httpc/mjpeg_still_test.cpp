// The still picture of the MJPEG view ("screen" above 0): served as
// image/jpeg from a folder of the agent's user alone, written whole before
// anyone reads it, never through a planted symlink, and 404 when no picture
// comes.
#include <sys/stat.h>

#include <fstream>
#include <future>

#include "live_links.h"

namespace pellwin::httpc_test {
namespace {

namespace fs = std::filesystem;

class MjpegStill : public LiveLinks {
protected:
    void streaming(const Opened& o) {
        scriptPlays(o);
        ASSERT_EQ(getFlv(o).result, 0u);
        sendAudio(o);
    }
    std::string stillTarget(const std::string& did) {
        return signedTarget(did, common::GetTimeSec()) + "&&screen=1";
    }
    // A still request on its own connection, answered once a picture comes.
    std::future<Answer> askStill(const std::string& did) {
        const std::string target = stillTarget(did);
        return std::async(std::launch::async, [this, target] { return mjpegGet(target); });
    }
    fs::path folder() const { return runtime_ / "pellwin" / "mjpeg"; }
    static unsigned modeOf(const fs::path& p) {
        struct stat st {};
        return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
    }
    static std::string readFile(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void expectRefused99(const Answer& a) {
        EXPECT_EQ(a.status, 404);
        const Envelope e = ParseEnvelope(a.body);
        ASSERT_TRUE(e.ok) << a.body;
        EXPECT_EQ(e.result, 99u);
        EXPECT_FALSE(e.errorMsg.empty());
    }
};

TEST_F(MjpegStill, TwoRequestsEachGetTheWholePictureFromAPrivateFolder) {
    auto o = open("ms-cam");
    streaming(o);
    auto first = askStill("ms-cam");
    auto second = askStill("ms-cam");
    ASSERT_TRUE(waitUntil([&] { return viewers("ms-cam") == 2; }));
    const auto jpeg = fake_media::makeJpegFrames(1, 640, 480);
    sendVideo(o, kJpegFormat, jpeg[0], true);
    const std::string want(jpeg[0].begin(), jpeg[0].end());
    for (auto* f : {&first, &second}) {
        const Answer a = f->get();
        EXPECT_EQ(a.status, 200);
        EXPECT_EQ(a.header("content-type"), "image/jpeg");
        EXPECT_EQ(a.body, want);
    }
    EXPECT_EQ(modeOf(folder()), 0700u);
    EXPECT_EQ(modeOf(folder() / "ms-cam.jpg"), 0600u);
    EXPECT_EQ(readFile(folder() / "ms-cam.jpg"), want) << "the picture stays until the next";
    EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 1) << "no temporary left";
    ASSERT_TRUE(waitUntil([&] { return viewers("ms-cam") == 0; }));

    // "screen" of letters is the stream.
    MjpegViewer v(agent().Port(), signedTarget("ms-cam", common::GetTimeSec()) + "&&screen=abc", agent().Token());
    ASSERT_TRUE(waitUntil([&] { return !v.Head().empty(); }));
    EXPECT_NE(v.Head().find("multipart/x-mixed-replace;boundary="), std::string::npos) << v.Head();
}

TEST_F(MjpegStill, APlantedSymlinkIsNotFollowed) {
    auto o = open("ms-link");
    streaming(o);
    const auto jpeg = fake_media::makeJpegFrames(1);
    const fs::path elsewhere = runtime_ / "elsewhere";
    fs::create_directories(elsewhere);
    const fs::path victim = elsewhere / "victim.txt";
    std::ofstream(victim) << "untouched";

    struct Case {
        const char* what;
        std::function<void()> plant;
    };
    const std::vector<Case> cases = {
        {"at the folder",
         [&] {
             fs::create_directories(runtime_ / "pellwin");
             fs::remove_all(folder());
             fs::create_directory_symlink(elsewhere, folder());
         }},
        {"at the picture",
         [&] {
             fs::remove_all(folder());
             fs::create_directories(folder());
             fs::permissions(folder(), fs::perms::owner_all);
             fs::create_symlink(victim, folder() / "ms-link.jpg");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.plant();
        auto still = askStill("ms-link");
        ASSERT_TRUE(waitUntil([&] { return viewers("ms-link") == 1; }));
        sendVideo(o, kJpegFormat, jpeg[0], true);
        expectRefused99(still.get());
        EXPECT_EQ(readFile(victim), "untouched");
        EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1);
        ASSERT_TRUE(waitUntil([&] { return viewers("ms-link") == 0; }));
    }
    EXPECT_FALSE(logs.Records("util.CreateFile(", "error").empty());

    // A folder that others may enter is refused too.
    fs::remove_all(folder());
    fs::create_directories(folder());
    fs::permissions(folder(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    auto still = askStill("ms-link");
    ASSERT_TRUE(waitUntil([&] { return viewers("ms-link") == 1; }));
    sendVideo(o, kJpegFormat, jpeg[0], true);
    expectRefused99(still.get());
}

TEST_F(MjpegStill, AQueueClosedBeforeAPictureAnswers404) {
    auto o = open("ms-close");
    streaming(o);
    auto still = askStill("ms-close");
    ASSERT_TRUE(waitUntil([&] { return viewers("ms-close") == 1; }));
    live_->srv->Session->CloseSession("ms-close");
    const Answer a = still.get();
    EXPECT_EQ(a.status, 404);
    EXPECT_TRUE(a.body.empty() || a.body == "Not Found") << a.body;
    ASSERT_TRUE(waitUntil([&] { return !logs.Records("sub.Frame, did: ms-close, is not ok.", "error").empty(); }));
}

}  // namespace
}  // namespace pellwin::httpc_test
