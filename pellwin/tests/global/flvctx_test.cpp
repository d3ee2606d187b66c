// FlvCtx: the dump files of listed devices on a real folder, the PCM
// buffer, the talk-back pull registry, the key-frame flag and the one
// recording per stream.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "common/global/conf.h"
#include "common/global/flvctx.h"
#include "liveengine/engine/engine.h"
#include "qorvrtsp/qorvlivesrv/client.h"
#include "qorvrtsp/qorvlivesrv/group.h"
#include "support/log_capture.h"

namespace pellwin::global {
namespace {

namespace fs = std::filesystem;

// One did is on the audio list only and the other on the video list only, so a dump made through
// the wrong list shows up as a wrong file.
constexpr const char* kAudioDid = "AAC-1";
constexpr const char* kVideoDid = "VID-1";

// Reads the bytes as they are. A file that cannot be opened gives an empty string, so a missing
// dump fails the comparison with its expected text instead of throwing.
std::string fileText(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Every regular file below `root`, relative to it.
std::set<std::string> filesUnder(const fs::path& root) {
    std::set<std::string> out;
    std::error_code ec;
    // The iterator below throws on a missing folder. Returning an empty set lets a test that
    // expects no dumps run before any folder exists.
    if (!fs::exists(root, ec)) return out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out.insert(fs::relative(e.path(), root).string());
    return out;
}

// Gives each test its own temporary folder and points the global PrivateConf at it. The old
// settings are put back afterwards, since other tests in the process read the same object.
class FlvCtxTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // string literal.
        char tmpl[] = "/tmp/pellwin-flvctx-XXXXXX";
        dir = ::mkdtemp(tmpl);
        saved = PrivateConf;
        // Neither rec nor dump is created here; the first dump has to make its own folders.
        PrivateConf.RecordDir = (dir / "rec").string();
        PrivateConf.DumpDir = (dir / "dump").string();
        PrivateConf.RecordAacDids = {kAudioDid};
        PrivateConf.RecordVideoDids = {kVideoDid};
        PrivateConf.Factory.Enable = false;
    }
    void TearDown() override {
        PrivateConf = saved;
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    fs::path dir;
    PrivateConfig saved;
};

// Each case runs on emptied folders and compares the whole set of files, so an extra file fails as
// surely as a missing one.
TEST_F(FlvCtxTest, DumpsGoToTheFilesOfTheirOperation) {
    // For format 4 the second argument of AppendVideo decides: 79 is still a picture and 80 goes
    // to the stream dump, while factory mode moves that border to 80000. The cases sit on both
    // sides of each border.
    struct Case {
        const char* name;
        bool factory;
        std::function<void(FlvCtx&)> call;
        std::set<std::string> files;  // below the temporary folder
    } cases[] = {
        {"unlisted did dumps nothing", false,
         [](FlvCtx& c) {
             c.AppendAudio("OTHER", 1, ToBytes("a"), 101);
             c.AppendCAudio("OTHER", 1, ToBytes("a"), 101);
             c.AppendA2DIn("OTHER", 1, ToBytes("a"));
             c.AppendA2DOut("OTHER", 1, ToBytes("a"));
             // Formats 1 and 3 end in different kinds of file, stream dump and picture, so both
             // are tried with the unlisted did.
             c.AppendVideo("OTHER", 1, 1, ToBytes("v"), true, 1);
             c.AppendVideo("OTHER", 1, 1, ToBytes("v"), true, 3);
         },
         {}},
        {"the lists match exactly", false,
         [](FlvCtx& c) {
             // A did differing only in case, or by a trailing blank as in the next call, does not
             // match its list entry.
             c.AppendAudio("aac-1", 1, ToBytes("a"), 101);
             c.AppendVideo("VID-1 ", 1, 1, ToBytes("v"), true, 1);
         },
         {}},
        {"audio into record_dir", false, [](FlvCtx& c) { c.AppendAudio(kAudioDid, 1000, ToBytes("a"), 101); },
         {"rec/AAC-1/1000.audio.101"}},
        {"converted audio into dump_dir", false,
         [](FlvCtx& c) { c.AppendCAudio(kAudioDid, 1000, ToBytes("a"), 102); }, {"dump/AAC-1/1000.audio.102"}},
        {"talk-back audio into dump_dir", false,
         [](FlvCtx& c) {
             // The two directions keep separate dumps, each named after the stamp of its own first
             // call: 7 for the input and 8 for the output.
             c.AppendA2DIn(kAudioDid, 7, ToBytes("i"));
             c.AppendA2DOut(kAudioDid, 8, ToBytes("o"));
         },
         {"dump/AAC-1/7_a2d_in.audio", "dump/AAC-1/8_a2d_out.audio"}},
        {"audio lists do not dump video", false, [](FlvCtx& c) { c.AppendVideo(kAudioDid, 1, 5, ToBytes("v"), true, 1); },
         {}},
        {"format 4 below the limit is a picture", false,
         [](FlvCtx& c) { c.AppendVideo(kVideoDid, 79, 5, ToBytes("j"), true, 4); }, {"rec/VID-1/0001/000079.jpeg"}},
        {"format 4 at the limit goes to the stream dump", false,
         [](FlvCtx& c) { c.AppendVideo(kVideoDid, 80, 5, ToBytes("j"), true, 4); }, {"rec/VID-1/5.video.4"}},
        {"factory mode raises the limit", true,
         [](FlvCtx& c) { c.AppendVideo(kVideoDid, 79999, 5, ToBytes("j"), true, 4); },
         {"rec/VID-1/0001/079999.jpeg"}},
        {"factory limit itself goes to the stream dump", true,
         [](FlvCtx& c) { c.AppendVideo(kVideoDid, 80000, 5, ToBytes("j"), true, 4); }, {"rec/VID-1/5.video.4"}},
        {"format 3 is always a picture", false,
         [](FlvCtx& c) { c.AppendVideo(kVideoDid, 123456, 5, ToBytes("j"), false, 3); },
         {"rec/VID-1/0001/123456.jpeg"}},
        {"other video formats go to the stream dump", false,
         [](FlvCtx& c) { c.AppendVideo(kVideoDid, 1, 5, ToBytes("h"), true, 1); }, {"rec/VID-1/5.video.1"}},
    };
    for (const auto& c : cases) {
        std::error_code ec;
        fs::remove_all(dir / "rec", ec);
        fs::remove_all(dir / "dump", ec);
        // The switch is global and would carry over from the case before, so it is set on every
        // round.
        PrivateConf.Factory.Enable = c.factory;
        {
            // The context ends with this block, so no dump of one case is still open when the
            // folder is listed or when the next case empties it.
            FlvCtx ctx("u1");
            // Idx becomes the picture folder, padded to four digits, and the frame number is
            // padded to six: frame 79 lands in rec/VID-1/0001/000079.jpeg. The tests that leave
            // Idx alone expect folder 0000.
            ctx.Idx = 1;
            c.call(ctx);
        }
        std::set<std::string> got = filesUnder(dir);
        EXPECT_EQ(got, c.files) << c.name;
    }
}

// Only the call that opens a dump gives it its name. The audio stamped 2000 with format 102
// therefore joins 1000.audio.101, and the video stamped 30 with format 2 joins 10.video.1.
TEST_F(FlvCtxTest, AnOpenDumpTakesLaterCallsWhateverTheirStampAndFormat) {
    FlvCtx ctx;
    ctx.AppendAudio(kAudioDid, 1000, ToBytes("ab"), 101);
    ctx.AppendAudio(kAudioDid, 2000, ToBytes("cd"), 102);
    ctx.AppendVideo(kVideoDid, 90, 10, ToBytes("v1"), true, 1);
    ctx.AppendVideo(kVideoDid, 5, 20, ToBytes("p"), true, 4);  // a picture between the stream's frames
    ctx.AppendVideo(kVideoDid, 91, 30, ToBytes("v2"), false, 2);
    // The context is still alive here, so the bytes must be readable in the file after each call
    // and not only once the dump is closed.
    EXPECT_EQ(fileText(dir / "rec/AAC-1/1000.audio.101"), "abcd");
    EXPECT_EQ(fileText(dir / "rec/VID-1/10.video.1"), "v1v2");
    EXPECT_EQ(fileText(dir / "rec/VID-1/0000/000005.jpeg"), "p");
    // Two stream dumps and one picture: no file may appear under the later stamps 2000, 20 or 30.
    EXPECT_EQ(filesUnder(dir).size(), 3u);
}

TEST_F(FlvCtxTest, CloseAudioThenAppendStartsAFileNamedAfterTheNewCall) {
    fs::create_directories(dir / "rec/AAC-1");
    // The unnamed stream is destroyed at the end of this statement, so the old bytes are on disk
    // before the dump opens the same path.
    std::ofstream(dir / "rec/AAC-1/3000.audio.102") << "stale bytes";
    FlvCtx ctx;
    ctx.AppendAudio(kAudioDid, 1000, ToBytes("old"), 101);
    ctx.CloseAudio();
    ctx.AppendAudio(kAudioDid, 3000, ToBytes("new"), 102);
    EXPECT_EQ(fileText(dir / "rec/AAC-1/1000.audio.101"), "old");
    EXPECT_EQ(fileText(dir / "rec/AAC-1/3000.audio.102"), "new");  // emptied first

    // Video follows the same rule: after CloseVideo the next frame opens 2.video.1 instead of
    // growing 1.video.1.
    ctx.AppendVideo(kVideoDid, 100, 1, ToBytes("a"), true, 1);
    ctx.CloseVideo();
    ctx.AppendVideo(kVideoDid, 101, 2, ToBytes("b"), true, 1);
    EXPECT_EQ(fileText(dir / "rec/VID-1/1.video.1"), "a");
    EXPECT_EQ(fileText(dir / "rec/VID-1/2.video.1"), "b");
}

// A failed folder costs the bytes of that call and one warning. Nothing is remembered, so the same
// context works again once the obstacle is gone.
TEST_F(FlvCtxTest, AFolderThatCannotBeMadeLosesOnlyThatCall) {
    testsupport::LogCapture logs;
    // A plain file where the device's folder should be.
    fs::create_directories(dir / "rec");
    std::ofstream(dir / "rec/AAC-1") << "in the way";
    std::ofstream(dir / "rec/VID-1") << "in the way";
    FlvCtx ctx;
    ctx.AppendAudio(kAudioDid, 1000, ToBytes("lost"), 101);
    ctx.AppendVideo(kVideoDid, 1, 1, ToBytes("lost"), true, 4);
    EXPECT_EQ(logs.Count("common.CreateDir(" + (dir / "rec/AAC-1").string() + "), ", "warn"), 1);
    // The video obstacle sits one level higher than the folder asked for, so the warning names the
    // picture folder VID-1/0000 and not the file in the way.
    EXPECT_EQ(logs.Count("common.CreateDir(" + (dir / "rec/VID-1/0000").string() + "), ", "warn"), 1);

    fs::remove(dir / "rec/AAC-1");
    fs::remove(dir / "rec/VID-1");
    // The file is named after stamp 2000, not 1000, which shows that the lost call left no
    // half-opened dump behind.
    ctx.AppendAudio(kAudioDid, 2000, ToBytes("kept"), 101);
    ctx.AppendVideo(kVideoDid, 2, 1, ToBytes("kept"), true, 4);
    EXPECT_EQ(fileText(dir / "rec/AAC-1/2000.audio.101"), "kept");
    EXPECT_EQ(fileText(dir / "rec/VID-1/0000/000002.jpeg"), "kept");
    EXPECT_EQ(filesUnder(dir).size(), 2u);
    EXPECT_TRUE(logs.Has("AppendAudio, did: AAC-1, create: " + (dir / "rec/AAC-1/2000.audio.101").string() +
                         ", length: 4, OK."));
    EXPECT_TRUE(logs.Has("did: VID-1, save: [" + (dir / "rec/VID-1/0000/000002.jpeg").string() + "], OK."));
}

TEST_F(FlvCtxTest, AFileThatCannotBeCreatedIsTriedAgainByTheNextCall) {
    testsupport::LogCapture logs;
    // A folder with the dump's name: opening it as a file fails.
    fs::create_directories(dir / "dump/AAC-1/10_a2d_out.audio");
    FlvCtx ctx;
    ctx.AppendA2DOut(kAudioDid, 10, ToBytes("lost"));
    EXPECT_EQ(logs.Count("os.Create(" + (dir / "dump/AAC-1/10_a2d_out.audio").string() + "), ", "warn"), 1);
    // The retry uses its own stamp, so the file is 11_a2d_out.audio; the call stamped 12 then
    // finds that dump open and appends to it.
    ctx.AppendA2DOut(kAudioDid, 11, ToBytes("kept"));
    ctx.AppendA2DOut(kAudioDid, 12, ToBytes("+"));
    EXPECT_EQ(fileText(dir / "dump/AAC-1/11_a2d_out.audio"), "kept+");
    // Two calls wrote but only one created the file, so the creation is logged once per file and
    // not once per call.
    EXPECT_EQ(logs.Count("AppendA2DOut, did: AAC-1, create: ", "info"), 1);
}

// Only the audio list counts here: a did listed just for video gives false, and so does one that
// differs in case.
TEST_F(FlvCtxTest, GetRecordTellsTheAudioList) {
    FlvCtx ctx;
    EXPECT_TRUE(ctx.GetRecord(kAudioDid));
    EXPECT_FALSE(ctx.GetRecord(kVideoDid));
    EXPECT_FALSE(ctx.GetRecord("aac-1"));
    EXPECT_FALSE(ctx.GetRecord(""));
}

// AppendPCMBuffer returns the fill after the append, which the test uses to follow the buffer:
// 100, then 61 once 40 bytes are read and one is added.
TEST(FlvCtxPcm, ReadsTakeFromTheFrontAndReportAShortBuffer) {
    FlvCtx ctx;
    Bytes hundred(100);
    // The bytes run from 1 to 100 and are never zero, so they can be told from the zero padding of
    // a short read.
    for (size_t i = 0; i < hundred.size(); ++i) hundred[i] = uint8_t(i + 1);
    EXPECT_EQ(ctx.AppendPCMBuffer(hundred), 100u);

    // Asking for nothing succeeds with an empty result and takes nothing from the buffer.
    auto empty = ctx.ReadPCMBuffer(0);
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty.value().empty());

    auto first = ctx.ReadPCMBuffer(40);
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first.value(), Bytes(hundred.begin(), hundred.begin() + 40));
    EXPECT_EQ(ctx.AppendPCMBuffer(Bytes{200}), 61u);

    // Only 61 bytes are left for the 160 asked. The result is an error that still carries a value:
    // the 61 bytes followed by 99 zeros. Callers must look at hasValue as well as ok, or they lose
    // the tail.
    auto shortRead = ctx.ReadPCMBuffer(160);
    ASSERT_FALSE(shortRead.ok());
    ASSERT_TRUE(shortRead.hasValue());
    Bytes want(hundred.begin() + 40, hundred.end());
    want.push_back(200);
    want.resize(160, 0);
    EXPECT_EQ(shortRead.value(), want);
    EXPECT_EQ(ctx.AppendPCMBuffer({}), 0u);  // nothing left

    // With an empty buffer the read ends in an EOF error.
    auto none = ctx.ReadPCMBuffer(160);
    ASSERT_FALSE(none.ok());
    EXPECT_TRUE(none.error().isEof());
}

// Whether a client was disposed is read from the error text of a further pull, since both a live
// and a disposed client fail on this URL.
TEST(FlvCtxRtmp, DisposingKeepsTheNamesAndRemovingAnUnknownNameDoesNothing) {
    constexpr const char* kDisposed = "qorvlivesrv client disposed";
    // A pull to a URL that is not RTMP fails at once, with another text
    // than a disposed client's.
    constexpr const char* kNotRtmp = "not-a-url";
    FlvCtx ctx;
    auto a = std::make_shared<qorvlivesrv::Client>();
    auto b = std::make_shared<qorvlivesrv::Client>();
    ctx.AddRtmpPub("a", a);
    ctx.AddRtmpPub("b", b);
    EXPECT_TRUE(ctx.HasRtmpPub("a"));
    EXPECT_FALSE(ctx.HasRtmpPub("c"));

    ctx.DelRtmpPub("c");
    EXPECT_TRUE(ctx.HasRtmpPub("a"));
    EXPECT_TRUE(ctx.HasRtmpPub("b"));
    auto pulled = a->Pull(kNotRtmp);
    ASSERT_FALSE(pulled.ok());
    EXPECT_NE(pulled.error().text(), kDisposed);

    // Removing one name also disposes its client; dropping the entry alone would leave the client
    // able to pull.
    ctx.DelRtmpPub("a");
    EXPECT_FALSE(ctx.HasRtmpPub("a"));
    pulled = a->Pull(kNotRtmp);
    ASSERT_FALSE(pulled.ok());
    EXPECT_EQ(pulled.error().text(), kDisposed);

    auto c = std::make_shared<qorvlivesrv::Client>();
    ctx.AddRtmpPub("c", c);
    // Unlike DelRtmpPub, this disposes the clients but leaves their names registered, so
    // HasRtmpPub alone does not tell whether a pull is still alive.
    ctx.DelAllRtmpPub();
    EXPECT_TRUE(ctx.HasRtmpPub("b"));
    EXPECT_TRUE(ctx.HasRtmpPub("c"));
    for (const auto& client : {b, c}) {
        pulled = client->Pull(kNotRtmp);
        ASSERT_FALSE(pulled.ok());
        EXPECT_EQ(pulled.error().text(), kDisposed);
    }

    // A replaced entry: the new client is the one disposed by name.
    auto d = std::make_shared<qorvlivesrv::Client>();
    auto e = std::make_shared<qorvlivesrv::Client>();
    ctx.AddRtmpPub("d", d);
    // Adding under a used name replaces the entry without disposing the earlier client, which is
    // why d still fails with the other text at the end.
    ctx.AddRtmpPub("d", e);
    ctx.DelRtmpPub("d");
    EXPECT_EQ(e->Pull(kNotRtmp).error().text(), kDisposed);
    EXPECT_NE(d->Pull(kNotRtmp).error().text(), kDisposed);
}

TEST(FlvCtxState, KeyFrameFlagAndTheSessionValue) {
    auto ctx = std::make_shared<FlvCtx>("u7");
    ctx->NeedRecord = true;
    EXPECT_FALSE(ctx->GetIfrmeStart());
    ctx->SetIfrmeStart(true);
    EXPECT_TRUE(ctx->GetIfrmeStart());
    EXPECT_TRUE(ctx->IsNeedRecord());

    auto engine = std::make_shared<liveengine::Engine>(liveengine::Config{}, logs::DefaultLog(), liveengine::hub::Hooks{});
    auto group = std::make_shared<qorvlivesrv::SessionGroup>(engine);
    auto made = group->SessionReady("cam-x", "live/cam-x");
    ASSERT_TRUE(made.ok());
    ctx->SetFlvCtx(*made.value());
    auto [value, has] = made.value()->GetValue("ctx");
    ASSERT_TRUE(has);
    // The pointer form of any_cast gives null when the stored type differs, so this passes only if
    // the session holds exactly an FlvCtxPtr.
    const auto* stored = std::any_cast<FlvCtxPtr>(&value);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->get(), ctx.get());
    EXPECT_EQ((*stored)->Uid, "u7");
    group->CloseSession("cam-x");
}

TEST(FlvCtxRecord, OneRecordingHoweverManyAskAtOnce) {
    FlvCtx ctx;
    uauser::CallAVPacket pkt;
    pkt.AVFormat = 1;
    pkt.Timestamp = 1;
    EXPECT_TRUE(ctx.AppendRecord(pkt).ok());  // no recording yet: nothing to do

    constexpr int kThreads = 8;
    // Sized before the threads start, so each thread writes only its own slot and the vector needs
    // no lock.
    std::vector<std::shared_ptr<RecordCtx>> got(kThreads);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop goes on changing it while the threads run.
    for (int i = 0; i < kThreads; ++i) threads.emplace_back([&, i] { got[size_t(i)] = ctx.GetRecordCtx(); });
    for (auto& t : threads) t.join();
    ASSERT_NE(got[0], nullptr);
    for (const auto& r : got) EXPECT_EQ(r.get(), got[0].get());
    EXPECT_EQ(ctx.GetRecordCtx().get(), got[0].get());
    ASSERT_NE(got[0]->File, nullptr);
    // The new recording starts in buffer mode with status 0, whichever thread happened to create
    // it.
    EXPECT_EQ(got[0]->File->t, qorvcloud::QorvFile::kBufferMode);
    EXPECT_EQ(got[0]->GetStatus(), 0);
}

TEST_F(FlvCtxTest, DumpsAndThePcmBufferFromTwoTasks) {
    constexpr int kRounds = 500;
    FlvCtx ctx;
    std::thread av([&] {
        for (int i = 0; i < kRounds; ++i) {
            ctx.AppendAudio(kAudioDid, i, ToBytes("ab"), 101);
            // The other thread reads four bytes per round from the same buffer. Its reads may come
            // up short, so their results are ignored; what matters is that both threads use the
            // buffer at once.
            ctx.AppendPCMBuffer(Bytes(4, 1));
        }
    });
    std::thread publisher([&] {
        for (int i = 0; i < kRounds; ++i) {
            ctx.AppendAudio(kAudioDid, i, ToBytes("cd"), 101);
            // The stamp stays 0, so the name of this dump is known beforehand and it can be
            // checked by its full path below.
            ctx.AppendA2DIn(kAudioDid, 0, ToBytes("x"));
            (void)ctx.ReadPCMBuffer(4);
        }
    });
    av.join();
    publisher.join();
    const auto files = filesUnder(dir);
    ASSERT_EQ(files.size(), 2u);
    std::string audioFile;
    for (const auto& f : files)
        if (f.find(".audio.101") != std::string::npos) audioFile = f;
    const std::string audio = fileText(dir / audioFile);
    // Two threads times 500 rounds times two bytes gives 2000 bytes; a smaller file means a lost
    // append.
    ASSERT_EQ(audio.size(), size_t(4 * kRounds));
    // Frames interleave only at their boundaries.
    for (size_t i = 0; i < audio.size(); i += 2) {
        // Every append is two bytes long, so an append torn by the other thread would show up as a
        // mixed pair such as "ac".
        const std::string frame = audio.substr(i, 2);
        EXPECT_TRUE(frame == "ab" || frame == "cd") << i;
    }
    EXPECT_EQ(fileText(dir / "dump/AAC-1/0_a2d_in.audio"), std::string(kRounds, 'x'));
}

}  // namespace
}  // namespace pellwin::global
