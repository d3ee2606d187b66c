/*
 * Writes video packets as they come and sound re-encoded as AAC into one muxer context.
 * createMp4() builds the streams and the ADTS filter and takes them over as ctx_ and bsf_ only
 * once the header is written. A stamp passes through stampOf() or stampFromFirst(), then
 * rescaleInto(), and last keepIncreasing() on the way to the muxer. setPara() has to come before
 * createMp4() and createEncoder(), which read the stored parameters. closeMp4() ends the file but
 * leaves the encoder to releaseEncoder().
 */
#include "core_videosave/mp4output.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
}

#include <QtGlobal>

#include <algorithm>
#include <climits>
#include <cstring>

#include <easyaac/easyaac.h>

#include "meltralog.h"

namespace {

constexpr int kAacBufferSize = EASY_AAC_OUTPUT_SIZE;
constexpr int kFlushEveryVideoPackets = 50;
constexpr int kAacFrameSamples = 1024;
constexpr uint64_t kMaxStep = 1000;   // ms between video packets before a gap is joined
constexpr uint64_t kJoinedStep = 500; // what a joined gap becomes
// The longest distance between two samples of a track the MP4 muxer holds
// (it keeps them in 32 bits, takes a step of INT_MAX as broken and stops
// the process on a longer one at a fragment's end).
constexpr int64_t kMaxJumpTicks = INT_MAX - 1;

// Only the upper end is guarded, so b must not be negative: INT64_MAX - b would itself overflow
// then.
int64_t addSaturated(int64_t a, int64_t b) { return a > INT64_MAX - b ? INT64_MAX : a + b; }

QString errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

uint8_t easyInputCodec(WyvAVCodecID codec) {
    if (codec == WyvCodecG711A) return EASY_AAC_INPUT_G711A;
    if (codec == WyvCodecG711U) return EASY_AAC_INPUT_G711U;
    return EASY_AAC_INPUT_PCM16;
}

}  // namespace

Mp4Output::Mp4Output(const char* tag, Dialect dialect) : tag_(tag), dialect_(dialect) {
    // The extra bytes hold the zeroed padding that audioG711ToAAC() writes behind each frame;
    // FFmpeg's bit readers may read a little past the end of the data.
    m_pAACBuf = av_buffer_alloc(kAacBufferSize + AV_INPUT_BUFFER_PADDING_SIZE);
    LOG_ASSERT(m_pAACBuf);
    aacPacket_ = av_packet_alloc();
    filtered_ = av_packet_alloc();
}

Mp4Output::~Mp4Output() {
    closeMp4();
    releaseEncoder();
    av_packet_free(&filtered_);
    av_packet_free(&aacPacket_);
    av_buffer_unref(&m_pAACBuf);
}

void Mp4Output::setPara(const WyvVideoEncPara& video, const WyvAudioEncPara& audio) {
    video_ = video;
    audio_ = audio;
}

void Mp4Output::setTimebase(AVRational timebase) {
    // A zero or negative part would spoil the rescaling later, so such a base is ignored and the
    // one set before stays.
    if (timebase.num > 0 && timebase.den > 0) timebase_ = timebase;
}

void Mp4Output::setJoin(bool join) { join_ = join; }

AVCodecID Mp4Output::getCodecId(int codec) {
    switch (codec) {
    case WyvCodecH264:
        return AV_CODEC_ID_H264;
    case WyvCodecH265:
        return AV_CODEC_ID_HEVC;
    case WyvCodecG711A:
        return AV_CODEC_ID_PCM_ALAW;
    case WyvCodecG711U:
        return AV_CODEC_ID_PCM_MULAW;
    case WyvCodecPCM:
        return AV_CODEC_ID_PCM_S16LE;
    default:
        return AV_CODEC_ID_NONE;
    }
}

// Parameters that fail here do not make createMp4() fail: the file just gets no video stream.
// isACodecUsable() decides the same way for sound.
bool Mp4Output::isVCodecUsable(const WyvVideoEncPara& v) {
    return (v.codec == WyvCodecH264 || v.codec == WyvCodecH265) && v.width > 0 && v.height > 0;
}

bool Mp4Output::isACodecUsable(const WyvAudioEncPara& a) {
    return (a.codec == WyvCodecG711A || a.codec == WyvCodecG711U || a.codec == WyvCodecPCM) && a.sampleRate > 0 &&
           a.bitWidth > 0 && a.channelCount > 0;
}

int Mp4Output::streamCount() const { return ctx_ != nullptr ? static_cast<int>(ctx_->nb_streams) : 0; }

bool Mp4Output::hasStream(int index) const {
    return ctx_ != nullptr && index >= 0 && index < static_cast<int>(ctx_->nb_streams) && ctx_->streams[index] != nullptr;
}

// The decoder is looked up only for its media type; nothing is decoded. The context is passed in
// because ctx_ is not yet set while createMp4() runs. The stream belongs to that context, and its
// index follows the order of the calls: video 0 and sound 1, or sound 0 in a file without video.
AVStream* Mp4Output::addStream(AVFormatContext* ctx, AVCodecID id) {
    const AVCodec* decoder = avcodec_find_decoder(id);
    if (decoder == nullptr) {
        MELTRA_WARNING(tag_) << QString::asprintf("%s --> find decoder %s null", ctx->url, avcodec_get_name(id));
        return nullptr;
    }
    AVStream* st = avformat_new_stream(ctx, nullptr);
    if (st == nullptr) {
        MELTRA_WARNING(tag_) << QStringLiteral("%1 --> new stream null").arg(fileName_);
        return nullptr;
    }
    // Streams carry codec parameters only; there is no codec context to flag
    // for global headers.
    st->id = st->index;
    AVCodecParameters* par = st->codecpar;
    par->codec_id = id;
    par->codec_type = decoder->type;
    // With tag 0 the muxer picks the one that suits its container.
    par->codec_tag = 0;
    if (decoder->type == AVMEDIA_TYPE_VIDEO) {
        par->width = video_.width;
        par->height = video_.height;
        videoIndex_ = st->index;
    } else {
        par->sample_rate = audio_.sampleRate;
        // The layout follows the channel count: mono is declared mono.
        av_channel_layout_default(&par->ch_layout, audio_.channelCount);
        // This is the rate of the raw sound, not of the AAC stream: 16 bits, one channel and 8000
        // Hz give 128000.
        par->bit_rate = static_cast<int64_t>(audio_.bitWidth) * audio_.channelCount * audio_.sampleRate;
        // Every AAC frame carries 1024 samples; the muxer takes the duration
        // of a fragment's last frame from this.
        par->frame_size = kAacFrameSamples;
        audioIndex_ = st->index;
    }
    return st;
}

// The context and the filter stay in local variables until the header is written, so each failure
// frees what exists so far and resets the indexes that addStream() has set. A file still open must
// be closed with closeMp4() first, because ctx_ and bsf_ are simply replaced at the end.
int Mp4Output::createMp4(const QString& fileName) {
    fileName_ = fileName;
    const QByteArray path = fileName.toUtf8();
    AVFormatContext* ctx = nullptr;
    avformat_alloc_output_context2(&ctx, nullptr, nullptr, path.constData());
    if (ctx == nullptr) {
        MELTRA_WARNING(tag_) << QStringLiteral(
                                    "%1 --> Could not deduce output format from file extension: using MPEG.")
                                    .arg(fileName);
        avformat_alloc_output_context2(&ctx, nullptr, "mpeg", path.constData());
    }
    if (ctx == nullptr) {
        MELTRA_ERROR(tag_) << QStringLiteral("%1 --> alloc output ctx null").arg(fileName);
        return -1;
    }
    videoIndex_ = audioIndex_ = -1;
    if (isVCodecUsable(video_) && addStream(ctx, getCodecId(video_.codec)) == nullptr) {
        MELTRA_ERROR(tag_) << QStringLiteral("%1 --> add video stream fail").arg(fileName);
        avformat_free_context(ctx);
        videoIndex_ = audioIndex_ = -1;
        return -1;
    }
    AVBSFContext* bsf = nullptr;
    if (isACodecUsable(audio_)) {
        // The encoder delivers ADTS frames, each with its own header, while MP4 wants bare AAC
        // frames and the configuration once in the index. This filter turns the one into the
        // other.
        const AVBitStreamFilter* filter = av_bsf_get_by_name("aac_adtstoasc");
        int r = filter != nullptr ? av_bsf_alloc(filter, &bsf) : AVERROR_BSF_NOT_FOUND;
        if (r < 0) {
            MELTRA_ERROR(tag_) << QStringLiteral("%1 --> bsf alloc audio err %2").arg(fileName).arg(r);
            avformat_free_context(ctx);
            videoIndex_ = audioIndex_ = -1;
            return -1;
        }
        // The filter takes AAC only; both writers declare it so.
        bsf->par_in->codec_type = AVMEDIA_TYPE_AUDIO;
        bsf->par_in->codec_id = AV_CODEC_ID_AAC;
        bsf->par_in->sample_rate = audio_.sampleRate;
        av_channel_layout_default(&bsf->par_in->ch_layout, audio_.channelCount);
        // The init call checks the codec id against the filter's list and starts par_out from
        // par_in, so the input parameters must be complete by now.
        r = av_bsf_init(bsf);
        if (r < 0 || addStream(ctx, AV_CODEC_ID_AAC) == nullptr) {
            if (r < 0) MELTRA_ERROR(tag_) << QStringLiteral("%1 --> bsf alloc audio err %2").arg(fileName).arg(r);
            MELTRA_ERROR(tag_) << QStringLiteral("%1 --> add audio stream fail").arg(fileName);
            av_bsf_free(&bsf);
            avformat_free_context(ctx);
            videoIndex_ = audioIndex_ = -1;
            return -1;
        }
    }
    // A format with AVFMT_NOFILE does its own I/O and gets no pb from here; the same test guards
    // each place that closes it.
    if (!(ctx->oformat->flags & AVFMT_NOFILE)) {
        const int r = avio_open(&ctx->pb, path.constData(), AVIO_FLAG_WRITE);
        if (r < 0) {
            MELTRA_ERROR(tag_) << QString::asprintf("avio open %s err %d", path.constData(), r);
            av_bsf_free(&bsf);
            avformat_free_context(ctx);
            videoIndex_ = audioIndex_ = -1;
            return -1;
        }
    }
    AVDictionary* options = nullptr;
    // "frag_keyframe" cuts a fragment at each video key frame. "delay_moov" holds the index back
    // until the first fragment is cut, which gives writeAudio() time to supply the AAC
    // configuration, known only after the first encoded frame.
    av_dict_set(&options, "movflags", "frag_keyframe+delay_moov", 0);
    const int header = avformat_write_header(ctx, &options);
    av_dict_free(&options);
    if (header < 0) {
        MELTRA_ERROR(tag_) << QString::asprintf("%s --> write header err (%d:%s)", path.constData(), header,
                                                errorText(header).toUtf8().constData());
        if (!(ctx->oformat->flags & AVFMT_NOFILE)) avio_closep(&ctx->pb);
        av_bsf_free(&bsf);
        avformat_free_context(ctx);
        videoIndex_ = audioIndex_ = -1;
        return -1;
    }
    ctx_ = ctx;
    bsf_ = bsf;
    videoPackets_ = 0;
    videoSinceCut_ = 0;
    for (int i = 0; i < 2; ++i) {
        written_[i] = unsetLogged_[i] = false;
        lastDts_[i] = shift_[i] = 0;
    }
    // The muxer may change a stream's time base while writing the header, so the frame length is
    // worked out only now. In a base of 1/8000 at 8000 Hz a frame is 1024 ticks; in a base too
    // coarse for it the minimum of 1 still keeps the stamps rising.
    audioFrameTicks_ = 1;
    if (audioIndex_ >= 0 && audio_.sampleRate > 0)
        audioFrameTicks_ = std::max<int64_t>(
            1, av_rescale_q(kAacFrameSamples, AVRational{1, audio_.sampleRate}, ctx->streams[audioIndex_]->time_base));
    return header;
}

bool Mp4Output::createEncoder() {
    releaseEncoder();
    EasyAACEncoderParam param{};
    param.inputCodec = easyInputCodec(audio_.codec);
    // The bound comes before the cast to 8 bits: 300 channels become 255 instead of wrapping to
    // 44.
    param.channels = static_cast<uint8_t>(qBound(0, audio_.channelCount, 255));
    param.sampleRate = static_cast<uint32_t>(audio_.sampleRate);
    param.pcmBitSize = 16;
    m_pAACEncoder = Easy_AACEncoder_Init(param);
    return m_pAACEncoder != nullptr;
}

void Mp4Output::releaseEncoder() {
    Easy_AACEncoder_Release(m_pAACEncoder);
    m_pAACEncoder = nullptr;
}

void Mp4Output::freeFilter() { av_bsf_free(&bsf_); }

// May be called with no file open or twice in a row: the context branch is then skipped and the
// rest only resets.
void Mp4Output::closeMp4() {
    videoIndex_ = audioIndex_ = -1;
    resetStamps();
    if (ctx_ != nullptr) {
        if (!(ctx_->oformat->flags & AVFMT_NOFILE)) {
            // The trailer needs a header written before it, which holds because ctx_ is set only
            // after that, and it needs pb still open, so the file is closed after it and the
            // context is freed last.
            av_write_trailer(ctx_);
            avio_closep(&ctx_->pb);
        }
        avformat_free_context(ctx_);
        ctx_ = nullptr;
    }
    freeFilter();
}

void Mp4Output::resetStamps() {
    started_ = false;
    first_ = lastVideo_ = 0;
    gapTotal_ = backTotal_ = 0;
}

// With join, stamps 1000, 1040, 5000 give 0, 40, 540: the last step adds 5000 - 1040 - 500 = 3460
// to gapTotal_, and 5000 - 1000 - 3460 is 500 after 40. Without join the third stays at 4000. A
// following 3000 is a step back and lands 500 after its predecessor either way, at 1040 or 4500.
int64_t Mp4Output::stampOf(int64_t stamp, bool video) {
    const auto t = static_cast<uint64_t>(stamp);
    if (!started_) {
        started_ = true;
        first_ = lastVideo_ = t;
        gapTotal_ = backTotal_ = 0;
    }
    if (video) {
        const uint64_t last = lastVideo_;
        const bool away = t < last || t > last + kMaxStep;
        // The dialects differ only in what they log; the stamp arithmetic below is the same for
        // both.
        if (dialect_ == Dialect::DeviceWriter) {
            if (away || (t == last && last != first_))
                MELTRA_WARNING(tag_) << QStringLiteral("%1 --> pts new: %2, last: %3").arg(fileName_).arg(t).arg(last);
        } else if (away) {
            MELTRA_WARNING(tag_) << QStringLiteral("%1 pts (%2:%3)").arg(fileName_).arg(t).arg(last);
        }
        // The rule starts once the last video stamp has moved off the file's first one. A repeated
        // stamp counts too: it lands 500 further on with join, and without it keeps its place
        // until keepIncreasing() raises it.
        if (last != first_ && (t <= last || t > last + kMaxStep)) {
            // Unsigned wrap is intended: from 5000 back to 3000 the step is -2500 modulo 2^64, and
            // subtracting the total later adds 2500 again. Signed arithmetic could overflow on
            // wild stamps.
            const uint64_t step = t - last - kJoinedStep;
            gapTotal_ += step;
            // Without join only steps back are taken out, so the stream
            // never runs backwards; forward gaps keep their distance.
            if (t < last) backTotal_ += step;
        }
        lastVideo_ = t;
    }
    // Sound takes the offset that video has built up so far and never changes it, so both streams
    // move by the same amount.
    const uint64_t offset = join_ ? gapTotal_ : backTotal_;
    const auto pts = static_cast<int64_t>(t - first_ - offset);
    // Sound can be stamped before the packet that opened the file: 980 against a first stamp of
    // 1000 gives -20 and is placed at 0.
    return pts < 0 ? 0 : pts;
}

// Shares started_ and first_ with stampOf() but leaves lastVideo_ alone. Between two resets a file
// must keep to one of the two, or stampOf() would measure its first step from a lastVideo_ of 0.
int64_t Mp4Output::stampFromFirst(int64_t t) {
    if (!started_) {
        started_ = true;
        first_ = static_cast<uint64_t>(t);
    }
    const auto pts = static_cast<int64_t>(static_cast<uint64_t>(t) - first_);
    return pts < 0 ? 0 : pts;
}

void Mp4Output::rescaleInto(AVPacket* packet, int64_t pts) const {
    // If the packet has no stream, both bases are equal and the stamp passes unchanged.
    AVRational streamBase = timebase_;
    if (hasStream(packet->stream_index)) streamBase = ctx_->streams[packet->stream_index]->time_base;
    const auto rounding = static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX);
    // From 1/1000 to 1/90000, for instance, a stamp of 40 becomes 3600 ticks.
    int64_t ticks = av_rescale_q_rnd(pts, timebase_, streamBase, rounding);
    // An overflow comes back as INT64_MIN, an extreme passes as itself:
    // neither is a place in the stream.
    if (ticks == INT64_MIN || ticks == INT64_MAX) ticks = AV_NOPTS_VALUE;
    // One value serves as pts and dts, so pictures are taken to arrive in the order they are
    // shown.
    packet->pts = packet->dts = ticks;
    packet->duration = 0;
    packet->pos = -1;
}

// Works in the stream's own ticks, after rescaleInto(), and keeps its state per stream in slot 0
// for video and 1 for sound. It changes the stamps in the packet it is given.
void Mp4Output::keepIncreasing(AVPacket* packet) {
    const bool video = packet->stream_index == videoIndex_;
    const int slot = video ? 0 : 1;
    const char* kind = video ? "video" : "audio";
    int64_t& last = lastDts_[slot];
    // AAC frames are stamped by the input packet that completed them, which
    // jitters around the frame length; a frame earlier than the previous
    // one's end would make the muxer rewrite the stamps of a new fragment.
    const int64_t step = video ? 1 : audioFrameTicks_;
    // A stream's first packet may sit at 0. Afterwards sound needs a whole frame: with 1024 ticks
    // a frame and the last one at 8192, a stamp of 9000 is raised to 9216.
    const int64_t next = written_[slot] ? addSaturated(last, step) : 0;
    int64_t dts = packet->dts;
    if (dts == AV_NOPTS_VALUE) {
        if (!unsetLogged_[slot]) {
            unsetLogged_[slot] = true;
            MELTRA_WARNING(tag_) << QStringLiteral("%1 --> %2 stamp out of range, written as the next tick")
                                        .arg(fileName_, QLatin1String(kind));
        }
        dts = next;
    } else {
        dts -= shift_[slot];
        // From the file's start for a stream's first packet.
        const int64_t from = written_[slot] ? last : 0;
        // The last stamp is never negative, so testing dts > from first keeps the subtraction from
        // overflowing. With from at 0, a stamp of 2147483746 is 100 too far: it is written at
        // 2147483646 and 100 goes into shift_. The next packet, 3600 ticks later, loses the same
        // 100 and so keeps its distance of 3600.
        if (dts > from && dts - from > kMaxJumpTicks) {
            MELTRA_WARNING(tag_) << QStringLiteral("%1 --> %2 jump of %3 ticks after %4, cut to %5")
                                        .arg(fileName_, QLatin1String(kind))
                                        .arg(dts - from)
                                        .arg(from)
                                        .arg(kMaxJumpTicks);
            shift_[slot] = addSaturated(shift_[slot], dts - from - kMaxJumpTicks);
            dts = from + kMaxJumpTicks;
        }
        // Raising a late packet does not touch shift_, so later packets return to their own stamps
        // as soon as these are high enough.
        if (dts < next) dts = next;
    }
    packet->pts = packet->dts = dts;
    last = dts;
    written_[slot] = true;
}

void Mp4Output::logWriteError(const char* kind, int64_t pts, int code) {
    if (dialect_ == Dialect::DeviceWriter)
        MELTRA_ERROR(tag_) << QStringLiteral("%1 --> write %2 (pts:%3)  err (%4:%5)")
                                  .arg(fileName_, QLatin1String(kind))
                                  .arg(pts)
                                  .arg(code)
                                  .arg(errorText(code));
    else
        MELTRA_ERROR(tag_) << QStringLiteral("write %1 \uFF08%2:%3)  err (%4:%5)")
                                  .arg(QLatin1String(kind))
                                  .arg(pts)
                                  .arg(fileName_)
                                  .arg(code)
                                  .arg(errorText(code));
}

void Mp4Output::writePacket(AVPacket* packet) {
    if (packet == nullptr || ctx_ == nullptr) return;
    // This also turns down index -1, which would otherwise match the videoIndex_ or audioIndex_ of
    // a stream the file does not have.
    if (!hasStream(packet->stream_index)) {
        if (dialect_ == Dialect::DeviceWriter)
            MELTRA_ERROR(tag_) << QStringLiteral("%1 --> out stream %2 null").arg(fileName_).arg(packet->stream_index);
        return;
    }
    if (packet->stream_index == videoIndex_) writeVideo(packet);
    else if (packet->stream_index == audioIndex_) writeAudio(packet);
}

void Mp4Output::writeVideo(AVPacket* packet) {
    keepIncreasing(packet);
    const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
    // av_write_frame() leaves the packet with the caller and does not reorder the streams, so
    // packets reach the muxer in the order of the calls. A failure is only logged and the
    // recording goes on.
    const int r = av_write_frame(ctx_, packet);
    if (r < 0) logWriteError("video", packet->pts, r);
    ++videoPackets_;
    // Fragments end at key frames ("frag_keyframe": the muxer closes the
    // previous fragment as the key frame comes in) and after 50 video
    // packets without one. Counted from the fragment's start, so a flush
    // never ends a fragment of one picture: the muxer cannot tell how long
    // that picture lasts, and the next fragment would start on its stamp.
    videoSinceCut_ = key ? 1 : videoSinceCut_ + 1;
    if (key) pushToFile();
    // A key frame and 49 packets after it make 50; the null packet then tells the muxer to close
    // the fragment, and the count restarts at 0.
    if (videoSinceCut_ >= kFlushEveryVideoPackets) {
        av_write_frame(ctx_, nullptr);
        pushToFile();
        videoSinceCut_ = 0;
    }
}

void Mp4Output::pushToFile() {
    // A closed fragment would otherwise wait in the I/O buffer until the
    // next ones fill it; a recorder killed meanwhile loses it, or leaves a
    // file without its index.
    if (ctx_->pb != nullptr) avio_flush(ctx_->pb);
}

// Takes PCM as well as G.711, since the encoder learned its input codec in createEncoder(). False
// is an ordinary result: with 160 samples a packet, the first six hold only 960 of the 1024
// samples a frame needs.
bool Mp4Output::audioG711ToAAC(const AVPacket* in, AVPacket* out) {
    if (m_pAACEncoder == nullptr || m_pAACBuf == nullptr || in == nullptr || out == nullptr) {
        qCritical();
        return false;
    }
    // The buffer is handed on by reference; it is written again only when
    // nobody else holds it (the filter and the muxer let go after each frame).
    if (av_buffer_make_writable(&m_pAACBuf) < 0) return false;
    unsigned length = 0;
    // Making the buffer writable may have replaced it with a copy, so its data pointer is read
    // only from here on.
    const int r = Easy_AACEncoder_Encode(m_pAACEncoder, in->data, in->size > 0 ? static_cast<unsigned>(in->size) : 0,
                                         m_pAACBuf->data, &length);
    if (r <= 0 || length == 0) return false;
    // Drops whatever the packet held before a new reference goes in. It also clears stamps, flags
    // and stream index, which writeAudio() therefore sets after this call.
    av_packet_unref(out);
    out->buf = av_buffer_ref(m_pAACBuf);
    if (out->buf == nullptr) return false;
    out->data = m_pAACBuf->data;
    out->size = static_cast<int>(length);
    // Stays inside the allocation as long as the encoder writes no more than kAacBufferSize bytes.
    std::memset(out->data + length, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    return true;
}

void Mp4Output::writeAudio(AVPacket* packet) {
    if (!audioG711ToAAC(packet, aacPacket_)) return;
    aacPacket_->stream_index = packet->stream_index;
    aacPacket_->pts = packet->pts;
    aacPacket_->dts = packet->dts;
    aacPacket_->duration = 0;
    aacPacket_->pos = -1;
    // An AAC frame is a point where decoding can start, so each is flagged as key.
    aacPacket_->flags = AV_PKT_FLAG_KEY;
    // On success the filter takes over the reference and leaves aacPacket_ blank; on failure it
    // stays here and has to be dropped below.
    int r = bsf_ != nullptr ? av_bsf_send_packet(bsf_, aacPacket_) : AVERROR(EINVAL);
    if (r != 0) {
        MELTRA_WARNING(tag_) << QStringLiteral("%1 --> bsf send audio pkt err %2").arg(fileName_).arg(r);
        av_packet_unref(aacPacket_);
        return;
    }
    // The filter accepts a new packet only after the last one has been fetched, so it is emptied
    // here each time.
    while (av_bsf_receive_packet(bsf_, filtered_) == 0) {
        AVCodecParameters* par = ctx_->streams[audioIndex_]->codecpar;
        // The filter learns the AudioSpecificConfig from the first ADTS
        // header; the muxer writes it with the delayed index.
        if (par->extradata_size == 0 && bsf_->par_out->extradata_size > 0) {
            // The stream's parameters own this memory and free it with av_free(), hence FFmpeg's
            // allocator. The size is set only after the copy, so a failed allocation leaves it at
            // 0 and the next frame tries again.
            par->extradata = static_cast<uint8_t*>(
                av_mallocz(static_cast<size_t>(bsf_->par_out->extradata_size) + AV_INPUT_BUFFER_PADDING_SIZE));
            if (par->extradata != nullptr) {
                std::memcpy(par->extradata, bsf_->par_out->extradata, static_cast<size_t>(bsf_->par_out->extradata_size));
                par->extradata_size = bsf_->par_out->extradata_size;
            }
        }
        filtered_->stream_index = audioIndex_;
        // The filtered packet carries the stamps of the input packet, already in the stream's time
        // base, so only the spacing is left to settle.
        keepIncreasing(filtered_);
        r = av_write_frame(ctx_, filtered_);
        if (r < 0) logWriteError("audio", filtered_->pts, r);
        av_packet_unref(filtered_);
    }
}
