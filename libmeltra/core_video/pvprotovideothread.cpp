/*
 * Reads packets in a loop and gives each one to two independent consumers: a decode thread for the
 * preview and one recorder per record type. Without a preview the decode thread is paused and its
 * queue emptied, while recording goes on. Files are opened and split on the read thread and only
 * at key frames, with parameters asked from getLatestRecordCodec. Decoded pictures and sound come
 * back through direct connections, so the delivery slots at the end run on the decode thread and
 * hold it up until they return.
 */
#include "core_video/pvprotovideothread.h"

#include <QMetaObject>

#include <cstring>

#include "core_base/wyvavpacket.h"
#include "core_video/pvprotodecodethread.h"
#include "core_videobase/sharedpacket.h"
#include "core_videobase/meltraclock.h"
#include "core_videosave/mp4output.h"
#include "core_videosave/pvprotosavemp4.h"
#include "meltralog.h"

namespace {

const char* const tag = "(pvptvthr)";

// Recorders wait this long for a packet when the thread has no read time-out.
constexpr int kRecorderTimeoutMs = 500;

bool sameVideo(const WyvVideoEncPara& a, const WyvVideoEncPara& b) {
    return a.codec == b.codec && a.width == b.width && a.height == b.height;
}

bool sameAudio(const WyvAudioEncPara& a, const WyvAudioEncPara& b) {
    return a.codec == b.codec && a.channelCount == b.channelCount && a.bitWidth == b.bitWidth &&
           a.sampleRate == b.sampleRate;
}

}  // namespace

PvProtoVideoThread::PvProtoVideoThread(QObject* parent) : AbstractVideoThread(parent), gate_(tag) {
    m_decodeThr = new PvProtoDecodeThread;
    LOG_ASSERT(m_decodeThr);
    m_decodeThr->setViewerSizes(&viewerSizes());
    initSignalSlots();
    for (PvProtoSaveMp4*& r : recorders_) r = new PvProtoSaveMp4;
}

PvProtoVideoThread::~PvProtoVideoThread() {
    // The loop has closed its recordings and its decoder on the way out; a
    // thread destroyed without having run still owns both.
    for (PvProtoSaveMp4*& r : recorders_) {
        delete r;
        r = nullptr;
    }
    // The slots of this object run on the decode thread, so that thread must have ended before the
    // members they use go away.
    m_decodeThr->stopDecode();
    delete m_decodeThr;
}

void PvProtoVideoThread::initSignalSlots() {
    // The records behind these pointers are reused for the next frame, so a queued slot would read
    // changed data. A direct call also lets receivers react to sig_decoderDestroyed before the
    // decoder is gone.
    const auto direct = Qt::DirectConnection;
    connect(m_decodeThr, &PvProtoDecodeThread::sig_decoderDestroyed, this, &AbstractVideoThread::sig_decoderDestroyed,
            direct);
    connect(m_decodeThr, &PvProtoDecodeThread::sig_receiveRenderStart, this, &AbstractVideoThread::receiveRenderStart,
            direct);
    connect(m_decodeThr, &PvProtoDecodeThread::sig_updateCodecRender, this,
            &AbstractVideoThread::sig_updateCodecRender, direct);
    connect(m_decodeThr, &PvProtoDecodeThread::sig_receiveSizeChanged, this, &PvProtoVideoThread::onReceiveSizeChanged,
            direct);
    connect(m_decodeThr, &PvProtoDecodeThread::sig_decodeVideoOK, this, &PvProtoVideoThread::onDecodeVideoOK, direct);
    connect(m_decodeThr, &PvProtoDecodeThread::sig_receiveAudioFormat, this, &AbstractVideoThread::receiveAudioFormat,
            direct);
    connect(m_decodeThr, &PvProtoDecodeThread::sig_decodeAudioOK, this, &PvProtoVideoThread::onDecodeAudioOK, direct);
    connect(m_decodeThr, &PvProtoDecodeThread::sig_snap, this, &PvProtoVideoThread::onSnap, direct);
}

// ---- Overrides ----

void PvProtoVideoThread::setHardware(const QString& value) {
    AbstractVideoThread::setHardware(value);
    m_decodeThr->setDecodeHardware(value);
}

void PvProtoVideoThread::setReadTimeout(int value) { AbstractVideoThread::setReadTimeout(value); }

void PvProtoVideoThread::setVideoMode(const VideoMode& mode) {
    AbstractVideoThread::setVideoMode(mode);
    m_decodeThr->setRgbOutput(mode == VIDEO_PAINTER);
}

void PvProtoVideoThread::pause() {
    if (!isRunning()) return;
    isPause = true;
    m_decodeThr->pauseDecode(false, false);
    loopWake.notify();
}

void PvProtoVideoThread::next() {
    if (!isRunning()) return;
    isPause = false;
    m_decodeThr->resumeDecode();
    loopWake.notify();
}

void PvProtoVideoThread::snap(const QString& name) {
    if (previewReference < 1 || !isRunning()) return;
    // The name goes first: onSnap reads it on the decode thread, possibly right after requestSnap.
    setSnapName(name);
    if (m_decodeThr->isRunning()) m_decodeThr->requestSnap();
}

// ---- Virtual operations ----

QString PvProtoVideoThread::getDebugTitle() { return QString(); }

bool PvProtoVideoThread::openVideo() {
    if (!checkConnect()) return false;
    initOption();
    // The steps that can fail come before openDecoder, so a false return has not started the
    // decode thread.
    if (!initInput()) return false;
    initOther();
    openDecoder();
    isOk = true;
    emit receivePlayStart(0);
    return true;
}

void PvProtoVideoThread::closeVideo() {
    closeDecoder();
    if (opened) lastRecordDate_ = QDate();
    closeReset();
}

void PvProtoVideoThread::prepareDecoder() {
    m_decodeThr->setDebugTitle(getDebugTitle());
    m_decodeThr->setDecodeHardware(getHardware());
    m_decodeThr->setPopTimeout(readTimeout > 0 ? readTimeout : kRecorderTimeoutMs);
    m_decodeThr->setRgbOutput(videoMode == VIDEO_PAINTER);
}

bool PvProtoVideoThread::openDecoder() {
    if (m_decodeThr->isRunning()) return true;
    prepareDecoder();
    m_decodeThr->startDecode();
    // Starts paused, so an open without a preview decodes nothing. The first packet with a viewer
    // resumes it in feedDecoder, which also passes on the settings again.
    m_decodeThr->pauseDecode(false, false);
    return true;
}

bool PvProtoVideoThread::closeDecoder() {
    m_decodeThr->stopDecode();
    return true;
}

// feedDecoder calls this for each packet without a preview, just before it reads
// closeDecoderOnPause. The default keeps the video decoder; an override that sets true has it
// released.
void PvProtoVideoThread::handlePreviewClose() { closeDecoderOnPause = false; }

void PvProtoVideoThread::initOption() {}

bool PvProtoVideoThread::initInput() { return true; }

void PvProtoVideoThread::initOther() {
    curVideo_ = WyvVideoEncPara{};
    // WyvCodecNone matches no packet in isAudioPacketValid, so sound is not recorded until
    // setCurRecordCodec brings a real format.
    curAudio_ = WyvAudioEncPara{WyvCodecNone, 0, 0, 0};
}

bool PvProtoVideoThread::checkConnect() { return true; }

void PvProtoVideoThread::beforeSaveMP4(AVPacket*) {}

int PvProtoVideoThread::getLatestRecordCodec(WyvVideoEncPara&, WyvAudioEncPara&, uint32_t&) { return -1; }

PvProtoSaveMp4* PvProtoVideoThread::recorder(int type) const {
    const int i = typeIndex(type);
    return i < 0 ? nullptr : recorders_[static_cast<size_t>(i)];
}

// ---- Run loop ----

void PvProtoVideoThread::run() {
    openFailures = 0;
    errorCount = 0;
    while (!stopped) {
        if (isPause) {
            // Repeated although pause() did it: a packet in hand at that moment may have resumed
            // the decode thread through feedDecoder.
            m_decodeThr->pauseDecode(false, false);
            waitWhilePaused();
            continue;
        }
        if (!isOk) {
            closeVideo();
            openVideo();
            checkOpen();
            if (isOk) openFailures = 0;
            else ++openFailures;
            continue;
        }
        int code = 0;
        const ReadStep step = readStep([this](AVPacket* packet) { return handlePacket(packet); }, code);
        if (step == ReadStep::Ended) break;
        if (step == ReadStep::TimedOut) {
            initInput();
        } else if (step == ReadStep::Failed) {
            MELTRA_ERROR(tag) << QStringLiteral("%1 --> read frame error").arg(getDebugTitle());
            // readStep raises errorCount with each failure and clears it with each packet, so the
            // fourth failure ends the loop. Time-outs in between neither count nor clear.
            if (errorCount > 3) break;
        }
    }
    // Reached after a stop, an end of stream and repeated errors alike, so files are finished and
    // renamed whichever way the loop ends.
    closeAllMP4();
    closeVideo();
    MELTRA_INFO(tag) << QStringLiteral("%1 --> exit thread").arg(getDebugTitle());
}

// readFrame returns 0 for a packet, which may be null, 1 for a time-out and anything else for a
// failure. The packet is owned here and released after handle returns, so a handler that wants to
// keep it needs its own reference, as pushPacket takes.
PvProtoVideoThread::ReadStep PvProtoVideoThread::readStep(const std::function<bool(AVPacket*)>& handle, int& code) {
    AVPacket* packet = nullptr;
    code = readFrame(packet, readTimeout);
    if (code == 0) {
        if (packet == nullptr) return ReadStep::Empty;
        readTimedOut = false;
        errorCount = 0;
        const bool goOn = handle(packet);
        SharedPacket::release(packet);
        return goOn ? ReadStep::Handled : ReadStep::Ended;
    }
    if (code == 1) {
        readTimedOut = true;
        return ReadStep::TimedOut;
    }
    ++errorCount;
    return ReadStep::Failed;
}

bool PvProtoVideoThread::handlePacket(AVPacket* packet) {
    // A whole header with length 0 marks the end of the stream.
    if (packet->data != nullptr && packet->size >= WyvFrameHeaderSize) {
        WyvFrameHeader head;
        std::memcpy(&head, packet->data, sizeof head);
        // Tested before the gate, since a packet refused there returns true and the loop would run
        // on past the end.
        if (head.length == 0) {
            MELTRA_INFO(tag) << QStringLiteral("%1 --> end of file").arg(getDebugTitle());
            return false;
        }
    }
    // Every field is the camera's: a packet that fails the check is neither
    // decoded nor recorded.
    WyvFrameHeader header;
    if (!gate_.admit(packet, getDebugTitle(), header)) return true;
    feedDecoder(packet);
    // Runs before saveMP4, so a subclass can take new codec parameters from this very packet
    // before they are asked for.
    beforeSaveMP4(packet);
    saveMP4(packet);
    return true;
}

void PvProtoVideoThread::feedDecoder(AVPacket* packet) {
    if (previewReference < 1) {
        handlePreviewClose();
        // Each packet without a preview empties the queue, so a returning viewer does not get old
        // pictures first.
        m_decodeThr->pauseDecode(true, closeDecoderOnPause);
        return;
    }
    if (m_decodeThr->isDecodePaused()) {
        prepareDecoder();
        m_decodeThr->resumeDecode();
    }
    m_decodeThr->pushPacket(packet);
}

// ---- Recording ----

PvProtoVideoThread::LatestCodec PvProtoVideoThread::fetchLatestCodec() {
    LatestCodec latest;
    latest.audio = WyvAudioEncPara{WyvCodecNone, 0, 0, 1};
    latest.result = getLatestRecordCodec(latest.video, latest.audio, latest.tag);
    return latest;
}

bool PvProtoVideoThread::isCodecChanged(bool withAudio) {
    const LatestCodec latest = fetchLatestCodec();
    // A different tag is enough by itself. Otherwise unusable parameters are ignored, so a missing
    // description does not split a file, and audio counts only for a type that saves it.
    if (latest.tag != curCodecTag_) return true;
    if (isVideoParaValid(latest.video) && !sameVideo(latest.video, curVideo_)) return true;
    return withAudio && isAudioParaValid(latest.audio) && !sameAudio(latest.audio, curAudio_);
}

bool PvProtoVideoThread::isVideoParaValid(const WyvVideoEncPara& v) { return Mp4Output::isVCodecUsable(v); }

bool PvProtoVideoThread::isAudioParaValid(const WyvAudioEncPara& a) { return Mp4Output::isACodecUsable(a); }

WyvAudioEncPara PvProtoVideoThread::audioParaOf(const WyvFrameHeader& h) {
    WyvAudioEncPara a;
    // Header codec 5 (16-bit PCM) is the recorders' 35; any other codec has
    // no number on this side and never matches.
    a.codec = h.codec == 3 ? WyvCodecG711A : h.codec == 4 ? WyvCodecG711U : h.codec == 5 ? WyvCodecPCM : WyvCodecNone;
    a.sampleRate = h.field16;
    a.bitWidth = h.field20;
    a.channelCount = h.field24;
    return a;
}

bool PvProtoVideoThread::isAudioPacketValid(const WyvFrameHeader& header) const {
    const WyvAudioEncPara a = audioParaOf(header);
    // WyvCodecNone is refused by name, because curAudio_ starts as none with zeros and an unknown
    // codec with zero fields would match it.
    return a.codec != WyvCodecNone && sameAudio(a, curAudio_);
}

bool PvProtoVideoThread::isAudioSaving() const {
    for (int type = 0; type < RECORD_TYPE_MAX; ++type)
        if (recording[static_cast<size_t>(type)] && saveAudios.at(type)) return true;
    return false;
}

bool PvProtoVideoThread::isDateChanged() {
    const QDate today = MeltraClock::today();
    if (lastRecordDate_.isNull()) {
        lastRecordDate_ = today;
        return false;
    }
    const bool changed = lastRecordDate_ != today;
    // The change is used up by the call that reports it: after midnight one call returns true and
    // the next false. Hence saveMP4 asks once per key frame and shares the answer between the
    // types.
    lastRecordDate_ = today;
    return changed;
}

void PvProtoVideoThread::setCurRecordCodec(const WyvVideoEncPara& video, const WyvAudioEncPara& audio, uint32_t codecTag) {
    curVideo_ = video;
    curAudio_ = audio;
    curCodecTag_ = codecTag;
}

bool PvProtoVideoThread::intervalExpired(RecordType type) {
    const int seconds = getSaveInterval(type);
    QElapsedTimer* timer = getFileTimer(type);
    // An interval of 600 splits once more than 600000 ms have passed, and one below 1 never does.
    // The product is taken in 64 bits, since 3000000 seconds in milliseconds would overflow a
    // 32-bit int. Only key frames ask, so a file runs on until the next one.
    return seconds >= 1 && timer != nullptr && timer->isValid() && timer->elapsed() > qint64(seconds) * 1000;
}

void PvProtoVideoThread::openMP4(RecordType type) {
    PvProtoSaveMp4* r = recorders_[type];
    // Nothing opens without a usable video format; the next key frame tries again, because the
    // type still records and its recorder is idle.
    if (!isVideoParaValid(curVideo_)) {
        MELTRA_WARNING(tag) << QStringLiteral("%1 --> video codec param is invalid").arg(getDebugTitle());
        return;
    }
    setMP4FileName(type);
    r->setPara(curVideo_, getSaveAudio(type) ? curAudio_ : WyvAudioEncPara{WyvCodecNone, 0, 0, 0},
               readTimeout > 0 ? readTimeout : kRecorderTimeoutMs);
    r->setTimebase(AVRational{1, 1000});
    r->open(getFileName(type));
    if (r->isRunning()) {
        getFileTimer(type)->restart();
        // The day the file is filed under: the first key frame of another day splits it.
        if (lastRecordDate_.isNull()) lastRecordDate_ = MeltraClock::today();
    }
}

void PvProtoVideoThread::saveMP4(AVPacket* packet) {
    // The loop has logged any fault already; this only keeps a direct call
    // from recording a packet the loop would have dropped.
    WyvFrameHeader header;
    if (packet == nullptr || checkFrameHeader(packet->data, packet->size, &header) != FrameFault::None) return;
    const bool audio = header.kind == WyvMediaKindAudio;
    // Files open only in this branch, and the write loop below follows in the same call, so a new
    // file begins with this key frame. After a split the old file ends with the packet before it.
    if (header.kind == 0) {
        audioMismatch_ = false;
        bool anyRecording = false;
        bool anyRunning = false;
        for (int type = 0; type < RECORD_TYPE_MAX; ++type) {
            anyRecording = anyRecording || isRecording(type);
            anyRunning = anyRunning || (isRecording(type) && recorders_[static_cast<size_t>(type)]->isRunning());
        }
        if (anyRecording) {
            // Decided for both types before any file opens: every running
            // file compares with the same current parameters, and all that
            // are closed open again with the same freshly fetched ones.
            const bool dayChanged = anyRunning && isDateChanged();
            for (int t = 0; t < RECORD_TYPE_MAX; ++t) {
                const auto type = static_cast<RecordType>(t);
                if (!isRecording(type) || !recorders_[type]->isRunning()) continue;
                if (isCodecChanged(getSaveAudio(type)) || intervalExpired(type) || dayChanged) closeMP4(type);
            }
            bool fetched = false;
            for (int t = 0; t < RECORD_TYPE_MAX; ++t) {
                const auto type = static_cast<RecordType>(t);
                if (!isRecording(type) || recorders_[type]->isRunning()) continue;
                if (!fetched) {
                    const LatestCodec latest = fetchLatestCodec();
                    if (latest.result == 0) setCurRecordCodec(latest.video, latest.audio, latest.tag);
                    fetched = true;
                }
                openMP4(type);
            }
        }
    } else if (audio && !audioMismatch_ && isAudioSaving() && !isAudioPacketValid(header)) {
        // The next key frame looks at the codec again and splits the files.
        audioMismatch_ = true;
        // Asked once: audioMismatch_ blocks further requests until a key frame clears it, though
        // audio packets keep arriving in between.
        requestIFrame();
    }
    for (int t = 0; t < RECORD_TYPE_MAX; ++t) {
        const auto type = static_cast<RecordType>(t);
        PvProtoSaveMp4* r = recorders_[type];
        if (r->isRunning()) {
            // Sound in another format does not match what the file was opened with, so it is left
            // out until the files are split.
            if (audio && (!getSaveAudio(type) || !isAudioPacketValid(header))) continue;
            r->writeData(packet);
        }
        // A recording switched off is closed here, on the read thread, when a later packet comes
        // through and not at the moment of the switch.
        if (!isRecording(type)) closeMP4(type);
    }
}

void PvProtoVideoThread::closeMP4(RecordType type) {
    if (type == AUTO_RECORD) lastRecordDate_ = QDate();
    PvProtoSaveMp4* r = recorders_[type];
    if (!r->isRunning()) return;
    r->stop();
    renameMP4File(type);
}

void PvProtoVideoThread::closeAllMP4() {
    lastRecordDate_ = QDate();
    for (int t = 0; t < RECORD_TYPE_MAX; ++t) {
        const auto type = static_cast<RecordType>(t);
        if (!recorders_[type]->isRunning()) continue;
        recorders_[type]->stop();
        renameMP4File(type);
    }
}

// ---- Frame delivery (decode thread) ----

void PvProtoVideoThread::onReceiveSizeChanged(int w, int h) {
    // Written before the signal, so that direct receivers read the new size. decodeVideo reports
    // it before the first picture of that size.
    videoWidth = w;
    videoHeight = h;
    emit receiveSizeChanged();
}

void PvProtoVideoThread::decodeImage(rgb_frame_s* rgb) {
    if (rgb == nullptr || rgb->data == nullptr) return;
    // The painted picture owns its pixels already and is shared as it is.
    const QImage& painted = m_decodeThr->paintedPicture();
    // paintPicture puts this address into the record, so equal pointers mean the painted picture.
    // When painting failed the image is null, and the record can only hold the snapshot
    // conversion.
    if (!painted.isNull() && painted.constBits() == rgb->data) {
        emit receiveImage(painted, 0);
        return;
    }
    // The snapshot conversion lives in the decoder, which reuses and at the
    // end frees it while receivers may still paint what they kept.
    const QImage image(rgb->data, rgb->width, rgb->height, rgb->linesize, QImage::Format_RGB888);
    emit receiveImage(image.copy(), 0);
}

void PvProtoVideoThread::onDecodeVideoOK(yuv_frame_s* yuv, rgb_frame_s* rgb, bool codecChanged) {
    if (yuv == nullptr) return;
    const bool software = getHardware() == QLatin1String("none");
    switch (videoMode) {
    case VIDEO_PAINTER:
        decodeImage(rgb);
        return;
    case VIDEO_OPENGL:
        // Software pictures are passed on as three planes, with linesize1 serving both chroma
        // planes; the others go out as two planes.
        if (software)
            emit receiveFrame(yuv->width, yuv->height, yuv->data[0], yuv->data[1], yuv->data[2],
                              uint(yuv->linesize0), uint(yuv->linesize1), uint(yuv->linesize1));
        else
            emit receiveFrame(yuv->width, yuv->height, yuv->data[0], yuv->data[1], uint(yuv->linesize0),
                              uint(yuv->linesize1));
        break;
    case VIDEO_D3D9:
        if (!software) emit receiveFrame(yuv->width, yuv->height, yuv->data[0], codecChanged);
        break;
    case VIDEO_D3D11:
        if (!software) emit receiveFrame(yuv->width, yuv->height, yuv->data[0], yuv->linesize0, codecChanged);
        break;
    default:
        return;
    }
    // With RGB output off, the record has data only for a picture that answered a snapshot
    // request; decodeImage returns at once on an empty one.
    if (isSnap) decodeImage(rgb);
}

void PvProtoVideoThread::onDecodeAudioOK(audio_frame_s* audio) {
    if (audio == nullptr || audio->data == nullptr) return;
    // QByteArray copies the sound, which is needed because PCM data lies in a packet that is
    // released soon after this call.
    emit receiveAudio(QByteArray(reinterpret_cast<const char*>(audio->data), static_cast<int>(audio->size)));
}

void PvProtoVideoThread::onSnap(rgb_frame_s* rgb) {
    if (rgb == nullptr || rgb->data == nullptr) return;
    const QImage image(rgb->data, rgb->width, rgb->height, rgb->linesize, QImage::Format_RGB888);
    // The method is found by name at run time, so the spelling has to match its declaration.
    // Called from the decode thread, it is queued to the thread this object lives in, and only
    // once the file is written.
    if (image.save(getSnapName(), "jpg")) QMetaObject::invokeMethod(this, "snapFinsh");
}
