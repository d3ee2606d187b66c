// flvcheck against FLV files that libavformat's own muxer wrote from the
// fake media: tags, checks, extraction that FFmpeg's decoders take back, and
// streams broken on purpose.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fake_media/flv_writer.h"
#include "fake_media/media_check.h"
#include "flvcheck/flv_reader.h"

namespace {

using flvcheck::Bytes;

struct Dir {
    std::string path;
    Dir() {
        // mkdtemp fills in the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char t[] = "/tmp/flvcheck_XXXXXX";
        path = ::mkdtemp(t) ? t : "/tmp";
    }
    ~Dir() {
        // With an error code remove_all reports a failed removal without throwing, which in a
        // destructor would end the test process.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

Bytes readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const Bytes& b) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// The tags back into an FLV stream.
Bytes serialize(const flvcheck::Flv& flv) {
    // In the flags byte 4 stands for audio and 1 for video, so a stream with both has 5. The 9 is
    // the header's own length, and the last four zeros are the size of the tag before the first
    // one, which does not exist.
    Bytes out{'F', 'L', 'V', 1, static_cast<uint8_t>((flv.audioFlag ? 4 : 0) | (flv.videoFlag ? 1 : 0)), 0, 0, 0, 9,
              0, 0, 0, 0};
    for (const auto& t : flv.tags) {
        uint32_t n = static_cast<uint32_t>(t.data.size()), ts = t.timestamp;
        // The 11-byte tag header stores the low 24 bits of the timestamp first and the top 8 bits
        // after them: 0x01020304 is written as 02 03 04 01. The last three bytes are the stream
        // id, 0.
        Bytes h{t.type, uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n), uint8_t(ts >> 16), uint8_t(ts >> 8), uint8_t(ts),
                uint8_t(ts >> 24), 0, 0, 0};
        out.insert(out.end(), h.begin(), h.end());
        out.insert(out.end(), t.data.begin(), t.data.end());
        // The trailer counts the tag header as well as the data: 100 bytes of data give 111.
        uint32_t prev = 11 + n;
        Bytes p{uint8_t(prev >> 24), uint8_t(prev >> 16), uint8_t(prev >> 8), uint8_t(prev)};
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// Gives -1 when the shell did not exit normally, so that a crash cannot pass for one of the
// expected exit codes.
int run(const std::string& cmd) {
    int st = std::system(cmd.c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Each test gets its own directory and a freshly written two-second file, already parsed into
// `flv`. A failed assertion in SetUp keeps the test body from running.
class FlvCheck : public ::testing::Test {
protected:
    void SetUp() override {
        fake_media::FlvSettings s;
        s.seconds = 2;
        std::string error;
        ASSERT_TRUE(fake_media::writeFlv(file, s, error)) << error;
        ASSERT_TRUE(flvcheck::parseFlv(readFile(file), flv, error)) << error;
    }
    // Must stay declared before `file`, whose initializer reads dir.path.
    Dir dir;
    std::string file = dir.path + "/x.flv";
    flvcheck::Flv flv;
};

// In FLV, codec 7 is AVC and audio format 10 is AAC. The 50 frames are the fixture's two seconds
// at 25 a second.
TEST_F(FlvCheck, ReadsAndPassesTheMuxersFile) {
    auto r = flvcheck::check(flv);
    EXPECT_TRUE(r.problems.empty()) << flvcheck::summary(r);
    EXPECT_EQ(r.videoCodec, 7);
    EXPECT_TRUE(r.avcRecord);
    EXPECT_EQ(r.audioFormat, 10);
    EXPECT_EQ(r.videoFrames, 50);
    EXPECT_GE(r.keyFrames, 2);
    EXPECT_TRUE(r.metadata);
    EXPECT_FALSE(flv.truncated);
    EXPECT_NE(flvcheck::listTags(flv).find("codec 7 key header"), std::string::npos);
}

TEST_F(FlvCheck, ExtractedMediaDecodes) {
    std::vector<Bytes> units, frames;
    std::string error;
    ASSERT_TRUE(flvcheck::extractAnnexB(flv, units, error)) << error;
    // One unit for each media frame: the sequence header gives no unit of its own.
    ASSERT_EQ(units.size(), 50u);
    EXPECT_TRUE(fake_media::isH264KeyFrame(units[0]));
    EXPECT_EQ(fake_media::decodeH264Pictures(units), 50);
    ASSERT_TRUE(flvcheck::extractAdts(flv, frames, error)) << error;
    ASSERT_FALSE(frames.empty());
    EXPECT_FALSE(fake_media::decodeAac(frames).empty());
}

// Each case spoils a copy of the parsed stream and sends it through serialize and parseFlv before
// the check. The damage must therefore still parse as FLV and be caught by check alone.
TEST_F(FlvCheck, FindsWhatIsWrong) {
    struct Case {
        const char* name;
        void (*spoil)(flvcheck::Flv&);
        const char* problem;
    };
    const Case cases[] = {
        {"inter frame first",
         [](flvcheck::Flv& f) {
             for (auto& t : f.tags)
                 if (t.type == flvcheck::kTagVideo && t.data[1] == 1) {
                     // The upper half of the byte is the frame type, 2 for an inter frame, and the
                     // lower half the codec, which is kept: 0x17 becomes 0x27. Packet type 1 in
                     // data[1] picks a media tag, where 0 is the sequence header.
                     t.data[0] = static_cast<uint8_t>(0x20 | (t.data[0] & 0x0F));
                     break;
                 }
         },
         "not a key frame"},
        {"no sequence header",
         [](flvcheck::Flv& f) {
             for (auto it = f.tags.begin(); it != f.tags.end(); ++it)
                 if (it->type == flvcheck::kTagVideo && it->data[1] == 0) {
                     // Erasing invalidates the iterator, so the loop must be left at once.
                     f.tags.erase(it);
                     break;
                 }
         },
         "before its sequence header"},
        {"timestamp back",
         [](flvcheck::Flv& f) {
             int seen = 0;
             // The sequence header counts too, so this is the tenth video tag. It lies far enough
             // in for the ones before it to have passed 0.
             for (auto& t : f.tags)
                 if (t.type == flvcheck::kTagVideo && ++seen == 10) t.timestamp = 0;
         },
         "video timestamp"},
        {"no video flag", [](flvcheck::Flv& f) { f.videoFlag = false; }, "video flag"},
    };
    for (const auto& c : cases) {
        flvcheck::Flv spoilt = flv;
        c.spoil(spoilt);
        flvcheck::Flv back;
        std::string error;
        ASSERT_TRUE(flvcheck::parseFlv(serialize(spoilt), back, error)) << c.name << ": " << error;
        auto r = flvcheck::check(back);
        std::string all = flvcheck::summary(r);
        EXPECT_NE(all.find(c.problem), std::string::npos) << c.name << ":\n" << all;
    }
}

TEST_F(FlvCheck, RefusesWhatIsNoFlv) {
    Bytes good = readFile(file);
    Bytes badSize = good;
    // The first tag's trailer no longer matches its size.
    const size_t firstSize = size_t{good[14]} << 16 | size_t{good[15]} << 8 | good[16];
    // Skips the tag header and data to the trailer, then changes its last byte, which puts the
    // stored size off by 64.
    badSize[13 + 11 + firstSize + 3] ^= 0x40;
    struct Case {
        const char* name;
        Bytes in;
        bool ok;
    };
    // The cut at half the file expects to land inside a tag, which is why that case also requires
    // `truncated`. The 9-byte case has a full header but lacks the four size bytes behind it.
    const Case cases[] = {
        {"empty", {}, false},
        {"not flv", Bytes(64, 'x'), false},
        {"short header", Bytes(good.begin(), good.begin() + 9), false},
        {"cut in a tag", Bytes(good.begin(), good.begin() + static_cast<long>(good.size() / 2)), true},
        {"bad size", badSize, false},
    };
    for (const auto& c : cases) {
        flvcheck::Flv out;
        std::string error;
        EXPECT_EQ(flvcheck::parseFlv(c.in, out, error), c.ok) << c.name;
        if (c.ok) EXPECT_TRUE(out.truncated) << c.name;
        if (!c.ok) EXPECT_FALSE(error.empty()) << c.name;
    }
}

TEST_F(FlvCheck, CommandLine) {
    const char* tool = std::getenv("FLVCHECK");
    // Checked before use, since building a std::string from a null pointer is undefined.
    ASSERT_NE(tool, nullptr);
    std::string video = dir.path + "/v.h264", audio = dir.path + "/a.aac", out = dir.path + "/out.txt";
    EXPECT_EQ(run(std::string(tool) + " --list --video " + video + " --audio " + audio + " " + file + " > " + out), 0);
    std::string text;
    {
        Bytes b = readFile(out);
        text.assign(b.begin(), b.end());
    }
    EXPECT_NE(text.find("video codec 7"), std::string::npos) << text;
    EXPECT_NE(text.find("audio format 10"), std::string::npos) << text;
    EXPECT_GT(readFile(video).size(), 1000u);
    EXPECT_GT(readFile(audio).size(), 100u);

    writeFile(dir.path + "/junk.flv", Bytes(100, 'j'));
    // Junk, a missing file and no arguments must all give 2, apart from the 1 of a readable stream
    // with problems.
    EXPECT_EQ(run(std::string(tool) + " " + dir.path + "/junk.flv 2>/dev/null"), 2);
    EXPECT_EQ(run(std::string(tool) + " " + dir.path + "/missing.flv 2>/dev/null"), 2);
    EXPECT_EQ(run(std::string(tool) + " 2>/dev/null"), 2);
}

}  // namespace
