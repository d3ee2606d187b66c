#pragma once
// The source thread of streams FFmpeg opens itself (an RTSP address or any
// input avformat_open_input takes): opens the input, reads packets, decodes
// and converts pictures and sound, hands them to the widgets through the
// signals of AbstractVideoThread and writes up to two MP4 recordings, all on
// its own thread. FFmpeg's interrupt callback guards every blocking call
// against a stop, the connect time-out while opening and the read time-out
// while reading.
//
// Threads: run and everything it calls run on this thread; the interrupt
// callback runs inside FFmpeg's calls on the same thread and reads flags that
// the owner sets (stop, preview references, recording switches). Frames are
// emitted with pointers into this thread's buffers, valid until the next
// decode: the widgets connect blocking-queued. A restart goes through the
// owner's event loop ("start" by name).
#include <QString>

#include <array>
#include <atomic>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "core_base/devicerecords.h"
#include "core_codec/ffmpeg_picture.h"
#include "core_videobase/hw_surface.h"
#include "core_videobase/abstractvideothread.h"
#include "meltra_global.h"

struct SwsContext;
struct SwrContext;
class SaveMp4FFmpeg;

class MELTRA_EXPORT FFmpegVideoThread : public AbstractVideoThread {
    Q_OBJECT

public:
    // The converted-sound buffer's first size; it grows for longer frames.
    static constexpr int kAudioBufferBytes = 288000;

    explicit FFmpegVideoThread(QObject* parent = nullptr);
    ~FFmpegVideoThread() override;

    // ---- Virtual operations added here, in their order ----
    // Fills the video URL; here it is used as it stands.
    virtual bool parseVideoUrl();
    // The stream's current parameters as the source reports them: 0, or -1
    // when none are known. Here: 0, records untouched.
    virtual int getLatestRecordCodec(WyvVideoEncPara& video, WyvAudioEncPara& audio);

    // The writer of a type (null outside 0..1) and the parameters the running
    // recordings were opened with.
    SaveMp4FFmpeg* writer(int type) const;
    WyvVideoEncPara recordVideoPara() const { return recordVideo_; }
    WyvAudioEncPara recordAudioPara() const { return recordAudio_; }
    int videoCodecId() const { return videoCodecId_; }

    // FFmpeg's interrupt callback; `opaque` is the thread.
    static int avinterruptCallBackFun(void* opaque);

public slots:
    virtual bool openVideo();
    virtual void closeVideo();
    // The restart's way back in, invoked by name from the ending run: waits
    // until that run has returned, then starts the thread again unless a stop
    // came in between.
    void start();
    void play() override;
    void stop() override;

protected:
    void run() override;
    // The source tag of this class's log lines.
    virtual const char* logTag() const;
    // The video URL as log lines show it: without user and password.
    QString logUrl() const;

    bool initInput();
    bool initVideo();
    bool initHardware();
    bool initAudioInput();
    bool allocateFrames();
    // False when the picture no longer matches the opened codec or size.
    bool decodeVideo();
    void decodeAudio();
    void saveMP4(AVPacket* packet, bool key);
    void stopWriter(RecordType type);
    // How often the painting scaler was made since the input opened; on
    // this thread only. A kept scaler is made once per painted size.
    int shownScalerMade() const { return shownScaler_.made; }

    int videoStreamIndex = -1;
    int audioStreamIndex = -1;
    std::atomic<bool> opening{false};
    std::atomic<bool> reading{false};
    std::atomic<bool> snapSaved_{false};  // a snapshot file is written and its finish queued
    std::atomic<int64_t> openStart{0};

private:
    void snapshotFrom(AVFrame* picture);
    void saveSnapshot(const QImage& image);
    // Converts the whole picture to BGRA in the thread's own buffer.
    bool convertToRgb(AVFrame* picture);
    // The picture for painting: at the size the viewers draw it (never
    // above its own), converted by a scaler kept from picture to picture.
    QImage shownPicture(AVFrame* picture);
    void openWriter(RecordType type);
    bool growAudioBuffer(int bytes);
    QString codecText() const;
    // The address handed to FFmpeg: an RTSP account percent-encoded.
    QString inputUrl() const;

    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVFrame* audioFrame_ = nullptr;
    AVFrame* yuvFrame_ = nullptr;
    AVFrame* rgbFrame_ = nullptr;
    AVFrame* transferFrame_ = nullptr;
    AVFrame* spareFrame_ = nullptr;
    uint8_t* yuvBuffer_ = nullptr;
    uint8_t* rgbBuffer_ = nullptr;
    uint8_t* audioBuffer_ = nullptr;
    uint8_t* spareBuffer_ = nullptr;
    int audioBufferBytes_ = 0;
    SwsContext* yuvScaler_ = nullptr;
    FfmpegScaler rgbScaler_{};    // full size, for snapshots
    FfmpegScaler shownScaler_{};  // the painted size
    AVPixelFormat scalerSource_ = AV_PIX_FMT_NONE;
    SwrContext* resampler_ = nullptr;
    AVDictionary* options_ = nullptr;
    AVFormatContext* input_ = nullptr;
    const AVCodec* videoDecoder_ = nullptr;
    const AVCodec* audioDecoder_ = nullptr;
    AVCodecContext* videoCtx_ = nullptr;
    int videoCodecId_ = AV_CODEC_ID_H264;
    AVCodecContext* audioCtx_ = nullptr;
    int audioCodecId_ = AV_CODEC_ID_PCM_MULAW;
    WyvVideoEncPara recordVideo_{};
    WyvAudioEncPara recordAudio_{};
    std::array<SaveMp4FFmpeg*, RECORD_TYPE_MAX> writers_{};
    hw_surface_s surface_{};
    // A stop asked for by the owner; no restart follows it.
    std::atomic<bool> stopRequested_{false};
};
