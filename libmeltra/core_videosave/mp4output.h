#pragma once
// The one fragmented-MP4 output behind both recording writers: the muxer
// with its streams, the "aac_adtstoasc" filter, the AAC encoder, the time
// stamp rules and the writing of one packet. Each writer keeps its own
// source tag and the wording of its own lines (the dialect); everything else
// is shared.
//
// Time stamps: every file starts at 0 (its first stamp is taken off); video
// gaps over 1000 ms and steps back become 500 ms steps when joining; without
// joining forward gaps keep their distance and steps back still land 500 ms
// after the previous packet; and the dts of each stream always increase, so
// the muxer never refuses a packet for its stamp. A stamp a stream's time
// base cannot hold goes on as the stream's next tick, and a forward jump
// longer than the muxer can hold between two samples is cut to the longest
// it can, the stream's later packets moved back with it. Each stream is cut
// on its own: one stream's bad stamps do not move the other.
//
// Threads: createMp4 and the stamp calls run on the owner's thread, writing
// and closing on the writer's thread; the writer's stop() orders the two.
#include <QString>

#include <cstdint>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/rational.h>
}

#include "core_base/devicerecords.h"

struct AVBSFContext;
struct AVBufferRef;
struct AVFormatContext;
struct AVPacket;
struct AVStream;

class Mp4Output {
public:
    enum class Dialect { DeviceWriter, FFmpegWriter };

    Mp4Output(const char* tag, Dialect dialect);
    ~Mp4Output();
    Mp4Output(const Mp4Output&) = delete;
    Mp4Output& operator=(const Mp4Output&) = delete;

    void setPara(const WyvVideoEncPara& video, const WyvAudioEncPara& audio);
    void setTimebase(AVRational timebase);
    void setJoin(bool join);
    const WyvVideoEncPara& videoPara() const { return video_; }
    const WyvAudioEncPara& audioPara() const { return audio_; }

    static AVCodecID getCodecId(int wyvCodec);
    static bool isVCodecUsable(const WyvVideoEncPara& video);
    static bool isACodecUsable(const WyvAudioEncPara& audio);

    // Creates the file, its streams and the filter and writes the header:
    // the header's result (0 or above), or -1 with the reason logged.
    int createMp4(const QString& fileName);
    // The AAC encoder for the audio parameters; false when it cannot be made.
    bool createEncoder();
    // Trailer, file, context and filter; the indexes and stamps start over.
    void closeMp4();
    void releaseEncoder();
    bool isCreated() const { return ctx_ != nullptr; }
    AVStream* addStream(AVFormatContext* ctx, AVCodecID id);

    int videoStreamIndex() const { return videoIndex_; }
    int audioStreamIndex() const { return audioIndex_; }
    int streamCount() const;
    bool hasStream(int index) const;
    int64_t gapTotal() const { return static_cast<int64_t>(gapTotal_); }

    // A new file: no first stamp yet.
    void resetStamps();
    // The stamp of a packet at `t` (writer time base) with the first stamp,
    // the gap rules and the join taken into account; video packets move the
    // gap rules along. Still in the writer's time base.
    int64_t stampOf(int64_t t, bool video);
    // A stamp measured from `first` without gap rules (FFmpeg packets): the
    // first call of a file fixes `first`.
    int64_t stampFromFirst(int64_t t);
    // Writes the packet's stamps in the stream's time base; a stamp the
    // stream's time base cannot hold is left unset (AV_NOPTS_VALUE).
    void rescaleInto(AVPacket* packet, int64_t pts) const;

    // Writes one packet whose stream index and stamps are set: video as it
    // is (a fragment flush after every 50th; each closed fragment goes to
    // the file at once), audio through the AAC encoder
    // and the filter. The packet stays the caller's.
    void writePacket(AVPacket* packet);
    // Encodes the packet's sound; `out` then borrows the AAC buffer and holds
    // one ADTS frame. False when no frame is ready yet.
    bool audioG711ToAAC(const AVPacket* in, AVPacket* out);

private:
    void writeVideo(AVPacket* packet);
    void writeAudio(AVPacket* packet);
    // Hands what the muxer has written so far to the file.
    void pushToFile();
    // The packet's dts (and pts) raised above the stream's last one (for
    // sound at least one AAC frame above it), an unset one placed there, and
    // a jump the muxer cannot hold cut short.
    void keepIncreasing(AVPacket* packet);
    void logWriteError(const char* kind, int64_t pts, int code);
    void freeFilter();

    const char* tag_;
    const Dialect dialect_;
    QString fileName_;
    AVFormatContext* ctx_ = nullptr;
    AVBSFContext* bsf_ = nullptr;
    int videoIndex_ = -1;
    int audioIndex_ = -1;
    void* m_pAACEncoder = nullptr;
    AVBufferRef* m_pAACBuf = nullptr;
    AVPacket* aacPacket_ = nullptr;   // the writer's one AAC packet
    AVPacket* filtered_ = nullptr;    // what the filter hands back
    WyvVideoEncPara video_{};
    WyvAudioEncPara audio_{};
    AVRational timebase_{1, 1000};
    bool join_ = false;
    bool started_ = false;
    uint64_t first_ = 0;
    uint64_t lastVideo_ = 0;
    // Kept modulo 2^64 like the stamps: a camera's stamps may be anything.
    uint64_t gapTotal_ = 0;
    uint64_t backTotal_ = 0;  // steps back joined without join
    int64_t videoPackets_ = 0;
    int videoSinceCut_ = 0;  // video packets in the current fragment
    // Per stream, video then audio, in the stream's time base; written on
    // the writer's thread.
    bool written_[2] = {false, false};  // a packet of the stream is in the file
    int64_t lastDts_[2] = {0, 0};
    int64_t shift_[2] = {0, 0};         // taken off every later stamp: the cut jumps
    bool unsetLogged_[2] = {false, false};
    int64_t audioFrameTicks_ = 1;  // one AAC frame in the audio stream's time base
};
