#pragma once
// The decode thread of a device-protocol source: takes frame-header packets
// from a queue of 150, (re)creates the H.264/H.265 and G.711 decoders of its
// MediaCodec when the stream's parameters change at a key frame, decodes
// everything after the first key frame of its life and announces decoder
// changes, sizes, pictures, snapshots and sound. It can be paused without
// being stopped, optionally releasing its video decoder.
//
// With RGB output on, each picture is converted once, straight to the size
// its viewers draw it at (full size without a viewer size), into a picture
// of its own that the receivers may keep; snapshots are always full size.
//
// Threads: the source thread pushes packets, starts, pauses, resumes and
// stops; the GUI thread may request snapshots and change the hardware name
// at any time (taken at the next key frame). Every signal is emitted on this
// thread; the records they point at are reused for the next frame.
#include <QImage>
#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "core_base/wyvframeheader.h"
#include "core_codec/ffmpeg_codec.h"
#include "core_videobase/frameheadercheck.h"
#include "core_videobase/loopwake.h"
#include "core_videobase/repeatedlinelimit.h"
#include "meltra_global.h"

struct AVPacket;
class AVPacketQueue;
class MediaCodec;
class PicturePool;
class ViewerSizes;

class MELTRA_EXPORT PvProtoDecodeThread : public QThread {
    Q_OBJECT

public:
    static constexpr int kQueueCapacity = 150;

    PvProtoDecodeThread();
    ~PvProtoDecodeThread() override;

    // If not running: empty the queue, clear stop and the snapshot request, start.
    virtual void startDecode();
    // If running: stop, wake the pop and wait for the end; false when it was not running.
    virtual bool stopDecode();
    // Pause; with clearQueue also empty the queue and take closeDecoder as
    // "release the video decoder while paused". The previous paused state.
    virtual bool pauseDecode(bool clearQueue, bool closeDecoder);
    // The previous paused state.
    virtual bool resumeDecode();

    // Queues a new reference to the packet's data (null: a wake-up entry);
    // the caller keeps its own packet. A full queue drops it with a warning.
    void pushPacket(AVPacket* packet);
    bool isDecodePaused() const;
    void setDebugTitle(const QString& title);
    void setDecodeHardware(const QString& hardware);
    void setRgbOutput(bool on);
    // Where the sizes of painted pictures come from; null (or no viewer
    // size) paints at full size. Set before the thread starts; `sizes` must
    // outlive the thread.
    void setViewerSizes(const ViewerSizes* sizes);
    // During sig_decodeVideoOK, on this thread: the picture the RGB record
    // describes as an image owning its pixels, or a null image when the
    // record is the full-size snapshot conversion.
    const QImage& paintedPicture() const { return picture_; }
    void setPopTimeout(int ms);
    // The next decoded picture is also delivered as a snapshot.
    void requestSnap();

signals:
    void sig_decoderDestroyed();
    void sig_receiveRenderStart();
    void sig_updateCodecRender(const QString& codecFmt, int w, int h);
    void sig_receiveSizeChanged(int w, int h);
    void sig_decodeVideoOK(yuv_frame_s* yuv, rgb_frame_s* rgb, bool codecChanged);
    void sig_receiveAudioFormat(int sampleRate, int channelCount, int sampleSize);
    void sig_decodeAudioOK(audio_frame_s* audio);
    void sig_snap(rgb_frame_s* rgb);

protected:
    void run() override;
    // One popped packet: the header check, the key-frame gate, then video or
    // audio. The run loop frees the packet afterwards.
    void handlePacket(const AVPacket* packet);
    // The pause before a decoder is destroyed for re-creation, which lets the
    // render side drop what it holds of the old one (100 ms).
    void setRecreatePause(int ms);
    // Each turn the loop spends paused, on the decode thread: lets a subclass
    // see that a pause has taken hold.
    virtual void pausedTurn() {}

private:
    // The "queue is full" line under back-pressure.
    RepeatedLineLimit queueFullLine_;
    void logQueueFull();
    void decodeVideo(const WyvFrameHeader* header, const uint8_t* payload);
    // The RGB picture for painting, at the viewers' size, into picture_ and rgb_.
    bool paintPicture();
    void decodeAudio(const WyvFrameHeader* header, const uint8_t* payload);
    void announceRender();
    QString title() const;
    QString hardware() const;

    // The end of run, handed to stopDecode through std primitives so that
    // ThreadSanitizer sees what the loop wrote before it ended.
    std::mutex runMutex_;
    std::condition_variable runEnded_;
    bool running_ = false;

    std::atomic<bool> stop_{false};
    std::atomic<bool> paused_{false};
    // Told by every pause, resume and stop, so the paused loop wakes at once.
    LoopWake pauseWake_;
    std::atomic<bool> snapRequest_{false};
    std::atomic<bool> keyFrameSeen_{false};
    std::atomic<bool> rgbOutput_{false};
    std::atomic<bool> closeDecoderOnPause_{false};
    std::atomic<int> popTimeout_{1000};
    int recreatePauseMs_ = 100;
    bool renderUpdatePending_ = true;

    AVPacketQueue* m_avQueue;
    MediaCodec* m_pCodec;

    // Title and hardware name cross threads as copies under this lock.
    mutable std::mutex namesMutex_;
    QString debugTitle_;
    QString hardware_ = QStringLiteral("none");

    FrameHeaderGate gate_;
    vdec_param_s videoParam_{};
    adec_param_s audioParam_{};
    QString decoderHardware_;  // the name the video decoder was created with
    bool pcmPassThrough_ = false;
    yuv_frame_s yuv_{};
    rgb_frame_s rgb_{};
    const ViewerSizes* viewerSizes_ = nullptr;
    std::shared_ptr<PicturePool> pictures_;
    QImage picture_;
    audio_frame_s audio_{};
    WyvFrameHeader lastVideoHeader_{};
    WyvFrameHeader lastAudioHeader_{};
};
