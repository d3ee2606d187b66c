#pragma once
// The source thread of every stream that arrives as device packets (a frame
// header, then the frame): a read loop over the pure readFrame, its own
// decode thread fed while a preview holds the stream, and one MP4 recorder
// per RecordType that it starts, splits and stops on key frames. Decoded
// pictures, sound and snapshots leave through AbstractVideoThread's signals.
// The live threads and the device playback thread derive from it.
//
// Recording decisions are taken once per key frame for both types: a change
// of the stream's codec or of the calendar day closes every running file it
// concerns, and every type that is recording but closed then opens with the
// same, freshly fetched parameters.
//
// Threads: run, readFrame and every recorder call on this thread; the decode
// thread's results arrive through direct connections on the decode thread;
// the GUI thread sets flags (pause, snapshot, recording switches, preview
// references) that the loop reads on every packet.
#include <QDate>
#include <QImage>
#include <QString>

#include <array>
#include <atomic>
#include <functional>

#include "core_base/devicerecords.h"
#include "core_base/wyvframeheader.h"
#include "core_codec/ffmpeg_codec.h"
#include "core_videobase/frameheadercheck.h"
#include "core_videobase/abstractvideothread.h"
#include "meltra_global.h"

struct AVPacket;
class PvProtoDecodeThread;
class PvProtoSaveMp4;

class MELTRA_EXPORT PvProtoVideoThread : public AbstractVideoThread {
    Q_OBJECT

public:
    explicit PvProtoVideoThread(QObject* parent = nullptr);
    ~PvProtoVideoThread() override;

    // ---- Overrides of AbstractVideoThread ----
    void setHardware(const QString& hardware) override;
    void setReadTimeout(int readTimeout) override;
    void setVideoMode(const VideoMode& videoMode) override;

    // ---- Virtual operations added here, in their order; some are also
    // slots, whose own order the sections below keep. ----
    // The prefix of every log line of this thread.
    virtual QString getDebugTitle();

public slots:
    void pause() override;
    void next() override;
    void snap(const QString& snapName = QString()) override;
    virtual bool openVideo();
    virtual void closeVideo();
    // Starts the decode thread and pauses it at once.
    virtual bool openDecoder();
    virtual bool closeDecoder();
    virtual void handlePreviewClose();
    void onReceiveSizeChanged(int w, int h);
    virtual void onDecodeVideoOK(yuv_frame_s* yuv, rgb_frame_s* rgb, bool codecChanged);
    void onDecodeAudioOK(audio_frame_s* audio);
    void onSnap(rgb_frame_s* rgb);

public:
    virtual void initOption();
    // Called at the open and after every read time-out (re-requests the stream).
    virtual bool initInput();
    virtual void initOther();
    virtual bool checkConnect();
    // 0 a packet (which may be null: a wake-up), 1 time-out, 2 error.
    virtual int readFrame(AVPacket*& packet, int timeoutMs) = 0;
    // Asks the source for a key frame; 0 success.
    virtual int requestIFrame() = 0;
    // Every packet with payload, before recording.
    virtual void beforeSaveMP4(AVPacket* packet);
    // The stream's current parameters: 0, or -1 when none are known.
    virtual int getLatestRecordCodec(WyvVideoEncPara& video, WyvAudioEncPara& audio, uint32_t& codecTag);

    // ---- Recording ----
    // A packet with payload whose header the loop has admitted.
    void saveMP4(AVPacket* packet);
    void closeMP4(RecordType type);
    void closeAllMP4();
    // Whether the stream's parameters differ from those the files were
    // opened with: the codec tag, the video, and the sound with `withAudio`.
    bool isCodecChanged(bool withAudio);
    bool isDateChanged();
    bool isAudioSaving() const;
    // Whether the sound packet has the parameters the files were opened with.
    bool isAudioPacketValid(const WyvFrameHeader& header) const;
    void setCurRecordCodec(const WyvVideoEncPara& video, const WyvAudioEncPara& audio, uint32_t codecTag);
    void decodeImage(rgb_frame_s* rgb);
    // The recorder of a type, or null (the tests look at it).
    PvProtoSaveMp4* recorder(int type) const;

    // The parameters of a sound header, as the device layer numbers them;
    // codec 0 for a codec the recorders cannot take.
    static WyvAudioEncPara audioParaOf(const WyvFrameHeader& header);
    static bool isVideoParaValid(const WyvVideoEncPara& video);
    static bool isAudioParaValid(const WyvAudioEncPara& audio);

protected:
    void run() override;
    void initSignalSlots();
    // What the decode thread needs before it starts or resumes.
    void prepareDecoder();
    // The packet's way into the decode thread.
    void feedDecoder(AVPacket* packet);
    // One packet read: the header check, the end of the stream, decoding and
    // recording. False when the stream has ended.
    bool handlePacket(AVPacket* packet);

    // The read step of the live and playback loops: one read with the read
    // time-out; a packet with payload goes to `handle` (false: the stream
    // ended) and is freed. Keeps the read time-out flag and the error count
    // (a packet clears it, an error adds one); `code` gets readFrame's answer.
    enum class ReadStep { Handled, Ended, Empty, TimedOut, Failed };
    ReadStep readStep(const std::function<bool(AVPacket*)>& handle, int& code);

    PvProtoDecodeThread* m_decodeThr = nullptr;
    std::array<PvProtoSaveMp4*, RECORD_TYPE_MAX> recorders_{};
    std::atomic<bool> closeDecoderOnPause{false};

private:
    struct LatestCodec {
        int result = -1;
        WyvVideoEncPara video{};
        WyvAudioEncPara audio{};
        uint32_t tag = 0;
    };
    LatestCodec fetchLatestCodec();
    void openMP4(RecordType type);
    bool intervalExpired(RecordType type);

    WyvVideoEncPara curVideo_{};
    WyvAudioEncPara curAudio_{};
    uint32_t curCodecTag_ = 0;
    QDate lastRecordDate_;
    bool audioMismatch_ = false;
    FrameHeaderGate gate_;
};
