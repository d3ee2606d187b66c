#pragma once
// Static helpers of the FFmpeg source thread: reachability of an address,
// percent-encoding of an RTSP account, one-packet decoding with a readable
// report, the hardware pixel format, recording bit rates, and names of pixel
// formats and error codes for log lines. The only state is the hardware
// pixel format chosen last, process-wide.
#include <QString>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/hwcontext.h>
}

#include "meltra_global.h"

class AbstractVideoThread;

class MELTRA_EXPORT FFmpegHelper {
public:
    // Source kinds of an address.
    enum SourceKind { KindFile = 0, KindNetwork = 3, KindUnknown = 255 };

    // ---- What the source thread calls ----
    // True when a TCP connection to the address's host and port succeeds within
    // `timeout` ms; true at once for a time-out below 1, false for "".
    static bool checkUrl(const QString& url, int timeout);
    // Host and port checkUrl probes: QUrl's host and port (554 when none or 0) for
    // an address it parses with a host, else the first dotted address of the
    // text and portOf(url).
    static void probeTarget(const QString& url, QString& host, int& port);
    // The text after the last ":", at most six characters, cut at the first
    // "/", as a decimal number; 554 when that is not a number above 0.
    static int portOf(const QString& url);
    // "rtsp://user:password@rest" with user and password percent-encoded by
    // the devices' rule (RtspUserInfo::encodeUrl); split at the last "@" and
    // the first ":". Without "@" (or with "@" first) unchanged.
    static QString rtspUrlEncode(const QString& url);
    // Sends the packet and receives one frame; 0 when a frame is ready.
    // Failures other than "try again" and end of stream go to the thread's
    // debug output (when a thread is given).
    static int decode(AbstractVideoThread* thread, AVCodecContext* ctx, AVPacket* pkt, AVFrame* frame, bool video);
    static int getHwPixFormat(AVHWDeviceType type);
    // The decoder's get_format callback: the entry equal to the format chosen
    // for that context (setHwPixFormatChosen); -1 for a null context.
    static AVPixelFormat getHwFormat(AVCodecContext* ctx, const AVPixelFormat* formats);
    // Stores the chosen hardware format in the context's opaque field, so
    // each decoder keeps its own; the field then belongs to this callback.
    static void setHwPixFormatChosen(AVCodecContext* ctx, int format);
    // -1 when none was chosen for the context.
    static int hwPixFormatChosen(const AVCodecContext* ctx);
    static int getBitRate(int width, int height);
    static int getStreamCodecId(AVStream* stream);
    static void getResolution(AVStream* stream, int& width, int& height);
    static int copyCodecPara(AVCodecContext* ctx, AVStream* stream, bool toStream);
    static AVPacket* clonePacket(AVPacket* pkt);
    static void freeFrame(AVFrame* frame);
    static void freePacket(AVPacket* pkt);
    static QString getError(int code);
    // FFmpeg's enumerator name of the listed formats, else the decimal number.
    static QString getPixFormatString(int format);

    // ---- The rest of the set ----
    static bool checkVideoUrl(const int& kind, const QString& url, int timeout, AbstractVideoThread* thread = nullptr);
    static QString rtspUrlEncode(const int& kind, const QString& url);
    // Average frame rate when it lies in 1..60, else the base rate (truncated).
    static int getFrameRate(AVStream* stream);
    static qint64 getPacketTime(AVPacket* pkt);
    static double getPacketTimeUs(AVFormatContext* input, AVPacket* pkt);
    static double getPacketDuration(AVFormatContext* input, AVPacket* pkt);
    static qint64 getDelayTime(AVFormatContext* input, AVPacket* pkt, qint64 startTime);
    static void delayTime(AVFormatContext* input, AVPacket* pkt, qint64 startTime);
    static QString getVersion();
    // Once per process: FFmpeg's network start-up and its log level.
    static void initLib();
    // Planar 4:2:0 pictures without row gaps; dst's planes must hold the picture.
    static void rotateFrame(int angle, AVFrame* src, AVFrame* dst);
    static void showDevice(const QString& format);
    static void showDevice();
    static void showOption(const QString& format, const QString& device);
    static void showOption(const QString& device);

private:
    static void openDeviceList(const QString& format, const QString& address, const char* option);
};
