// tq_cloud_stub -i <container> -o <output> -k <32-byte key>
//
// Writes the container's video frames to "<output>_1.mp4" and ends with 0.
// TQ_CLOUD_STUB_EXIT, when set, is the exit code instead and nothing is
// written, so a test can make a conversion fail. The key is never printed.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "fake_media/media_file.h"
#include "micro/common/clouds/media/qorvcloud/qorvfile.h"

namespace {

int Fail(const std::string& why) {
    std::fprintf(stderr, "tq_cloud_stub: %s\n", why.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string in, out, key;
    bool haveKey = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "-i") in = argv[i + 1];
        else if (flag == "-o") out = argv[i + 1];
        else if (flag == "-k") {
            key = argv[i + 1];
            haveKey = true;
        } else return Fail("unknown argument " + flag);
    }
    if (in.empty() || out.empty() || !haveKey) return Fail("usage: -i in -o out -k key");
    if (key.size() != 32) return Fail("the key is not 32 bytes");
    if (const char* code = std::getenv("TQ_CLOUD_STUB_EXIT")) return std::atoi(code);

    std::ifstream f(in, std::ios::binary);
    if (!f) return Fail("cannot read " + in);
    const pellwin::Bytes data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    pellwin::qorvcloud::QorvFile q;
    if (!q.SetAesKey(pellwin::Bytes(key.begin(), key.end())).ok()) return Fail("key refused");
    if (!q.StreamWrite(data).ok() || !q.UnpackHeader().ok() || !q.ReadImages().ok()) return Fail("bad container");
    fake_media::MediaFileContent content;
    content.codec = fake_media::VideoCodec::H264;
    for (;;) {
        pellwin::qorvcloud::AVPacket frame;
        if (!q.GetAVFrame(frame).ok()) break;
        if (frame.AV == 1) content.video.push_back(frame.payload());
    }
    if (content.video.empty()) return Fail("no video frames");
    if (!fake_media::writeMediaFile(out + "_1.mp4", content)) return Fail("mp4 write failed");
    return 0;
}
