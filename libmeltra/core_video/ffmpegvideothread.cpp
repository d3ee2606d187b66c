/*
 * Runs an FFmpeg input on one thread: the loop opens it while isOk is false, then reads a packet,
 * decodes it if a preview wants it and gives the same packet to the running MP4 writers. The open
 * steps build on each other: the input gives the streams, these give the decoders and sizes, and
 * those size the frames. A failed step leaves its objects in the members, and closeVideo frees
 * them before the next attempt. When the picture, the reported parameters or the connection
 * change, the loop ends and start is queued for a fresh run, unless a stop was asked for.
 */
#include "core_video/ffmpegvideothread.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QMetaObject>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/time.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "core_codec/ffmpeg_hwdevice.h"
#include "core_ffmpeg/ffmpeghelper.h"
#include "core_ffmpeg/urlmask.h"
#include "core_video/pvprotovideothread.h"
#include "core_videosave/savemp4ffmpeg.h"
#include "meltralog.h"

namespace {

const char* const tag = "(ffvdthr)";
// Counts failed reads in a row, since a good read sets the count back to 0.
constexpr int kMaxReadErrors = 3;
// Stands in for a connectTimeout of 0 or less; in microseconds, as it is compared with av_gettime.
constexpr int kDefaultOpenLimitUs = 3000000;
constexpr int kDefaultReadLimitMs = 3000;
constexpr int kProbeTimeoutMs = 500;
constexpr int kWriterTimeoutMs = 500;

// Codec and size decide alone: a new frame rate or bit rate does not restart a run.
bool sameVideo(const WyvVideoEncPara& a, const WyvVideoEncPara& b) {
    return a.codec == b.codec && a.width == b.width && a.height == b.height;
}

bool sameAudio(const WyvAudioEncPara& a, const WyvAudioEncPara& b) {
    return a.codec == b.codec && a.sampleRate == b.sampleRate && a.bitWidth == b.bitWidth &&
           a.channelCount == b.channelCount;
}

int scalerFlag(DecodeType type) {
    switch (type) {
    case DECODE_BICUBIC: return SWS_BICUBIC;
    case DECODE_BILINEAR: return SWS_BILINEAR;
    default: return SWS_FAST_BILINEAR;
    }
}

// An address FFmpeg reaches over the network; everything else is a file
// (or a device) and has no host to probe.
bool isNetworkAddress(const QString& url) {
    // At least one character must precede the separator: an rtsp scheme gives 4 and counts as
    // network, a plain path such as C:/a.mp4 gives -1 and counts as a file.
    const int scheme = url.indexOf(QLatin1String("://"));
    return scheme > 0 && !url.startsWith(QLatin1String("file:"), Qt::CaseInsensitive);
}

}  // namespace

// The writers are made once and live as long as the object, so the pointers given out by writer()
// stay good across restarts of the thread.
FFmpegVideoThread::FFmpegVideoThread(QObject* parent) : AbstractVideoThread(parent) {
    FFmpegHelper::initLib();
    recordAudio_.channelCount = 1;
    for (auto& w : writers_) w = new SaveMp4FFmpeg;
}

FFmpegVideoThread::~FFmpegVideoThread() {
    // The owner waits for the thread before deleting it; a thread still
    // reading must not lose its input under it.
    if (isRunning()) {
        // In a destructor virtual calls end at this class: neither this stop nor the closeVideo
        // below reaches an override in a derived class, which has to end its own work earlier.
        stop();
        wait();
    }
    for (auto& w : writers_) {
        w->stop();
        delete w;
    }
    opened = false;
    closeVideo();
}

// False from an override ends the open before the network is touched, and the attempt counts as
// failed.
bool FFmpegVideoThread::parseVideoUrl() { return true; }

// The caller's zeroed records stay as they are, so run stores zeroed parameters after an open
// attempt, and openWriter takes the stream's own values where the stored ones are not valid.
int FFmpegVideoThread::getLatestRecordCodec(WyvVideoEncPara&, WyvAudioEncPara&) { return 0; }

SaveMp4FFmpeg* FFmpegVideoThread::writer(int type) const {
    const int i = typeIndex(type);
    return i < 0 ? nullptr : writers_[static_cast<size_t>(i)];
}

const char* FFmpegVideoThread::logTag() const { return tag; }

QString FFmpegVideoThread::logUrl() const { return maskUrl(videoUrl); }

// The probe and the open both use this form. It still carries the account, which is why log lines
// take logUrl instead.
QString FFmpegVideoThread::inputUrl() const {
    return FFmpegHelper::rtspUrlEncode(isNetworkAddress(videoUrl) ? FFmpegHelper::KindNetwork : FFmpegHelper::KindFile,
                                       videoUrl);
}

QString FFmpegVideoThread::codecText() const {
    return videoCodecId_ == AV_CODEC_ID_HEVC ? QStringLiteral("H265") : QStringLiteral("H264");
}

void FFmpegVideoThread::start() {
    // Queued from the end of run: let that run return first, or QThread
    // would see itself still running and start nothing.
    wait();
    // Looked at after the wait, so that a stop given while the old run was still ending also
    // cancels the restart.
    if (stopRequested_) return;
    // The class name is needed: a bare start() would call this slot again without end.
    QThread::start();
}

void FFmpegVideoThread::play() {
    // Left set from an earlier stop, the flag would make start return without a thread and keep
    // run from queuing a restart.
    stopRequested_ = false;
    AbstractVideoThread::play();
}

void FFmpegVideoThread::stop() {
    // Unlike `stopped`, this flag survives closeVideo, so it still holds back a start that is
    // already waiting in the event loop.
    stopRequested_ = true;
    AbstractVideoThread::stop();
}

// ---- Run loop ----

void FFmpegVideoThread::run() {
    bool restart = false;
    for (;;) {
        // A stop during a blocking read gets here too: the interrupt callback aborts the read, the
        // error is counted once and the loop comes round.
        if (stopped) break;
        if (!isOk) {
            // The connect limit counts from here, so the closing and the probe before the real
            // open use up part of it.
            openStart = av_gettime();
            // The open steps assign their members without freeing old values; whatever an earlier
            // attempt left must be gone first.
            closeVideo();
            if (openVideo()) openFailures = 0;
            else ++openFailures;
            checkOpen();
            WyvVideoEncPara video{};
            WyvAudioEncPara audio{};
            // These records are what later reports are compared with, so just a change after this
            // attempt ends the run. They are taken after a failed open as well.
            if (getLatestRecordCodec(video, audio) == 0) {
                recordVideo_ = video;
                recordAudio_ = audio;
            }
            // Back to the top in either case: a stop during the open is seen before the first
            // read, and a failed open is tried again instead of reading without a packet or an
            // input.
            continue;
        }
        // The interrupt callback applies the read limit while this is set.
        reading = true;
        const int result = av_read_frame(input_, packet_);
        reading = false;

        WyvVideoEncPara video{};
        WyvAudioEncPara audio{};
        // Checked after failed reads too. Only valid records count: if 1920x1080 was stored and
        // the source now reports 1280x720, the packet is dropped and the run ends for a restart,
        // while an empty report changes nothing.
        if (getLatestRecordCodec(video, audio) == 0 &&
            ((PvProtoVideoThread::isVideoParaValid(video) && !sameVideo(video, recordVideo_)) ||
             (PvProtoVideoThread::isAudioParaValid(audio) && !sameAudio(audio, recordAudio_)))) {
            restart = true;
            av_packet_unref(packet_);
            break;
        }

        if (result >= 0) {
            readTimedOut = false;
            errorCount = 0;
            updateTime();
            const bool isVideo = packet_->stream_index == videoStreamIndex;
            const bool key = isVideo && (packet_->flags & AV_PKT_FLAG_KEY);
            // Without a preview nothing is decoded, though recording goes on below. The decoder
            // then misses pictures the next ones refer to, so a returning preview has to wait for
            // a key frame again and the renderer is announced anew.
            if (previewReference < 1) {
                keyFrameSeen = false;
                renderRestart = true;
            } else {
                // Without pictures there is no key frame to wait for.
                if (!keyFrameSeen && (key || videoStreamIndex < 0)) keyFrameSeen = true;
                if (keyFrameSeen) {
                    // False means that the picture no longer fits the buffers and decoder made at
                    // the open; they are rebuilt by a restart, not in place.
                    if (isVideo && !decodeVideo()) {
                        restart = true;
                        av_packet_unref(packet_);
                        break;
                    }
                    // Sound is held back until the key frame as well, so it does not start ahead
                    // of the picture.
                    if (packet_->stream_index == audioStreamIndex && audioStreamIndex >= 0) decodeAudio();
                }
            }
            saveMP4(packet_, key);
        } else {
            ++errorCount;
            MELTRA_ERROR(logTag()) << QStringLiteral("read frame err(%1:%2)").arg(errorCount).arg(FFmpegHelper::getError(result));
            if (errorCount >= kMaxReadErrors) {
                av_packet_unref(packet_);
                break;
            }
        }
        av_packet_unref(packet_);
    }

    // Three failed reads leave the count at 3 and lead to a restart if readTimeout is set; with
    // readTimeout 0 the thread ends. A single failed read before a stop leaves 1 and asks for
    // nothing.
    if (errorCount > 1 && readTimeout > 0) restart = true;
    // Files still open are finished and renamed here; after a restart, recording goes on in new
    // files from the next key frame.
    for (int t = 0; t < RECORD_TYPE_MAX; ++t) {
        if (writers_[static_cast<size_t>(t)]->isRunning()) stopWriter(static_cast<RecordType>(t));
    }
    // The close resets the stop flag: what the loop saw is taken first.
    const bool stopSeen = stopped || stopRequested_;
    closeVideo();
    if (stopSeen || !restart) {
        MELTRA_INFO(logTag()) << QStringLiteral("teminate rtsp thr");
        return;
    }
    // The input is freed by now, so the next run must enter the open branch before it reads.
    isOk = false;
    MELTRA_INFO(logTag()) << QStringLiteral("restart rtsp thr");
    // The object belongs to the owner's thread, so this call from run is queued there. The slot is
    // found by its name at run time: renaming start would still compile but end the restarts.
    QMetaObject::invokeMethod(this, "start");
}

// ---- Interrupt callback ----

int FFmpegVideoThread::avinterruptCallBackFun(void* opaque) {
    auto* t = static_cast<FFmpegVideoThread*>(opaque);
    // FFmpeg polls this function and aborts its call on 1. A stop is tested ahead of both limits,
    // and while neither flag is set, as during avformat_find_stream_info, it is the one check
    // made.
    if (t->stopped) {
        MELTRA_WARNING(t->logTag()) << QStringLiteral("try to stop");
        return 1;
    }
    if (t->opening) {
        // Milliseconds become microseconds: 5000 gives 5000000. The cast comes before the product
        // because an int would overflow from 2147484 ms on.
        const int64_t limit = t->connectTimeout > 0 ? static_cast<int64_t>(t->connectTimeout) * 1000 : kDefaultOpenLimitUs;
        const int64_t elapsed = av_gettime() - t->openStart;
        if (elapsed > limit) {
            // The open and the read share this flag; the next good packet clears it.
            t->readTimedOut = true;
            MELTRA_WARNING(t->logTag()) << QStringLiteral("open timeout (%1:%2)").arg(limit).arg(elapsed);
            return 1;
        }
    } else if (t->reading) {
        const qint64 limit = t->readTimeout >= 1 ? t->readTimeout : kDefaultReadLimitMs;
        // Measured from the last good packet or the open, not from the start of this read, so
        // failing reads do not extend the limit.
        const qint64 elapsed = t->lastTime.msecsTo(QDateTime::currentDateTime());
        if (elapsed > limit) {
            t->readTimedOut = true;
            MELTRA_WARNING(t->logTag()) << QStringLiteral("read timeout (%1:%2)").arg(limit).arg(elapsed);
            return 1;
        }
    }
    return 0;
}

// ---- Opening ----

bool FFmpegVideoThread::openVideo() {
    if (!parseVideoUrl()) return false;
    // An unreachable host is given up after the short probe instead of using the whole connect
    // limit; files have no host and skip it.
    if (isNetworkAddress(videoUrl) && !FFmpegHelper::checkUrl(inputUrl(), kProbeTimeoutMs)) {
        MELTRA_DEBUG(logTag()) << QStringLiteral("check connect failed");
        return false;
    }
    // avformat_open_input takes the entries it knows out of the dictionary and leaves the others
    // in it, so options_ still needs the free in closeVideo.
    av_dict_set(&options_, "buffer_size", "8192000", 0);
    av_dict_set(&options_, "rtsp_transport", transport.toUtf8().constData(), 0);
    // FFmpeg 5.1 names the RTSP socket time-out (µs) "timeout".
    av_dict_set(&options_, "timeout", "3000000", 0);
    av_dict_set(&options_, "max_delay", "1000000", 0);
    av_dict_set(&options_, "threads", "auto", 0);
    if (!initInput()) {
        MELTRA_DEBUG(logTag()) << QStringLiteral("init input failed");
        return false;
    }
    if (!initVideo()) {
        MELTRA_DEBUG(logTag()) << QStringLiteral("init video failed");
        return false;
    }
    if (!initAudioInput()) {
        MELTRA_DEBUG(logTag()) << QStringLiteral("init audio failed");
        return false;
    }
    if (!allocateFrames()) return false;
    // The read time-out counts from the open, not from the last run's data.
    updateTime();
    // Set after the last step has worked, because run reads as soon as it sees this and needs the
    // packet and the decoders by then.
    isOk = true;
    emit receivePlayStart(0);
    emit receiveRenderStart();
    return true;
}

bool FFmpegVideoThread::initInput() {
    // The context is made by hand, not by avformat_open_input, so that the interrupt callback is
    // in place before the connection starts.
    input_ = avformat_alloc_context();
    if (!input_) return false;
    input_->interrupt_callback.callback = &FFmpegVideoThread::avinterruptCallBackFun;
    input_->interrupt_callback.opaque = this;
    opening = true;
    // On failure FFmpeg frees the context itself and sets input_ to null, so the later close finds
    // nothing to free twice.
    int r = avformat_open_input(&input_, inputUrl().toUtf8().constData(), nullptr, &options_);
    opening = false;
    if (r < 0) {
        MELTRA_ERROR(logTag()) << QStringLiteral("open input err(%1:%2)").arg(logUrl(), FFmpegHelper::getError(r));
        return false;
    }
    r = avformat_find_stream_info(input_, nullptr);
    if (r < 0) {
        MELTRA_ERROR(logTag()) << QStringLiteral("find stream err(%1:%2)").arg(logUrl(), FFmpegHelper::getError(r));
        return false;
    }
    return true;
}

bool FFmpegVideoThread::initVideo() {
    const int index = av_find_best_stream(input_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        // A missing video stream is no failure: the input then plays sound alone, and -1 makes the
        // later steps skip everything for pictures.
        videoStreamIndex = -1;
        MELTRA_WARNING(logTag()) << QStringLiteral("no video stream in %1").arg(logUrl());
        return true;
    }
    videoStreamIndex = index;
    // Turned pictures are decoded in software.
    if (rotate != 0) hardware = QStringLiteral("none");
    AVStream* stream = input_->streams[index];
    videoDecoder_ = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!videoDecoder_) {
        MELTRA_ERROR(logTag()) << QStringLiteral("find decoder err(%1)").arg(logUrl());
        return false;
    }
    videoCtx_ = avcodec_alloc_context3(videoDecoder_);
    if (!videoCtx_) {
        MELTRA_ERROR(logTag()) << QStringLiteral("avcodec allock ctx decoder err(%1)").arg(logUrl());
        return false;
    }
    if (avcodec_parameters_to_context(videoCtx_, stream->codecpar) < 0) {
        MELTRA_ERROR(logTag()) << QStringLiteral("copy ctx err(%1)").arg(logUrl());
        return false;
    }
    // Stored before the signal, since codecText reads it.
    videoCodecId_ = stream->codecpar->codec_id;
    // A blocking receiver may switch the hardware before it is set up.
    emit sig_updateCodecRender(codecText(), stream->codecpar->width, stream->codecpar->height);
    if (!initHardware()) return false;
    // Flags, hardware device and get_format all have to be set before avcodec_open2.
    videoCtx_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER | AV_CODEC_FLAG_LOW_DELAY;
    videoCtx_->flags2 |= AV_CODEC_FLAG2_FAST;
    const int r = avcodec_open2(videoCtx_, videoDecoder_, nullptr);
    if (r < 0) {
        MELTRA_ERROR(logTag()) << QStringLiteral("avcodec open err(%1:%2)").arg(logUrl(), FFmpegHelper::getError(r));
        return false;
    }
    // These sizes are what the buffers are made for and what decodeVideo holds every picture
    // against.
    videoWidth = stream->codecpar->width;
    videoHeight = stream->codecpar->height;
    // A size FFmpeg refuses to allocate is as unusable as none.
    if (videoWidth == 0 || videoHeight == 0 || av_image_check_size(videoWidth, videoHeight, 0, nullptr) < 0) {
        MELTRA_ERROR(logTag()) << QStringLiteral("resolution err(%1:%2*%3)").arg(logUrl()).arg(videoWidth).arg(videoHeight);
        return false;
    }
    frameRate = FFmpegHelper::getFrameRate(stream);
    emit receiveSizeChanged();
    return true;
}

bool FFmpegVideoThread::initHardware() {
    if (hardware == QLatin1String("none")) return true;
    const QByteArray name = hardware.toUtf8();
    const AVHWDeviceType type = ffmpegHwDeviceType(name.constData());
    const int format = FFmpegHelper::getHwPixFormat(type);
    // An unknown hardware name fails the open; there is no silent change to software decoding.
    if (format == AV_PIX_FMT_NONE) {
        MELTRA_ERROR(logTag()) << QStringLiteral("hw type err ") + hardware;
        return false;
    }
    // FFmpeg calls get_format during decoding to choose among the offered formats, so the wanted
    // one is noted ahead of it.
    FFmpegHelper::setHwPixFormatChosen(videoCtx_, format);
    videoCtx_->get_format = &FFmpegHelper::getHwFormat;
    AVBufferRef* device = nullptr;
    const int r = av_hwdevice_ctx_create(&device, type, nullptr, nullptr, 0);
    if (r < 0) {
        MELTRA_ERROR(logTag()) << QStringLiteral("create hw ctx err ") + FFmpegHelper::getError(r);
        return false;
    }
    // The decoder context gets a reference of its own and frees it with itself; the local one is
    // dropped at once, or the device would never be released.
    videoCtx_->hw_device_ctx = av_buffer_ref(device);
    av_buffer_unref(&device);
    return true;
}

bool FFmpegVideoThread::initAudioInput() {
    const int index = av_find_best_stream(input_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) {
        audioStreamIndex = -1;
        MELTRA_WARNING(logTag()) << QStringLiteral("no audio stream in %1").arg(logUrl());
        return true;
    }
    audioStreamIndex = index;
    AVStream* stream = input_->streams[index];
    audioDecoder_ = avcodec_find_decoder(stream->codecpar->codec_id);
    // Unlike a missing sound stream, one that cannot be decoded fails the whole open, pictures
    // included.
    if (!audioDecoder_) {
        MELTRA_ERROR(logTag()) << QStringLiteral("find audio decoder err ") + QString::number(stream->codecpar->codec_id);
        return false;
    }
    audioCtx_ = avcodec_alloc_context3(audioDecoder_);
    if (!audioCtx_) {
        MELTRA_ERROR(logTag()) << QStringLiteral("alloc audio ctx err");
        return false;
    }
    int r = avcodec_parameters_to_context(audioCtx_, stream->codecpar);
    if (r < 0) {
        MELTRA_ERROR(logTag()) << QStringLiteral("copy audio ctx err ") + FFmpegHelper::getError(r);
        return false;
    }
    r = avcodec_open2(audioCtx_, audioDecoder_, nullptr);
    if (r < 0) {
        MELTRA_ERROR(logTag()) << QStringLiteral("audio avcodec open err ") + FFmpegHelper::getError(r);
        return false;
    }
    audioCodecId_ = stream->codecpar->codec_id;
    sampleRate = audioCtx_->sample_rate;
    channelCount = 2;
    // Receivers are told the format after conversion: two channels of 16 bits, whatever the source
    // has.
    emit receiveAudioFormat(sampleRate, 2, 16);
    AVChannelLayout in{};
    // Some streams give a channel count without a layout, which the resampler needs. A default
    // layout is made for the count, at least one channel: a count of 0 becomes mono.
    if (audioCtx_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || audioCtx_->ch_layout.nb_channels < 1)
        av_channel_layout_default(&in, qMax(1, audioCtx_->ch_layout.nb_channels));
    else
        av_channel_layout_copy(&in, &audioCtx_->ch_layout);
    AVChannelLayout out = AV_CHANNEL_LAYOUT_STEREO;
    // The rate is the same on both sides; only the sample format and the channels are converted.
    r = swr_alloc_set_opts2(&resampler_, &out, AV_SAMPLE_FMT_S16, sampleRate, &in, audioCtx_->sample_fmt, sampleRate,
                            0, nullptr);
    av_channel_layout_uninit(&in);
    if (r < 0 || swr_init(resampler_) < 0) {
        MELTRA_ERROR(logTag()) << QStringLiteral("audio avcodec open err ") + FFmpegHelper::getError(r < 0 ? r : AVERROR(EINVAL));
        return false;
    }
    // At 4 bytes for a stereo sample this holds 72000 samples, 1.5 s at 48000 Hz.
    return growAudioBuffer(kAudioBufferBytes);
}

// Never shrinks and does not keep the old contents. The size is 0 until the new block exists, so
// after a failed allocation the next call tries again instead of writing through null.
bool FFmpegVideoThread::growAudioBuffer(int bytes) {
    if (bytes <= audioBufferBytes_) return true;
    av_freep(&audioBuffer_);
    audioBufferBytes_ = 0;
    audioBuffer_ = static_cast<uint8_t*>(av_malloc(static_cast<size_t>(bytes)));
    if (!audioBuffer_) return false;
    audioBufferBytes_ = bytes;
    return true;
}

bool FFmpegVideoThread::allocateFrames() {
    packet_ = av_packet_alloc();
    if (!packet_) return false;
    // Frames are made just for the streams found; a source without pictures is finished at the
    // next line.
    if (audioStreamIndex >= 0 && !(audioFrame_ = av_frame_alloc())) return false;
    if (videoStreamIndex < 0) return true;
    frame_ = av_frame_alloc();
    yuvFrame_ = av_frame_alloc();
    rgbFrame_ = av_frame_alloc();
    transferFrame_ = av_frame_alloc();
    spareFrame_ = av_frame_alloc();
    if (!frame_ || !yuvFrame_ || !rgbFrame_ || !transferFrame_ || !spareFrame_) return false;
    const bool software = hardware == QLatin1String("none");
    // Pictures read back from the hardware are expected as NV12, software ones in the decoder's
    // own format.
    scalerSource_ = software ? videoCtx_->pix_fmt : AV_PIX_FMT_NV12;
    const int align = software ? 1 : 64;
    // The size and the av_image_fill_arrays calls below must use the same alignment. At width 100
    // an alignment of 64 gives luma lines of 128 bytes instead of 100, and a block sized with 1
    // would be too small.
    const int yuvBytes = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, videoWidth, videoHeight, align);
    const int rgbBytes = av_image_get_buffer_size(AV_PIX_FMT_BGRA, videoWidth, videoHeight, 1);
    if (yuvBytes <= 0 || rgbBytes <= 0) return false;
    yuvBuffer_ = static_cast<uint8_t*>(av_malloc(static_cast<size_t>(yuvBytes)));
    rgbBuffer_ = static_cast<uint8_t*>(av_malloc(static_cast<size_t>(rgbBytes)));
    spareBuffer_ = static_cast<uint8_t*>(av_malloc(static_cast<size_t>(yuvBytes)));
    if (!yuvBuffer_ || !rgbBuffer_ || !spareBuffer_) return false;
    // Only points the frame into the block without handing it over, so closeVideo frees the frame
    // and the buffer separately.
    av_image_fill_arrays(yuvFrame_->data, yuvFrame_->linesize, yuvBuffer_, AV_PIX_FMT_YUV420P, videoWidth, videoHeight,
                         align);
    yuvFrame_->format = AV_PIX_FMT_YUV420P;
    yuvFrame_->width = videoWidth;
    yuvFrame_->height = videoHeight;
    av_image_fill_arrays(rgbFrame_->data, rgbFrame_->linesize, rgbBuffer_, AV_PIX_FMT_BGRA, videoWidth, videoHeight, 1);
    rgbFrame_->format = AV_PIX_FMT_BGRA;
    rgbFrame_->width = videoWidth;
    rgbFrame_->height = videoHeight;
    av_image_fill_arrays(spareFrame_->data, spareFrame_->linesize, spareBuffer_, AV_PIX_FMT_YUV420P, videoWidth,
                         videoHeight, align);
    // The stream may not know its picture format before the first picture:
    // then the scalers are made at the first picture.
    if (scalerSource_ != AV_PIX_FMT_NONE) {
        const int flag = scalerFlag(decodeType);
        yuvScaler_ = sws_getContext(videoWidth, videoHeight, scalerSource_, videoWidth, videoHeight, AV_PIX_FMT_YUV420P,
                                    flag, nullptr, nullptr, nullptr);
    }
    return true;
}

// ---- Decoding ----

bool FFmpegVideoThread::decodeVideo() {
    // Set while nobody watched: the codec and size are announced again before the new preview gets
    // its first picture.
    if (renderRestart) {
        renderRestart = false;
        emit sig_updateCodecRender(codecText(), videoCtx_->width, videoCtx_->height);
        emit receiveRenderStart();
    }
    // A packet that yields no picture is normal for a decoder and no reason to restart, hence
    // true.
    if (FFmpegHelper::decode(this, videoCtx_, packet_, frame_, true) != 0) return true;
    // Tested before the picture is used, as the buffers have the size found at the open: a source
    // that changes from 1920x1080 to 1280x720 gives false here and run starts over.
    isOk = videoCtx_->codec_id == videoCodecId_ && videoCtx_->width == videoWidth && videoCtx_->height == videoHeight &&
           frame_->width == videoWidth && frame_->height == videoHeight;
    if (!isOk) return false;

    // A hardware picture is read back into memory before anything looks at it.
    AVFrame* picture = frame_;
    if (frame_->hw_frames_ctx) {
        // The target has to be empty, so that FFmpeg allocates it to suit this picture. A failed
        // transfer costs one picture, not the run.
        av_frame_unref(transferFrame_);
        if (av_hwframe_transfer_data(transferFrame_, frame_, 0) < 0) return true;
        picture = transferFrame_;
    }
    const bool software = hardware == QLatin1String("none");
    switch (videoMode) {
    case VIDEO_PAINTER: {
        // Receivers keep the picture to paint it again later, after this
        // thread has reused or freed its buffers: each picture owns its pixels.
        const QImage image = shownPicture(picture);
        if (image.isNull()) return true;
        // A snapshot keeps the full picture whatever size is shown.
        if (isSnap) {
            // An image already at full size is saved as it is; a smaller one would lose detail, so
            // the picture is converted a second time.
            if (image.width() == videoWidth && image.height() == videoHeight) saveSnapshot(image);
            else snapshotFrom(picture);
        }
        emit receiveImage(image, 0);
        break;
    }
    case VIDEO_OPENGL:
        // The planes are handed out as pointers into frame_, which only a software picture has in
        // readable memory.
        if (software) {
            emit receiveFrame(videoWidth, videoHeight, frame_->data[0], frame_->data[1], frame_->data[2],
                              static_cast<uint>(frame_->linesize[0]), static_cast<uint>(frame_->linesize[1]),
                              static_cast<uint>(frame_->linesize[1]));
        }
        if (isSnap) snapshotFrom(picture);
        break;
    case VIDEO_D3D9:
    case VIDEO_D3D11:
        if (!software && ffmpegSurfaceFromFrame(picture, &surface_)) {
            // The pointer leads to the surface description in surface_, not to pixels; it is
            // overwritten by the next picture.
            auto* data = reinterpret_cast<quint8*>(&surface_);
            if (videoMode == VIDEO_D3D9) emit receiveFrame(videoWidth, videoHeight, data, false);
            else emit receiveFrame(videoWidth, videoHeight, data, 0, false);
        }
        if (isSnap) snapshotFrom(picture);
        break;
    default:
        break;
    }
    return true;
}

bool FFmpegVideoThread::convertToRgb(AVFrame* picture) {
    // Size and format come from the picture itself, so a read-back format other than the expected
    // one still converts.
    SwsContext* scaler = ffmpegScalerFor(&rgbScaler_, picture->width, picture->height,
                                         static_cast<AVPixelFormat>(picture->format), videoWidth, videoHeight,
                                         AV_PIX_FMT_BGRA, scalerFlag(decodeType));
    if (!scaler) return false;
    return sws_scale(scaler, picture->data, picture->linesize, 0, picture->height, rgbFrame_->data,
                     rgbFrame_->linesize) > 0;
}

QImage FFmpegVideoThread::shownPicture(AVFrame* picture) {
    // Never above the picture's own size: scaling up costs the converter
    // several times a plain conversion, and the painter does it for less.
    const QSize full(videoWidth, videoHeight);
    const QSize wanted = viewerSizes().wanted();
    // Width and height are limited separately: for a 1920x1080 picture, a wanted 640x360 stays,
    // 2560x1440 becomes 1920x1080 and 2560x720 becomes 1920x720. Without a wanted size the full
    // one is used.
    const QSize size = wanted.isEmpty() ? full : wanted.boundedTo(full);
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull()) return {};
    SwsContext* scaler = ffmpegScalerFor(&shownScaler_, picture->width, picture->height,
                                         static_cast<AVPixelFormat>(picture->format), size.width(), size.height(),
                                         AV_PIX_FMT_BGRA, scalerFlag(decodeType));
    if (!scaler) return {};
    uint8_t* const target[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int strides[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    if (sws_scale(scaler, picture->data, picture->linesize, 0, picture->height, target, strides) <= 0) return {};
    return image;
}

void FFmpegVideoThread::snapshotFrom(AVFrame* picture) {
    if (!convertToRgb(picture)) return;
    // The image borrows rgbBuffer_ without a copy. That holds because saveSnapshot writes the file
    // before it returns; kept for longer, it would change with the next conversion.
    const QImage image(rgbBuffer_, videoWidth, videoHeight, rgbFrame_->linesize[0], QImage::Format_RGB32);
    if (image.isNull()) return;
    saveSnapshot(image);
    if (videoMode == VIDEO_D3D9 || videoMode == VIDEO_D3D11) isSnap = false;
}

// "snapFinsh" runs on the owner's thread while this loop goes on decoding
// with the request still set: the file is written once per request, never
// again while a reader may already be opening it.
void FFmpegVideoThread::saveSnapshot(const QImage& image) {
    // The first call finds false and goes on; later pictures find true and return until the queued
    // finish has cleared it.
    if (snapSaved_.exchange(true)) return;
    if (!image.save(snapName, "jpg")) {
        // Lets the next picture try again while the request is still set.
        snapSaved_ = false;
        return;
    }
    // Queued to the owner's thread, and dropped if the object is gone by then. The flag is cleared
    // after snapFinsh, so no second file is begun before the finish is done.
    QMetaObject::invokeMethod(this, [this] {
        snapFinsh();
        snapSaved_ = false;
    });
}

void FFmpegVideoThread::decodeAudio() {
    if (FFmpegHelper::decode(this, audioCtx_, packet_, audioFrame_, false) != 0) return;
    // An upper bound that includes samples the resampler still holds. Two channels of 2 bytes make
    // 4 bytes a sample, so 1024 samples need 4096 bytes.
    const int samples = swr_get_out_samples(resampler_, audioFrame_->nb_samples);
    if (samples <= 0 || !growAudioBuffer(samples * 4)) return;
    uint8_t* out[1] = {audioBuffer_};
    const int converted = swr_convert(resampler_, out, samples, const_cast<const uint8_t**>(audioFrame_->extended_data),
                                      audioFrame_->nb_samples);
    // QByteArray copies the samples, so receivers may keep them while audioBuffer_ is filled
    // again.
    if (converted > 0) emit receiveAudio(QByteArray(reinterpret_cast<const char*>(audioBuffer_), converted * 4));
}

// ---- Closing ----

void FFmpegVideoThread::closeVideo() {
    closeReset();
    videoStreamIndex = -1;
    audioStreamIndex = -1;
    // The FFmpeg free calls accept null and set their pointer to null, so closing before the first
    // open, after half an open or twice in a row does no harm.
    av_packet_free(&packet_);
    sws_freeContext(yuvScaler_);
    yuvScaler_ = nullptr;
    ffmpegScalerFree(&rgbScaler_);
    ffmpegScalerFree(&shownScaler_);
    swr_free(&resampler_);
    for (AVFrame** f : {&frame_, &audioFrame_, &yuvFrame_, &rgbFrame_, &transferFrame_, &spareFrame_}) av_frame_free(f);
    av_freep(&yuvBuffer_);
    av_freep(&rgbBuffer_);
    av_freep(&spareBuffer_);
    av_freep(&audioBuffer_);
    // Must go to 0 with the buffer, or growAudioBuffer would take the freed block for large
    // enough.
    audioBufferBytes_ = 0;
    avcodec_free_context(&videoCtx_);
    avcodec_free_context(&audioCtx_);
    av_dict_free(&options_);
    avformat_close_input(&input_);
}

// ---- Recording ----

void FFmpegVideoThread::stopWriter(RecordType type) {
    // The file has to be finished before it is renamed.
    writers_[static_cast<size_t>(type)]->stop();
    renameMP4File(type);
}

void FFmpegVideoThread::saveMP4(AVPacket* packet, bool key) {
    // Files are opened and split only at a key picture with a time stamp, so that each begins with
    // a picture that decodes by itself. An input without pictures therefore opens no recording.
    if (key && packet->pts != AV_NOPTS_VALUE) {
        for (int t = 0; t < RECORD_TYPE_MAX; ++t) {
            const auto type = static_cast<RecordType>(t);
            if (!isRecording(type)) continue;
            SaveMp4FFmpeg* w = writers_[static_cast<size_t>(t)];
            const int interval = getSaveInterval(type);
            // The interval is in seconds: 600 splits at the first key picture after 600000 ms, and
            // below 1 the file is never split. The code then falls through to openWriter, so no
            // packet is lost between the two files.
            if (w->isRunning() && interval >= 1 && getFileTimer(type)->elapsed() > interval * 1000LL) stopWriter(type);
            if (w->isRunning()) continue;
            openWriter(type);
        }
    }
    const bool isVideo = packet->stream_index == videoStreamIndex;
    const bool isAudio = !isVideo && packet->stream_index == audioStreamIndex && audioStreamIndex >= 0;
    // Runs after the opening, so the key packet that opened a file is also the first one written
    // to it.
    for (int t = 0; t < RECORD_TYPE_MAX; ++t) {
        const auto type = static_cast<RecordType>(t);
        SaveMp4FFmpeg* w = writers_[static_cast<size_t>(t)];
        if (!w->isRunning()) continue;
        if (!isAudio || getSaveAudio(type)) w->writeData(packet, isVideo);
        // A recording switched off ends right after this packet, without waiting for a key
        // picture.
        if (!isRecording(type)) stopWriter(type);
    }
}

void FFmpegVideoThread::openWriter(RecordType type) {
    // Parameters reported by the source come first; what is not valid is filled in from the opened
    // stream.
    WyvVideoEncPara video = recordVideo_;
    if (!PvProtoVideoThread::isVideoParaValid(video)) {
        video = WyvVideoEncPara{};
        video.codec = videoCodecId_ == AV_CODEC_ID_H264 ? WyvCodecH264
                      : videoCodecId_ == AV_CODEC_ID_HEVC ? WyvCodecH265
                                                          : WyvCodecNone;
        video.width = videoWidth;
        video.height = videoHeight;
        video.framerateNum = frameRate;
        video.framerateDen = 1;
        video.reserved = FFmpegHelper::getBitRate(videoWidth, videoHeight);
    }
    WyvAudioEncPara audio = recordAudio_;
    if (!PvProtoVideoThread::isAudioParaValid(audio)) {
        audio = WyvAudioEncPara{};
        if (audioCodecId_ == AV_CODEC_ID_PCM_ALAW) audio.codec = WyvCodecG711A;
        else if (audioCodecId_ == AV_CODEC_ID_PCM_MULAW) audio.codec = WyvCodecG711U;
        else MELTRA_WARNING(logTag()) << QStringLiteral("not support audio codec id ") + QString::number(audioCodecId_);
        audio.sampleRate = sampleRate;
        if (audioCtx_) {
            audio.bitWidth = audioCtx_->bits_per_coded_sample;
            audio.channelCount = audioCtx_->ch_layout.nb_channels;
        }
    }
    // Stored before sound is taken out for this type, so a recording without sound does not alter
    // the values for the other type or the comparison in run.
    recordVideo_ = video;
    recordAudio_ = audio;
    if (!getSaveAudio(type)) audio = WyvAudioEncPara{WyvCodecNone, 0, 0, 0};
    SaveMp4FFmpeg* w = writers_[static_cast<size_t>(type)];
    w->setPara(video, audio, kWriterTimeoutMs);
    const int streams = input_ ? static_cast<int>(input_->nb_streams) : 0;
    if (videoStreamIndex >= 0 && videoStreamIndex < streams)
        w->setTimebase(input_->streams[videoStreamIndex]->time_base);
    else
        MELTRA_WARNING(logTag()) << QStringLiteral("invalid param (%1:%2)").arg(videoStreamIndex).arg(streams);
    setMP4FileName(type);
    w->open(getFileName(type));
    // The split interval in saveMP4 is measured from here.
    getFileTimer(type)->start();
}
