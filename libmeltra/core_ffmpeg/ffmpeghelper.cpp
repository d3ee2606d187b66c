/*
 * Collects the FFmpeg chores around playing a stream: checking an address, decoding a packet,
 * choosing a hardware format, pacing by timestamps, turning pictures and listing capture devices.
 * The functions work on contexts, packets and frames passed in by the caller and keep no fields of
 * their own. A chosen hardware format travels in the codec context, where setHwPixFormatChosen has
 * to put it before getHwFormat is asked. Failures come back as results, and some are also written
 * to the thread's debug output.
 */
#include "core_ffmpeg/ffmpeghelper.h"

#include <QFile>
#include <QUrl>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/time.h>
}

#include <cstdint>
#include <cstring>
#include <mutex>

#include "core_base/rtspuserinfo.h"
#include "core_codec/ffmpeg_log.h"
#include "core_codec/ffmpegsetup.h"
#include "core_videobase/abstractvideothread.h"
#include "helper/tcpprobe.h"
#include "helper/quihelper.h"

namespace {

constexpr int kDefaultRtspPort = 554;

// Copies a plane of `w` × `h` bytes, each destination row a column or a row
// of the source as `at(row, column)` says.
template <typename At>
void fillPlane(uint8_t* dst, int w, int h, At at) {
    // Destination rows are written without padding, exactly w bytes apart, so the buffer needs w *
    // h bytes.
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) dst[r * w + c] = at(r, c);
}

}  // namespace

// ---- Reachability ----

int FFmpegHelper::portOf(const QString& url) {
    // Six characters hold the longest port of five digits and the slash after it. From
    // ":8554/live" this takes "8554/l" and cuts it to 8554. Without a port, the last colon is the
    // scheme's, the text after it starts with a slash, and the empty remainder leads to the
    // default 554.
    const int colon = url.lastIndexOf(QLatin1Char(':'));
    QString text = colon < 0 ? QString() : url.mid(colon + 1, 6);
    const int slash = text.indexOf(QLatin1Char('/'));
    if (slash >= 0) text = text.left(slash);
    bool ok = false;
    const int port = text.toInt(&ok);
    return ok && port > 0 ? port : kDefaultRtspPort;
}

void FFmpegHelper::probeTarget(const QString& url, QString& host, int& port) {
    // The host as the address names it: the first dotted address anywhere in
    // the text may sit in the user name.
    const QUrl parsed(url, QUrl::StrictMode);
    // Text that the strict parser rejects, or that has no host, goes to the plain text search
    // below.
    if (parsed.isValid() && !parsed.host().isEmpty()) {
        host = parsed.host();
        // Port 0 is no port, as portOf has it.
        const int given = parsed.port(kDefaultRtspPort);
        port = given > 0 ? given : kDefaultRtspPort;
        return;
    }
    host = QUIHelper::urlToIp(url);
    port = portOf(url);
}

bool FFmpegHelper::checkUrl(const QString& url, int timeout) {
    if (url.isEmpty()) {
        qCritical("url is empty");
        return false;
    }
    // A timeout below 1 turns the probe off, and the address then counts as reachable.
    if (timeout < 1) return true;
    QString host;
    int port = 0;
    probeTarget(url, host, port);
    return varnel::connectWithin(host, port, timeout);
}

bool FFmpegHelper::checkVideoUrl(const int& kind, const QString& url, int timeout, AbstractVideoThread* thread) {
    QString reason;
    // The first failed test sets the reason, and an empty reason means success. The emptiness test
    // comes first so that checkUrl and the file test never see an empty address.
    if (url.isEmpty()) reason = QStringLiteral("地址为空");
    else if (kind == KindNetwork && !checkUrl(url, timeout)) reason = QStringLiteral("网络地址不可达");
    else if (kind == KindFile && !QFile::exists(url)) reason = QStringLiteral("文件不存在");
    else if (kind == KindUnknown) reason = QStringLiteral("未知地址");
    if (reason.isEmpty()) return true;
    if (thread) thread->debug(QStringLiteral("地址有误"), QStringLiteral("原因: ") + reason);
    return false;
}

// ---- Account encoding ----

QString FFmpegHelper::rtspUrlEncode(const QString& url) { return RtspUserInfo::encodeUrl(url); }

QString FFmpegHelper::rtspUrlEncode(const int& kind, const QString& url) {
    // Addresses of other kinds, such as file paths, pass through unchanged.
    return kind == KindNetwork ? rtspUrlEncode(url) : url;
}

// ---- Decoding ----

int FFmpegHelper::decode(AbstractVideoThread* thread, AVCodecContext* ctx, AVPacket* pkt, AVFrame* frame,
                         bool video) {
    // One packet is sent and at most one frame fetched per call. step remembers which call failed
    // for the message. EAGAIN (more input needed) and end of stream are normal outcomes, so they
    // are returned without being logged. The frame holds a new picture only if the result is not
    // negative.
    const char* step = "avcodec_send_packet";
    int result = avcodec_send_packet(ctx, pkt);
    if (result >= 0) {
        step = "avcodec_receive_frame";
        result = avcodec_receive_frame(ctx, frame);
    }
    if (result < 0 && result != AVERROR(EAGAIN) && result != AVERROR_EOF && thread) {
        thread->debug(video ? QStringLiteral("视频解码") : QStringLiteral("音频解码"),
                      QStringLiteral("步骤: %1 原因: %2").arg(QLatin1String(step), getError(result)));
    }
    return result;
}

int FFmpegHelper::getHwPixFormat(AVHWDeviceType type) {
    switch (type) {
    case AV_HWDEVICE_TYPE_VDPAU: return AV_PIX_FMT_VDPAU;
    case AV_HWDEVICE_TYPE_VAAPI: return AV_PIX_FMT_VAAPI;
    case AV_HWDEVICE_TYPE_DXVA2: return AV_PIX_FMT_DXVA2_VLD;
    case AV_HWDEVICE_TYPE_VIDEOTOOLBOX: return AV_PIX_FMT_VIDEOTOOLBOX;
    case AV_HWDEVICE_TYPE_D3D11VA: return AV_PIX_FMT_D3D11;
    default: return AV_PIX_FMT_NONE;
    }
}

AVPixelFormat FFmpegHelper::getHwFormat(AVCodecContext* ctx, const AVPixelFormat* formats) {
    // The signature is that of FFmpeg's get_format callback, whose list of offers ends with
    // AV_PIX_FMT_NONE. Only the chosen format is accepted; if it is not offered, the answer is
    // AV_PIX_FMT_NONE and not a software format.
    const int chosen = hwPixFormatChosen(ctx);
    if (chosen == AV_PIX_FMT_NONE) return AV_PIX_FMT_NONE;
    for (const AVPixelFormat* p = formats; p && *p != AV_PIX_FMT_NONE; ++p)
        if (*p == chosen) return *p;
    return AV_PIX_FMT_NONE;
}

// Kept one above the format, so that a context nobody chose for (a null
// field) reads as AV_PIX_FMT_NONE.
void FFmpegHelper::setHwPixFormatChosen(AVCodecContext* ctx, int format) {
    if (ctx == nullptr) return;
    // This takes over the context's opaque field, so other user data must not be stored there: it
    // would be read back as a format. Format 0 is stored as 1 and read back as 0.
    ctx->opaque = reinterpret_cast<void*>(static_cast<intptr_t>(format) + 1);
}

int FFmpegHelper::hwPixFormatChosen(const AVCodecContext* ctx) {
    if (ctx == nullptr) return AV_PIX_FMT_NONE;
    return static_cast<int>(reinterpret_cast<intptr_t>(ctx->opaque) - 1);
}

int FFmpegHelper::getBitRate(int width, int height) {
    // The product is widened to 64 bits before multiplying, so large sizes do not overflow. The
    // limits include the common sizes: 1920x1080 is exactly 2073600 pixels and gets 3000000.
    const qint64 pixels = static_cast<qint64>(width) * height;
    if (pixels < 230401) return 400000;
    if (pixels <= 518400) return 900000;
    if (pixels <= 921600) return 1500000;
    if (pixels <= 2073600) return 3000000;
    if (pixels <= 3686400) return 3500000;
    if (pixels < 8294401) return 6000000;
    return 400000;
}

int FFmpegHelper::getStreamCodecId(AVStream* stream) { return stream->codecpar->codec_id; }

void FFmpegHelper::getResolution(AVStream* stream, int& width, int& height) {
    width = stream->codecpar->width;
    height = stream->codecpar->height;
}

int FFmpegHelper::copyCodecPara(AVCodecContext* ctx, AVStream* stream, bool toStream) {
    // Both directions overwrite the target's parameters and return a negative FFmpeg code on
    // failure.
    return toStream ? avcodec_parameters_from_context(stream->codecpar, ctx)
                    : avcodec_parameters_to_context(ctx, stream->codecpar);
}

// Without a packet the caller gets a new empty one. Either way the result belongs to the caller,
// who releases it with freePacket, and it is null if allocation fails.
AVPacket* FFmpegHelper::clonePacket(AVPacket* pkt) { return pkt ? av_packet_clone(pkt) : av_packet_alloc(); }

void FFmpegHelper::freeFrame(AVFrame* frame) {
    // The pointer is passed by value, so FFmpeg resets just this local copy. The caller must not
    // use its own pointer afterwards; the same holds for freePacket.
    if (frame) av_frame_free(&frame);
}

void FFmpegHelper::freePacket(AVPacket* pkt) {
    if (pkt) av_packet_free(&pkt);
}

QString FFmpegHelper::getError(int code) {
    char text[256];
    std::memset(text, 0, sizeof text);
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

QString FFmpegHelper::getPixFormatString(int format) {
    // By enumerator: the numbers move between FFmpeg releases.
    switch (format) {
    case AV_PIX_FMT_NONE: return QStringLiteral("AV_PIX_FMT_NONE");
    case AV_PIX_FMT_YUV420P: return QStringLiteral("AV_PIX_FMT_YUV420P");
    case AV_PIX_FMT_YUYV422: return QStringLiteral("AV_PIX_FMT_YUYV422");
    case AV_PIX_FMT_RGB24: return QStringLiteral("AV_PIX_FMT_RGB24");
    case AV_PIX_FMT_BGR24: return QStringLiteral("AV_PIX_FMT_BGR24");
    case AV_PIX_FMT_YUV422P: return QStringLiteral("AV_PIX_FMT_YUV422P");
    case AV_PIX_FMT_YUVJ420P: return QStringLiteral("AV_PIX_FMT_YUVJ420P");
    case AV_PIX_FMT_YUVJ422P: return QStringLiteral("AV_PIX_FMT_YUVJ422P");
    case AV_PIX_FMT_UYVY422: return QStringLiteral("AV_PIX_FMT_UYVY422");
    case AV_PIX_FMT_NV12: return QStringLiteral("AV_PIX_FMT_NV12");
    case AV_PIX_FMT_NV21: return QStringLiteral("AV_PIX_FMT_NV21");
    case AV_PIX_FMT_RGBA: return QStringLiteral("AV_PIX_FMT_RGBA");
    case AV_PIX_FMT_BGRA: return QStringLiteral("AV_PIX_FMT_BGRA");
    case AV_PIX_FMT_VAAPI: return QStringLiteral("AV_PIX_FMT_VAAPI");
    case AV_PIX_FMT_YUV420P10LE: return QStringLiteral("AV_PIX_FMT_YUV420P10LE");
    case AV_PIX_FMT_VDPAU: return QStringLiteral("AV_PIX_FMT_VDPAU");
    case AV_PIX_FMT_YVYU422: return QStringLiteral("AV_PIX_FMT_YVYU422");
    case AV_PIX_FMT_QSV: return QStringLiteral("AV_PIX_FMT_QSV");
    case AV_PIX_FMT_CUDA: return QStringLiteral("AV_PIX_FMT_CUDA");
    case AV_PIX_FMT_D3D11: return QStringLiteral("AV_PIX_FMT_D3D11");
    default: return QString::number(format);
    }
}

// ---- Stream timing ----

int FFmpegHelper::getFrameRate(AVStream* stream) {
    // Integer division drops the fraction: 30000/1001 gives 29. An average outside 1 to 60, or one
    // with a zero denominator, falls back to r_frame_rate, which is not range checked and yields 0
    // when unknown.
    const AVRational avg = stream->avg_frame_rate;
    const int rate = avg.den > 0 ? avg.num / avg.den : 0;
    if (rate >= 1 && rate <= 60) return rate;
    const AVRational base = stream->r_frame_rate;
    return base.den > 0 ? base.num / base.den : 0;
}

qint64 FFmpegHelper::getPacketTime(AVPacket* pkt) {
    // The decoding time is preferred, because packets are stored in that order while presentation
    // times can jump back and forth with B-frames. The value is in the stream's time base, and 0
    // stands for a missing time.
    if (pkt->dts != AV_NOPTS_VALUE) return pkt->dts;
    if (pkt->pts != AV_NOPTS_VALUE) return pkt->pts;
    return 0;
}

double FFmpegHelper::getPacketTimeUs(AVFormatContext* input, AVPacket* pkt) {
    const AVRational base = input->streams[pkt->stream_index]->time_base;
    // Ticks become microseconds: 180000 at a base of 1/90000 give 2000000. getPacketDuration, in
    // contrast, returns seconds.
    return static_cast<double>(getPacketTime(pkt)) * av_q2d(base) * 1000000.0;
}

double FFmpegHelper::getPacketDuration(AVFormatContext* input, AVPacket* pkt) {
    return static_cast<double>(pkt->duration) * av_q2d(input->streams[pkt->stream_index]->time_base);
}

qint64 FFmpegHelper::getDelayTime(AVFormatContext* input, AVPacket* pkt, qint64 startTime) {
    const AVRational base = input->streams[pkt->stream_index]->time_base;
    // startTime must be in microseconds on av_gettime's clock. With a start of 5000000, a packet
    // time of 2000000 and a clock at 6500000, the result is 500000, still to wait; a negative
    // result means the packet is late.
    return startTime + av_rescale_q(getPacketTime(pkt), base, AVRational{1, 1000000}) - av_gettime();
}

void FFmpegHelper::delayTime(AVFormatContext* input, AVPacket* pkt, qint64 startTime) {
    const qint64 delay = getDelayTime(input, pkt, startTime);
    // Late packets are not delayed, and neither are those a second or more ahead, so a jump in the
    // timestamps cannot stall the thread.
    if (delay >= 1 && delay <= 999999) av_usleep(static_cast<unsigned>(delay));
}

// ---- Library ----

QString FFmpegHelper::getVersion() { return QString::fromLatin1(av_version_info()); }

void FFmpegHelper::initLib() {
    // The once flag belongs to the shared setup object, so repeated calls, also from several
    // threads, run the block a single time.
    std::call_once(defaultFfmpegSetup().network, [] {
        avformat_network_init();
        av_log_set_level(kFFmpegLogLevel);
    });
}

// ---- Pictures ----

void FFmpegHelper::rotateFrame(int angle, AVFrame* src, AVFrame* dst) {
    // The caller provides the destination planes, large enough for the turned size. Source rows
    // are read as packed, with a stride equal to the plane width, so padded frames must be
    // repacked first.
    const int w = src->width;
    const int h = src->height;
    const bool quarter = angle == 90 || angle == 270;
    dst->width = quarter ? h : w;
    dst->height = quarter ? w : h;
    if (angle == 90 || angle == 180 || angle == 270) {
        for (int plane = 0; plane < 3; ++plane) {
            // Chroma planes have half the width and height, as in YUV420P: 1920x1080 has chroma of
            // 960x540.
            const int pw = plane == 0 ? w : w / 2;
            const int ph = plane == 0 ? h : h / 2;
            const uint8_t* s = src->data[plane];
            uint8_t* d = dst->data[plane];
            if (!s || !d) continue;
            // A clockwise quarter turn reads each source column from the bottom up. In a 4x2
            // plane, the first destination byte is s[4], the bottom left pixel; for 270 it is
            // s[3], the top right one.
            if (angle == 90) fillPlane(d, ph, pw, [&](int r, int c) { return s[(ph - 1 - c) * pw + r]; });
            else if (angle == 270) fillPlane(d, ph, pw, [&](int r, int c) { return s[c * pw + (pw - 1 - r)]; });
            else fillPlane(d, pw, ph, [&](int r, int c) { return s[(ph - 1 - r) * pw + c]; });
        }
    }
    // The strides must match the packed rows fillPlane has written.
    dst->linesize[0] = dst->width;
    dst->linesize[1] = dst->width / 2;
    dst->linesize[2] = dst->width / 2;
    dst->pts = src->pts;
    dst->pkt_dts = src->pkt_dts;
    dst->format = src->format;
    dst->key_frame = src->key_frame;
}

// ---- Capture devices ----

void FFmpegHelper::openDeviceList(const QString& format, const QString& address, const char* option) {
    // Runs first because it also sets the log level, and the listing appears in FFmpeg's log, not
    // in a return value.
    initLib();
    const AVInputFormat* input = av_find_input_format(format.toUtf8().constData());
    // Without that input device in this FFmpeg there is nothing to list.
    if (!input) return;
    AVDictionary* options = nullptr;
    if (option) av_dict_set(&options, option, "true", 0);
    AVFormatContext* ctx = nullptr;
    // With a list option the device prints its list and the open then usually fails, so the error
    // is not reported. A context that does open is closed at once.
    if (avformat_open_input(&ctx, address.toUtf8().constData(), input, &options) == 0) avformat_close_input(&ctx);
    // FFmpeg leaves unused options in the dictionary, so it is freed whether or not the open
    // succeeded.
    av_dict_free(&options);
}

void FFmpegHelper::showDevice(const QString& format) {
    // vfwcap lists its devices when opened under the name "list" and needs no option. dshow takes
    // the list_devices option but still expects an address of the form video=name.
    if (format == QLatin1String("vfwcap")) openDeviceList(format, QStringLiteral("list"), nullptr);
    else if (format == QLatin1String("dshow")) openDeviceList(format, QStringLiteral("video=dummy"), "list_devices");
    else openDeviceList(format, QString(), "list_devices");
}

void FFmpegHelper::showDevice() { showDevice(QStringLiteral("dshow")); }

void FFmpegHelper::showOption(const QString& format, const QString& device) {
    // dshow wants the device type before the name, so a device called Camera becomes video=Camera.
    const QString address = format == QLatin1String("dshow") ? QStringLiteral("video=%1").arg(device) : QString();
    openDeviceList(format, address, "list_options");
}

void FFmpegHelper::showOption(const QString& device) { showOption(QStringLiteral("dshow"), device); }
