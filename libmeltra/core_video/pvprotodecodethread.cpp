/*
 * Pops packets on its own thread, checks them and turns them into signals about pictures, sound
 * and decoder changes. Other threads reach the loop through atomics, the locked names and the
 * packet queue; it looks at them between packets, so a stop or a pause takes hold after the packet
 * in hand. Video and audio follow one scheme: the header is compared with the one the current
 * decoder was made for, and a difference rebuilds the decoder. While the loop runs, both decoders
 * are created, used and destroyed on its thread alone.
 */
#include "core_video/pvprotodecodethread.h"

#include <cstring>

#include "core_base/avpacketqueue.h"
#include "core_base/wyvavpacket.h"
#include "core_codec/mediacodec.h"
#include "core_videobase/picturepool.h"
#include "core_videobase/sharedpacket.h"
#include "core_videobase/viewersizes.h"
#include "meltralog.h"

namespace {

const char* const tag = "(pvprodcthr)";

// The decoder's codec number of a header's video codec; 0 when unknown.
int videoCodecOf(int32_t headerCodec) {
    if (headerCodec == 0) return FFMPEG_CODEC_H264;
    if (headerCodec == 1) return FFMPEG_CODEC_H265;
    return 0;
}

// The names cross threads as copies that share no data: Qt frees shared text
// inside its own library, out of ThreadSanitizer's sight.
QString unshared(const QString& text) { return QString(text.constData(), text.size()); }

bool sameAudio(const WyvFrameHeader& a, const WyvFrameHeader& b) {
    return a.codec == b.codec && a.field16 == b.field16 && a.field20 == b.field20 && a.field24 == b.field24;
}

}  // namespace

PvProtoDecodeThread::PvProtoDecodeThread()
    : QThread(nullptr), m_avQueue(new AVPacketQueue(kQueueCapacity)), m_pCodec(new MediaCodec), gate_(tag),
      pictures_(PicturePool::create(FFMPEG_RGB_TAIL)) {
    LOG_ASSERT(m_avQueue);
    LOG_ASSERT(m_pCodec);
}

PvProtoDecodeThread::~PvProtoDecodeThread() {
    // A thread destroyed while running would take the process down with it.
    stopDecode();
    SharedPacket::drain(*m_avQueue);
    m_pCodec->destroyVideoDecoder();
    m_pCodec->destroyAudioDecoder();
    delete m_pCodec;
    delete m_avQueue;
}

void PvProtoDecodeThread::startDecode() {
    if (isRunning()) return;
    SharedPacket::drain(*m_avQueue);
    stop_ = false;
    snapRequest_ = false;
    {
        std::lock_guard<std::mutex> lock(runMutex_);
        // Raised before start(), so that a stopDecode arriving at once waits for this run and does
        // not take the false left by the run before for its end.
        running_ = true;
    }
    start(QThread::InheritPriority);
}

bool PvProtoDecodeThread::stopDecode() {
    if (!isRunning()) return false;
    // Set before paused_ is cleared: a loop let out of its pause then finds stop_ already true at
    // the head of the while and does not pop another packet.
    stop_ = true;
    paused_ = false;
    snapRequest_ = false;
    pauseWake_.notify();
    // A loop blocked in pop on an empty queue would notice the stop only at its time-out, 1000 ms
    // by default. The null entry wakes it, and run() skips that entry.
    if (m_avQueue->isEmpty()) m_avQueue->push(nullptr);
    quit();
    {
        std::unique_lock<std::mutex> lock(runMutex_);
        runEnded_.wait(lock, [this] { return !running_; });
    }
    // running_ falls while the thread is still inside run(), so wait() is needed as well before
    // the object may be deleted or started again.
    return wait();
}

// closeDecoder counts only together with clearQueue. After pauseDecode(true, true), a
// pauseDecode(false, false) keeps the release in force, because closeDecoderOnPause_ is not
// written.
bool PvProtoDecodeThread::pauseDecode(bool clearQueue, bool closeDecoder) {
    const bool previous = paused_.exchange(true);
    if (clearQueue) {
        SharedPacket::drain(*m_avQueue);
        closeDecoderOnPause_ = closeDecoder;
    }
    pauseWake_.notify();
    return previous;
}

bool PvProtoDecodeThread::resumeDecode() {
    const bool previous = paused_.exchange(false);
    pauseWake_.notify();
    return previous;
}

void PvProtoDecodeThread::pushPacket(AVPacket* packet) {
    AVPacket* entry = nullptr;
    if (packet != nullptr) {
        if (m_avQueue->isFull()) {
            logQueueFull();
            return;
        }
        entry = wyvav_packet_alloc();
        if (entry == nullptr) return;
        if (wyvav_packet_ref(entry, packet) < 0) {
            SharedPacket::release(entry);
            return;
        }
    }
    // The entry belongs to this method until push returns 0. The isFull test above is only an
    // early look, so a refusal here still has to release it.
    if (m_avQueue->push(entry) != 0) {
        SharedPacket::release(entry);
        logQueueFull();
    }
}

void PvProtoDecodeThread::logQueueFull() {
    QString repeats;
    if (queueFullLine_.pass(repeats))
        MELTRA_WARNING(tag) << QStringLiteral("%1 --> decode queue is full").arg(title()) + repeats;
}

bool PvProtoDecodeThread::isDecodePaused() const { return paused_; }

void PvProtoDecodeThread::setDebugTitle(const QString& value) {
    std::lock_guard<std::mutex> lock(namesMutex_);
    debugTitle_ = unshared(value);
}

void PvProtoDecodeThread::setDecodeHardware(const QString& value) {
    std::lock_guard<std::mutex> lock(namesMutex_);
    hardware_ = unshared(value);
}

void PvProtoDecodeThread::setRgbOutput(bool on) { rgbOutput_ = on; }

void PvProtoDecodeThread::setViewerSizes(const ViewerSizes* sizes) { viewerSizes_ = sizes; }

void PvProtoDecodeThread::setPopTimeout(int ms) { popTimeout_ = ms; }

void PvProtoDecodeThread::requestSnap() { snapRequest_ = true; }

// msleep takes an unsigned number: -1 passed on unclamped would sleep for weeks, so negative
// values become 0.
void PvProtoDecodeThread::setRecreatePause(int ms) { recreatePauseMs_ = ms < 0 ? 0 : ms; }

QString PvProtoDecodeThread::title() const {
    std::lock_guard<std::mutex> lock(namesMutex_);
    return unshared(debugTitle_);
}

QString PvProtoDecodeThread::hardware() const {
    std::lock_guard<std::mutex> lock(namesMutex_);
    return unshared(hardware_);
}

void PvProtoDecodeThread::run() {
    while (!stop_) {
        if (paused_) {
            // A kept decoder is not created again after the pause, so this flag makes the first
            // key frame afterwards repeat codec, size and render start.
            renderUpdatePending_ = true;
            // Done here and not in pauseDecode, because this thread may be decoding while another
            // one asks for the pause. After the resume, frames are skipped until a key frame
            // creates a new decoder.
            if (closeDecoderOnPause_ && !m_pCodec->isVideoDecoderNull()) m_pCodec->destroyVideoDecoder();
            pausedTurn();
            // stop_ ends the wait too, and continue leads back to the while test, so a paused
            // thread can be stopped without decoding anything more.
            pauseWake_.wait([this] { return !paused_ || stop_; });
            continue;
        }
        AVPacket* packet = nullptr;
        const int timeout = popTimeout_;
        const int r = m_avQueue->pop(packet, timeout);
        if (r == -2) {
            if (!paused_)
                MELTRA_INFO(tag) << QStringLiteral("%1 --> decode read timeout %2 ms").arg(title()).arg(timeout);
            continue;
        }
        if (r != 0) {
            MELTRA_ERROR(tag) << QStringLiteral("%1 --> decode read err %2").arg(title()).arg(r);
            continue;
        }
        if (packet == nullptr) continue;
        handlePacket(packet);
        SharedPacket::release(packet);
    }
    if (!m_pCodec->isVideoDecoderNull()) {
        // Announced first, so that directly connected receivers can drop what they hold of the
        // decoder while it still exists.
        emit sig_decoderDestroyed();
        m_pCodec->destroyVideoDecoder();
    }
    m_pCodec->destroyAudioDecoder();
    // Makes the next run announce the PCM format again, even when it is the same as before.
    pcmPassThrough_ = false;
    SharedPacket::drain(*m_avQueue);
    MELTRA_INFO(tag) << QStringLiteral("%1 --> exit decode thread").arg(title());
    std::lock_guard<std::mutex> lock(runMutex_);
    running_ = false;
    runEnded_.notify_all();
}

void PvProtoDecodeThread::handlePacket(const AVPacket* packet) {
    WyvFrameHeader header;
    if (!gate_.admit(packet, title(), header)) return;
    // Nothing decodes before the first key frame of this object's life.
    if (!keyFrameSeen_) {
        // Audio is held back too, since its kind is not 0 either; sound therefore starts no
        // earlier than the first key frame.
        if (header.kind != 0) return;
        keyFrameSeen_ = true;
    }
    const uint8_t* payload = packet->data + WyvFrameHeaderSize;
    if (header.kind < WyvMediaKindAudio) decodeVideo(&header, payload);
    else decodeAudio(&header, payload);
}

void PvProtoDecodeThread::announceRender() {
    emit sig_updateCodecRender(videoParam_.codec == FFMPEG_CODEC_H265 ? QStringLiteral("H265") : QStringLiteral("H264"),
                               videoParam_.width, videoParam_.height);
    emit sig_receiveRenderStart();
}

void PvProtoDecodeThread::decodeVideo(const WyvFrameHeader* h, const uint8_t* payload) {
    const bool key = h->kind == 0;
    bool codecChanged = false;
    if (key) {
        const QString name = hardware();
        // Checked at key frames only, where a new decoder can begin. A stream going from 1920x1080
        // to 1280x720 differs in field16 and field20 at its next key frame and gets a new decoder
        // there; a new hardware name has the same effect.
        const bool recreate = m_pCodec->isVideoDecoderNull() || h->codec != lastVideoHeader_.codec ||
                              h->field16 != lastVideoHeader_.field16 || h->field20 != lastVideoHeader_.field20 ||
                              name != decoderHardware_;
        if (recreate) {
            if (!m_pCodec->isVideoDecoderNull()) {
                emit sig_decoderDestroyed();
                QThread::msleep(static_cast<unsigned long>(recreatePauseMs_));
                m_pCodec->destroyVideoDecoder();
            }
            videoParam_ = vdec_param_s{};
            videoParam_.codec = videoCodecOf(h->codec);
            if (videoParam_.codec == 0)
                MELTRA_WARNING(tag) << QStringLiteral("%1 --> unsupported video codec id %2").arg(title()).arg(h->codec);
            videoParam_.width = h->field16;
            videoParam_.height = h->field20;
            renderUpdatePending_ = false;
            announceRender();
            // One byte is kept back: videoParam_ was zeroed above and the copy brings no
            // terminator, so the name stays zero-terminated whatever its length.
            const QByteArray latin = name.toLatin1().left(int(sizeof videoParam_.hardware) - 1);
            std::memcpy(videoParam_.hardware, latin.constData(), static_cast<size_t>(latin.size()));
            if (m_pCodec->createVideoDecoder(videoParam_)) {
                if (h->field16 != lastVideoHeader_.field16 || h->field20 != lastVideoHeader_.field20)
                    emit sig_receiveSizeChanged(h->field16, h->field20);
                // Kept only after a success. When creation fails, the old size stays remembered,
                // so the size signal is still sent by the later attempt that works.
                lastVideoHeader_ = *h;
                decoderHardware_ = name;
                codecChanged = true;
            } else {
                MELTRA_ERROR(tag) << QStringLiteral("%1 --> create video decoder fail").arg(title());
            }
        } else if (renderUpdatePending_) {
            renderUpdatePending_ = false;
            announceRender();
        }
    }
    if (m_pCodec->isVideoDecoderNull()) return;
    // Taken before decoding: a request arriving meanwhile waits for the next picture.
    const bool snap = snapRequest_.exchange(false);
    // Receivers tell a filled RGB record by its data pointer.
    if (!snap) rgb_ = rgb_frame_s{};
    if (!m_pCodec->decodeVideoFrame(payload, static_cast<int>(h->length), key ? 1 : 0,
                                    static_cast<uint64_t>(h->timestamp), &yuv_, snap ? &rgb_ : nullptr)) {
        // The request is put back, so the next picture that decodes answers it.
        if (snap) snapRequest_ = true;
        MELTRA_ERROR(tag) << QStringLiteral("%1 --> decode video frame err").arg(title());
        return;
    }
    // Has to come before paintPicture, which points rgb_ at a picture of the viewers' size, while
    // a snapshot is full size.
    if (snap) emit sig_snap(&rgb_);
    if (rgbOutput_ && !paintPicture())
        MELTRA_ERROR(tag) << QStringLiteral("%1 --> rgb picture err").arg(title());
    emit sig_decodeVideoOK(&yuv_, &rgb_, codecChanged);
    // Only the receivers keep the picture now, and its buffer returns once they let it go.
    picture_ = QImage();
}

bool PvProtoDecodeThread::paintPicture() {
    // Never above the picture's own size: scaling up costs the converter
    // several times a plain conversion, and the painter does it for less.
    const QSize full(yuv_.width, yuv_.height);
    const QSize wanted = viewerSizes_ ? viewerSizes_->wanted() : QSize();
    // Width and height are capped one by one. For a 1920x1080 picture, a wanted 640x360 is used as
    // it is, 2560x1440 becomes 1920x1080, and an empty size means full size.
    const QSize size = wanted.isEmpty() ? full : wanted.boundedTo(full);
    picture_ = pictures_->take(size.width(), size.height());
    if (picture_.isNull()) return false;
    if (!m_pCodec->videoPictureRgb(picture_.bits(), picture_.bytesPerLine(), size.width(), size.height())) {
        picture_ = QImage();
        return false;
    }
    // rgb_ borrows the pixels of picture_ and is good only as long as that image is held.
    rgb_.data = picture_.bits();
    rgb_.width = size.width();
    rgb_.height = size.height();
    rgb_.linesize = picture_.bytesPerLine();
    rgb_.pts = yuv_.pts;
    return true;
}

void PvProtoDecodeThread::decodeAudio(const WyvFrameHeader* h, const uint8_t* payload) {
    if (h->codec == 5) {
        // 16-bit PCM needs no decoder: the payload is the sound.
        if (!pcmPassThrough_ || !sameAudio(*h, lastAudioHeader_)) {
            m_pCodec->destroyAudioDecoder();
            pcmPassThrough_ = true;
            lastAudioHeader_ = *h;
            // Channels come before bits in this signal: field16 8000, field20 16 and field24 1 are
            // sent as 8000, 1, 16.
            emit sig_receiveAudioFormat(h->field16, h->field24, h->field20);
        }
        // Borrowed from the packet, which run() releases after handlePacket, so receivers must
        // copy the sound during the signal.
        audio_.data = const_cast<uint8_t*>(payload);
        audio_.size = h->length;
        audio_.pts = static_cast<uint64_t>(h->timestamp);
        emit sig_decodeAudioOK(&audio_);
        return;
    }
    pcmPassThrough_ = false;
    if (m_pCodec->isAudioDecoderNull() || !sameAudio(*h, lastAudioHeader_)) {
        if (!m_pCodec->isAudioDecoderNull()) {
            QThread::msleep(static_cast<unsigned long>(recreatePauseMs_));
            m_pCodec->destroyAudioDecoder();
        }
        audioParam_ = adec_param_s{};
        if (h->codec == 3) audioParam_.codec = FFMPEG_CODEC_G711A;
        else if (h->codec == 4) audioParam_.codec = FFMPEG_CODEC_G711U;
        else MELTRA_WARNING(tag) << QStringLiteral("%1 --> not support audio codec id %2").arg(title()).arg(h->codec);
        audioParam_.sample_rate = h->field16;
        audioParam_.bits_per_sample = h->field20;
        audioParam_.channels = h->field24;
        if (!m_pCodec->createAudioDecoder(audioParam_)) {
            MELTRA_ERROR(tag) << QStringLiteral("%1 --> create audio decoder fail, sample rate %2, bits %3, channels %4")
                                     .arg(title())
                                     .arg(h->field16)
                                     .arg(h->field20)
                                     .arg(h->field24);
            return;
        }
        // Not reached when creation fails, so a format without a decoder never passes for the
        // current one.
        lastAudioHeader_ = *h;
        emit sig_receiveAudioFormat(h->field16, h->field24, h->field20);
    }
    if (m_pCodec->decodeAudioFrame(payload, static_cast<int>(h->length), static_cast<uint64_t>(h->timestamp), &audio_))
        emit sig_decodeAudioOK(&audio_);
    else
        MELTRA_WARNING(tag) << QStringLiteral("%1 --> decode audio frame err").arg(title());
}
