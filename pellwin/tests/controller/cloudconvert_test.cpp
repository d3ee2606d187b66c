// Cloud recordings converted into MP4 files by the converter stand-in
// under tools/, in a download folder of the test's own: the day folder
// layout, the size record and when a conversion is skipped or repeated.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cloud_container.h"
#include "common/global/conf.h"
#include "controller/cloudconvert.h"
#include "controller/cloudpaths.h"
#include "fake_media/mp4_check.h"
#include "support/log_capture.h"
#include "util/util.h"

namespace pellwin::controller {
namespace {

namespace fs = std::filesystem;
using testsupport::Container;
const std::string kKey(32, 'c');

std::string Slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

struct CloudConvert : ::testing::Test {
    testsupport::LogCapture logs;
    fs::path root;

    void SetUp() override {
        const char* stub = std::getenv("TQ_CLOUD_STUB");
        ASSERT_NE(stub, nullptr);
        root = fs::temp_directory_path() / ("cloudconv-" + std::to_string(::getpid()));
        fs::remove_all(root);
        global::PrivateConf.CloudDownPath = root.string();
        global::PrivateConf.CloudConvTool = stub;
        ::unsetenv("TQ_CLOUD_STUB_EXIT");
    }
    void TearDown() override {
        ::unsetenv("TQ_CLOUD_STUB_EXIT");
        fs::remove_all(root);
    }
    static PlayCloudFile::Req Req(const std::string& payload, const std::string& did = "cam-v", int64_t fid = 9) {
        PlayCloudFile::Req r;
        r.set_session_id("s");
        r.set_did(did);
        r.set_file_id(fid);
        r.set_payload(payload);
        r.set_dec_key(kKey);
        r.set_paly_format(0);
        return r;
    }
    int Converted() const { return logs.Count("convert to mp4 ok"); }
};

TEST_F(CloudConvert, TheDayFolderGetsTheMp4AndItsRecord) {
    const std::string payload = Container({{1, 0, 0}, {1, 0, 40}, {1, 0, 80}}, kKey);
    playCloudFileConvertToMp4(Req(payload));
    const std::string mp4 = GetCloudSaveFileName("cam-v", 9);
    const std::string input = GetCloudDownFileName("cam-v", 9);
    EXPECT_EQ(mp4, GetCloudDownPath() + "/cam-v/cam-v_9.mp4");
    EXPECT_EQ(GetCloudDownPath().size(), root.string().size() + 9);
    ASSERT_TRUE(fs::exists(mp4)) << "the stub read the encrypted container with the key it got as -k";
    const auto report = fake_media::checkMp4(mp4);
    EXPECT_TRUE(report.opened) << report.error;
    EXPECT_TRUE(report.hasMoov);
    EXPECT_NE(report.video(), nullptr);
    EXPECT_FALSE(fs::exists(input));
    EXPECT_FALSE(fs::exists(mp4 + "_1.mp4"));
    const std::string record = Slurp(input + "_info");
    EXPECT_EQ(record, "{\"size\":" + std::to_string(payload.size()) + ",\"md5\":\"" +
                          util::MD5(ToBytes(payload)) + "\"}");
    EXPECT_EQ(Converted(), 1);

    // The same payload again: nothing converts.
    playCloudFileConvertToMp4(Req(payload));
    EXPECT_TRUE(logs.Has("no change"));
    EXPECT_EQ(Converted(), 2);  // the final line reports the skip as fine
    EXPECT_EQ(logs.Count("conv2mp4 did: cam-v, fileid: 9, filename:"), 1);
}

TEST_F(CloudConvert, AFailedConversionIsRetriedAndALookAlikePayloadConverts) {
    const std::string payload = Container({{1, 0, 0}, {1, 0, 40}}, kKey);
    ::setenv("TQ_CLOUD_STUB_EXIT", "1", 1);
    playCloudFileConvertToMp4(Req(payload));
    EXPECT_TRUE(logs.Has("convert to mp4 fail", "error"));
    const std::string mp4 = GetCloudSaveFileName("cam-v", 9);
    EXPECT_FALSE(fs::exists(mp4));
    EXPECT_FALSE(fs::exists(GetCloudDownFileName("cam-v", 9) + "_info"));

    ::unsetenv("TQ_CLOUD_STUB_EXIT");
    playCloudFileConvertToMp4(Req(payload));
    EXPECT_TRUE(fs::exists(mp4));
    EXPECT_EQ(logs.Count("conv2mp4 did: cam-v, fileid: 9, filename:"), 1);

    // Same length, other bytes: converted again, not mistaken for the first.
    std::string other = Container({{1, 0, 0}, {1, 0, 50}}, kKey);
    ASSERT_EQ(other.size(), payload.size());
    ASSERT_NE(other, payload);
    playCloudFileConvertToMp4(Req(other));
    EXPECT_EQ(logs.Count("conv2mp4 did: cam-v, fileid: 9, filename:"), 2);
    EXPECT_EQ(logs.Count("no change"), 0);
}

TEST_F(CloudConvert, DidsThatWouldLeaveTheFolderAreRefused) {
    const std::string payload = Container({{1, 0, 0}}, kKey);
    for (const char* did : {"..", "a/b", "", ".", "a\\b"}) {
        SCOPED_TRACE(did);
        playCloudFileConvertToMp4(Req(payload, did));
    }
    EXPECT_EQ(logs.Count("convert to mp4 fail", "error"), 5);
    EXPECT_FALSE(fs::exists(root));
}

// The download route serves what the client names: only a checked did and
// a decimal file id make a path, and it is the converter's output path.
TEST_F(CloudConvert, OnlyCheckedNamesReachTheDownloadPath) {
    auto ok = CheckedCloudSaveFileName2("cam-v", "1704448800123");
    ASSERT_TRUE(ok.ok()) << ok.error().text();
    EXPECT_EQ(ok.value(), GetCloudSaveFileName("cam-v", 1704448800123));
    struct Case {
        const char* did;
        const char* fid;
    } refused[] = {{"..", "9"},  {"a/b", "9"},     {"", "9"},         {".", "9"},
                   {"cam-v", ""}, {"cam-v", "-9"}, {"cam-v", "9.mp4"}, {"cam-v", "../9"},
                   {"cam-v", "9 "}, {"cam-v", "123456789012345678901"}};
    for (const auto& c : refused) {
        SCOPED_TRACE(std::string(c.did) + " " + c.fid);
        EXPECT_FALSE(CheckedCloudSaveFileName2(c.did, c.fid).ok());
    }
}

TEST_F(CloudConvert, NoLineOrLoggedCommandHoldsTheKey) {
    ::setenv("TQ_CLOUD_STUB_EXIT", "3", 1);
    playCloudFileConvertToMp4(Req(Container({{1, 0, 0}}, kKey)));
    ASSERT_TRUE(logs.Has("-k", "error"));
    for (const auto& line : logs.RawLines()) EXPECT_EQ(line.find(kKey), std::string::npos) << line;
}

}  // namespace
}  // namespace pellwin::controller
