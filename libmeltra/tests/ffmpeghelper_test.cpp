// FFmpegHelper's tables (ports, account encoding, bit rates, format names,
// the hardware format callback, rotation) and its reachability probe against
// real listeners on 127.0.0.1; the address masker of the log lines.
#include <gtest/gtest.h>

#include <QTcpServer>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

#include <vector>

#include "core_ffmpeg/ffmpeghelper.h"
#include "core_ffmpeg/urlmask.h"
#include "support/qtmessagecapture.h"
#include "support/testapplication.h"

namespace {

struct PortCase {
    const char* url;
    const char* host;
    int port;
};

TEST(FFmpegHelperProbe, HostAndPortOfAddresses) {
    const PortCase cases[] = {
        {"rtsp://10.0.0.7:8554/stream1", "10.0.0.7", 8554},
        {"rtsp://10.0.0.7/stream1", "10.0.0.7", 554},
        {"rtsp://admin:secret@10.0.0.7/stream1", "10.0.0.7", 554},
        {"rtsp://admin:8000@10.0.0.7/stream1", "10.0.0.7", 554},
        {"rtsp://admin:secret@10.0.0.7:10554/stream1", "10.0.0.7", 10554},
        // A user name holding an address does not move the probe.
        {"rtsp://1.2.3.4:x@10.0.0.7:8554/stream1", "10.0.0.7", 8554},
        {"rtsp://1.2.3.4%3Ax:p%40w@10.0.0.7/stream1", "10.0.0.7", 554},
        // Not an address QUrl takes: the first dotted address and the last ":".
        {"10.0.0.7:8554/stream1", "10.0.0.7", 8554},
        {"10.0.0.7", "10.0.0.7", 554},
        // Port 0 is no port, in both parsers.
        {"rtsp://h:0", "h", 554},
        {"rtsp://admin:secret@10.0.0.7:0/stream1", "10.0.0.7", 554},
        {"10.0.0.7:0/stream1", "10.0.0.7", 554},
    };
    for (const PortCase& c : cases) {
        QString host;
        int port = 0;
        FFmpegHelper::probeTarget(QString::fromUtf8(c.url), host, port);
        EXPECT_EQ(host, QString::fromUtf8(c.host)) << c.url;
        EXPECT_EQ(port, c.port) << c.url;
    }
}

TEST(FFmpegHelperProbe, PortParserOfTheLastColon) {
    const std::pair<const char*, int> cases[] = {
        {"rtsp://10.0.0.7:8554/", 8554}, {"rtsp://10.0.0.7/stream1", 554}, {"rtsp://u:p@10.0.0.7/s", 554},
        {"x:65535", 65535},             {"x:0", 554},                      {"x:-5", 554},
        {"x:1234567", 123456},          {"", 554},                         {":", 554},
        {"rtsp://h:0", 554},            {"rtsp://10.0.0.7:0/stream1", 554},
    };
    for (const auto& c : cases) EXPECT_EQ(FFmpegHelper::portOf(QString::fromUtf8(c.first)), c.second) << c.first;
}

TEST(FFmpegHelperProbe, ConnectsToAListenerAndFailsOnAClosedPort) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const QString port = QString::number(server.serverPort());
    EXPECT_TRUE(FFmpegHelper::checkUrl(QStringLiteral("rtsp://127.0.0.1:%1/stream1").arg(port), 30000));
    EXPECT_TRUE(FFmpegHelper::checkUrl(QStringLiteral("rtsp://1.2.3.4:x@127.0.0.1:%1/stream1").arg(port), 30000));
    EXPECT_TRUE(FFmpegHelper::checkVideoUrl(FFmpegHelper::KindNetwork,
                                            QStringLiteral("rtsp://127.0.0.1:%1/s").arg(port), 30000));
    server.close();
    EXPECT_FALSE(FFmpegHelper::checkUrl(QStringLiteral("rtsp://127.0.0.1:%1/stream1").arg(port), 2000));
}

TEST(FFmpegHelperProbe, NoTimeoutMeansNoTrafficAndAnEmptyAddressFails) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    EXPECT_TRUE(FFmpegHelper::checkUrl(QStringLiteral("rtsp://127.0.0.1:%1/s").arg(server.serverPort()), 0));
    EXPECT_FALSE(server.waitForNewConnection(50));
    meltra_test::QtMessageCapture messages;
    EXPECT_FALSE(FFmpegHelper::checkUrl(QString(), 500));
    EXPECT_EQ(messages.messages(QtCriticalMsg), QStringList{QStringLiteral("url is empty")});
    EXPECT_FALSE(FFmpegHelper::checkVideoUrl(FFmpegHelper::KindFile, QStringLiteral("/no/such/file.mp4"), 0));
    EXPECT_FALSE(FFmpegHelper::checkVideoUrl(FFmpegHelper::KindUnknown, QStringLiteral("x"), 0));
}

TEST(FFmpegHelperEncode, AccountIsPercentEncoded) {
    const std::pair<QString, QString> cases[] = {
        {"rtsp://admin:p@ss@10.0.0.7:554/stream1", "rtsp://admin:p%40ss@10.0.0.7:554/stream1"},
        // The first ":" ends the user; the password keeps its own.
        {"rtsp://admin:a:b:c@10.0.0.7/stream1", "rtsp://admin:a%3Ab%3Ac@10.0.0.7/stream1"},
        {QString::fromUtf8("rtsp://用户:密码@10.0.0.7/s"),
         "rtsp://%E7%94%A8%E6%88%B7:%E5%AF%86%E7%A0%81@10.0.0.7/s"},
        {"rtsp://Admin123:Pass456-._~@10.0.0.7/s", "rtsp://Admin123:Pass456-._~@10.0.0.7/s"},
        {"rtsp://a b:c/d?e@10.0.0.7/s", "rtsp://a%20b:c%2Fd%3Fe@10.0.0.7/s"},
        // Sub-delims are encoded too: only the unreserved set stays as it is.
        {"rtsp://a!$&'()*+,;=:b;=%#@10.0.0.7/s", "rtsp://a%21%24%26%27%28%29%2A%2B%2C%3B%3D:b%3B%3D%25%23@10.0.0.7/s"},
        {"rtsp://admin@10.0.0.7/s", "rtsp://admin:@10.0.0.7/s"},
        {"rtsp://10.0.0.7:554/stream1", "rtsp://10.0.0.7:554/stream1"},
        {"@10.0.0.7/s", "@10.0.0.7/s"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FFmpegHelper::rtspUrlEncode(c.first), c.second) << c.first.toStdString();
    EXPECT_EQ(FFmpegHelper::rtspUrlEncode(FFmpegHelper::KindFile, "/media/a@b.mp4"), "/media/a@b.mp4");
    EXPECT_EQ(FFmpegHelper::rtspUrlEncode(FFmpegHelper::KindNetwork, "rtsp://u:p@q@h/s"), "rtsp://u:p%40q@h/s");
}

TEST(FFmpegHelperMask, AccountIsHiddenInLogLines) {
    const std::pair<QString, QString> cases[] = {
        {"rtsp://admin:secret@10.0.0.7:554/stream1", "rtsp://***:***@10.0.0.7:554/stream1"},
        {"rtsp://admin:p@ss/w:rd@10.0.0.7/s", "rtsp://***:***@10.0.0.7/s"},
        {"rtsp://admin:p%40ss@10.0.0.7/s", "rtsp://***:***@10.0.0.7/s"},
        {"rtsp://admin@10.0.0.7/s", "rtsp://***@10.0.0.7/s"},
        {"admin:pw@10.0.0.7", "***:***@10.0.0.7"},
        {"rtsp://10.0.0.7/s", "rtsp://10.0.0.7/s"},
        {"/media/clip.mov", "/media/clip.mov"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(maskUrl(c.first), c.second) << c.first.toStdString();
}

TEST(FFmpegHelperTables, BitRateBands) {
    const std::pair<int, int> cases[] = {
        {230400, 400000},   {230401, 900000},   {518400, 900000},   {518401, 1500000},
        {921600, 1500000},  {921601, 3000000},  {2073600, 3000000}, {2073601, 3500000},
        {3686400, 3500000}, {3686401, 6000000}, {8294400, 6000000}, {8294401, 400000},
    };
    for (const auto& c : cases) EXPECT_EQ(FFmpegHelper::getBitRate(c.first, 1), c.second) << c.first;
    EXPECT_EQ(FFmpegHelper::getBitRate(1920, 1080), 3000000);
    EXPECT_EQ(FFmpegHelper::getBitRate(640, 360), 400000);
    EXPECT_EQ(FFmpegHelper::getBitRate(1280, 720), 1500000);
    EXPECT_EQ(FFmpegHelper::getBitRate(3840, 2160), 6000000);
    EXPECT_EQ(FFmpegHelper::getBitRate(7680, 4320), 400000);
    EXPECT_EQ(FFmpegHelper::getBitRate(65536, 65536), 400000);  // no overflow into a small band
}

TEST(FFmpegHelperTables, PixelFormatNamesByEnumerator) {
    const std::pair<int, const char*> cases[] = {
        {AV_PIX_FMT_NONE, "AV_PIX_FMT_NONE"},        {AV_PIX_FMT_YUV420P, "AV_PIX_FMT_YUV420P"},
        {AV_PIX_FMT_YUYV422, "AV_PIX_FMT_YUYV422"},  {AV_PIX_FMT_RGB24, "AV_PIX_FMT_RGB24"},
        {AV_PIX_FMT_BGR24, "AV_PIX_FMT_BGR24"},      {AV_PIX_FMT_YUV422P, "AV_PIX_FMT_YUV422P"},
        {AV_PIX_FMT_YUVJ420P, "AV_PIX_FMT_YUVJ420P"}, {AV_PIX_FMT_YUVJ422P, "AV_PIX_FMT_YUVJ422P"},
        {AV_PIX_FMT_UYVY422, "AV_PIX_FMT_UYVY422"},  {AV_PIX_FMT_NV12, "AV_PIX_FMT_NV12"},
        {AV_PIX_FMT_NV21, "AV_PIX_FMT_NV21"},        {AV_PIX_FMT_RGBA, "AV_PIX_FMT_RGBA"},
        {AV_PIX_FMT_BGRA, "AV_PIX_FMT_BGRA"},        {AV_PIX_FMT_VAAPI, "AV_PIX_FMT_VAAPI"},
        {AV_PIX_FMT_YUV420P10LE, "AV_PIX_FMT_YUV420P10LE"}, {AV_PIX_FMT_VDPAU, "AV_PIX_FMT_VDPAU"},
        {AV_PIX_FMT_YVYU422, "AV_PIX_FMT_YVYU422"},  {AV_PIX_FMT_QSV, "AV_PIX_FMT_QSV"},
        {AV_PIX_FMT_CUDA, "AV_PIX_FMT_CUDA"},        {AV_PIX_FMT_D3D11, "AV_PIX_FMT_D3D11"},
        {53, "53"},                                  {-7, "-7"},
        {100000, "100000"},
    };
    for (const auto& c : cases) EXPECT_EQ(FFmpegHelper::getPixFormatString(c.first), QString(c.second)) << c.first;
    // FFmpeg 5.1 numbers VAAPI 44; the name follows the enumerator.
    EXPECT_EQ(FFmpegHelper::getPixFormatString(44), QStringLiteral("AV_PIX_FMT_VAAPI"));
}

TEST(FFmpegHelperTables, HardwareFormats) {
    const std::pair<AVHWDeviceType, int> types[] = {
        {AV_HWDEVICE_TYPE_VDPAU, AV_PIX_FMT_VDPAU}, {AV_HWDEVICE_TYPE_VAAPI, AV_PIX_FMT_VAAPI},
        {AV_HWDEVICE_TYPE_DXVA2, AV_PIX_FMT_DXVA2_VLD}, {AV_HWDEVICE_TYPE_VIDEOTOOLBOX, AV_PIX_FMT_VIDEOTOOLBOX},
        {AV_HWDEVICE_TYPE_D3D11VA, AV_PIX_FMT_D3D11}, {AV_HWDEVICE_TYPE_CUDA, -1},
        {AV_HWDEVICE_TYPE_QSV, -1},                 {AV_HWDEVICE_TYPE_NONE, -1},
    };
    for (const auto& t : types) EXPECT_EQ(FFmpegHelper::getHwPixFormat(t.first), t.second) << t.first;

    AVCodecContext* ctx = avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_H264));
    ASSERT_NE(ctx, nullptr);
    FFmpegHelper::setHwPixFormatChosen(ctx, AV_PIX_FMT_VAAPI);
    const AVPixelFormat without[] = {AV_PIX_FMT_NV12, AV_PIX_FMT_YUV420P, AV_PIX_FMT_NONE};
    const AVPixelFormat with[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_VAAPI, AV_PIX_FMT_NONE};
    const AVPixelFormat empty[] = {AV_PIX_FMT_NONE};
    EXPECT_EQ(FFmpegHelper::getHwFormat(ctx, without), AV_PIX_FMT_NONE);
    EXPECT_EQ(FFmpegHelper::getHwFormat(ctx, with), AV_PIX_FMT_VAAPI);
    EXPECT_EQ(FFmpegHelper::getHwFormat(ctx, empty), AV_PIX_FMT_NONE);
    avcodec_free_context(&ctx);
}

// Each decoder answers FFmpeg's format question with its own choice, however
// the choices of the others in the process interleave; a decoder nobody chose
// for offers no hardware format (its software formats stay unpicked too).
TEST(FFmpegHelperTables, HardwareFormatPerDecoder) {
    struct Decoder {
        AVCodecID codec;
        int chosen;
    };
    const Decoder decoders[] = {
        {AV_CODEC_ID_H264, AV_PIX_FMT_VAAPI},
        {AV_CODEC_ID_HEVC, AV_PIX_FMT_VDPAU},
        {AV_CODEC_ID_H264, AV_PIX_FMT_NONE},
    };
    const AVPixelFormat offered[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_VDPAU, AV_PIX_FMT_VAAPI, AV_PIX_FMT_NONE};
    std::vector<AVCodecContext*> contexts;
    for (const Decoder& d : decoders) {
        AVCodecContext* ctx = avcodec_alloc_context3(avcodec_find_decoder(d.codec));
        ASSERT_NE(ctx, nullptr);
        contexts.push_back(ctx);
    }
    // Chosen one after the other, asked in reverse: a process-wide "last
    // chosen" would give every decoder the last one's format.
    for (size_t i = 0; i < contexts.size(); ++i)
        if (decoders[i].chosen != AV_PIX_FMT_NONE) FFmpegHelper::setHwPixFormatChosen(contexts[i], decoders[i].chosen);
    for (size_t i = contexts.size(); i-- > 0;) {
        EXPECT_EQ(FFmpegHelper::hwPixFormatChosen(contexts[i]), decoders[i].chosen) << i;
        EXPECT_EQ(FFmpegHelper::getHwFormat(contexts[i], offered), decoders[i].chosen) << i;
    }
    EXPECT_EQ(FFmpegHelper::getHwFormat(nullptr, offered), AV_PIX_FMT_NONE);
    for (AVCodecContext*& ctx : contexts) avcodec_free_context(&ctx);
}

// A 4×2 planar picture: luma 0..7 row by row, chroma 2×1 planes.
struct SmallPicture {
    std::vector<uint8_t> y{0, 1, 2, 3, 4, 5, 6, 7}, u{10, 11}, v{20, 21};
    std::vector<uint8_t> dy = std::vector<uint8_t>(8, 0xEE), du = std::vector<uint8_t>(2, 0xEE),
                         dv = std::vector<uint8_t>(2, 0xEE);
    AVFrame* src = av_frame_alloc();
    AVFrame* dst = av_frame_alloc();
    SmallPicture() {
        src->width = 4;
        src->height = 2;
        src->format = AV_PIX_FMT_YUV420P;
        src->pts = 1234;
        src->pkt_dts = 1200;
        src->key_frame = 1;
        src->data[0] = y.data();
        src->data[1] = u.data();
        src->data[2] = v.data();
        dst->data[0] = dy.data();
        dst->data[1] = du.data();
        dst->data[2] = dv.data();
    }
    ~SmallPicture() {
        av_frame_free(&src);
        av_frame_free(&dst);
    }
};

struct RotateCase {
    int angle;
    int width, height;
    std::vector<uint8_t> y, u, v;
};

TEST(FFmpegHelperTables, RotateSmallPlanarPicture) {
    const std::vector<uint8_t> untouched(8, 0xEE), untouchedC(2, 0xEE);
    const RotateCase cases[] = {
        {90, 2, 4, {4, 0, 5, 1, 6, 2, 7, 3}, {10, 11}, {20, 21}},
        {270, 2, 4, {3, 7, 2, 6, 1, 5, 0, 4}, {11, 10}, {21, 20}},
        {180, 4, 2, {4, 5, 6, 7, 0, 1, 2, 3}, {10, 11}, {20, 21}},
        {45, 4, 2, untouched, untouchedC, untouchedC},
    };
    for (const RotateCase& c : cases) {
        SmallPicture p;
        FFmpegHelper::rotateFrame(c.angle, p.src, p.dst);
        EXPECT_EQ(p.dst->width, c.width) << c.angle;
        EXPECT_EQ(p.dst->height, c.height) << c.angle;
        EXPECT_EQ(p.dy, c.y) << c.angle;
        EXPECT_EQ(p.du, c.u) << c.angle;
        EXPECT_EQ(p.dv, c.v) << c.angle;
        EXPECT_EQ(p.dst->linesize[0], c.width);
        EXPECT_EQ(p.dst->linesize[1], c.width / 2);
        EXPECT_EQ(p.dst->linesize[2], c.width / 2);
        EXPECT_EQ(p.dst->pts, 1234);
        EXPECT_EQ(p.dst->pkt_dts, 1200);
        EXPECT_EQ(p.dst->format, AV_PIX_FMT_YUV420P);
        EXPECT_EQ(p.dst->key_frame, 1);
    }
}

TEST(FFmpegHelperTables, FrameRateFallsBackToTheBaseRate) {
    struct Rates {
        AVRational avg, base;
        int rate;
    };
    const Rates cases[] = {
        {{25, 1}, {50, 1}, 25}, {{0, 0}, {30, 1}, 30}, {{0, 1}, {15, 1}, 15},
        {{120, 1}, {25, 1}, 25}, {{30000, 1001}, {30, 1}, 29}, {{0, 0}, {0, 0}, 0},
    };
    AVFormatContext* ctx = avformat_alloc_context();
    AVStream* stream = avformat_new_stream(ctx, nullptr);
    for (const Rates& c : cases) {
        stream->avg_frame_rate = c.avg;
        stream->r_frame_rate = c.base;
        EXPECT_EQ(FFmpegHelper::getFrameRate(stream), c.rate) << c.avg.num << "/" << c.avg.den;
    }
    avformat_free_context(ctx);
}

TEST(FFmpegHelperTables, PacketTimesAndLibrary) {
    AVPacket* pkt = av_packet_alloc();
    pkt->dts = 90;
    pkt->pts = 100;
    EXPECT_EQ(FFmpegHelper::getPacketTime(pkt), 90);
    pkt->dts = AV_NOPTS_VALUE;
    EXPECT_EQ(FFmpegHelper::getPacketTime(pkt), 100);
    pkt->pts = AV_NOPTS_VALUE;
    EXPECT_EQ(FFmpegHelper::getPacketTime(pkt), 0);
    AVPacket* empty = FFmpegHelper::clonePacket(nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->size, 0);
    FFmpegHelper::freePacket(empty);
    FFmpegHelper::freePacket(pkt);
    FFmpegHelper::freePacket(nullptr);
    FFmpegHelper::freeFrame(nullptr);

    EXPECT_EQ(FFmpegHelper::getVersion(), QString::fromLatin1(av_version_info()));
    EXPECT_FALSE(FFmpegHelper::getVersion().isEmpty());
    EXPECT_EQ(FFmpegHelper::getError(AVERROR_EOF), QStringLiteral("End of file"));
    FFmpegHelper::initLib();
    FFmpegHelper::initLib();
    EXPECT_EQ(av_log_get_level(), AV_LOG_WARNING);
    // No capture input devices in this FFmpeg: the calls return.
    FFmpegHelper::showDevice();
    FFmpegHelper::showOption(QStringLiteral("cam"));
    FFmpegHelper::showDevice(QStringLiteral("v4l2-none"));
}

}  // namespace
