#pragma once
// Records device packets (a frame header, then the frame) into a fragmented
// MP4 file: H.264 or H.265 as it comes, G.711 or PCM sound as AAC. Packets
// wait in a queue of 150 by reference; their payload is never copied before
// the muxer writes it.
//
// Owner's order: setPara, setTimebase, (setJoin), open(fileName), writeData
// for every packet while the writer runs, stop().
#include <QString>

#include <memory>

extern "C" {
#include <libavutil/rational.h>
}

#include "core_base/devicerecords.h"
#include "core_base/wyvframeheader.h"
#include "core_videobase/frameheadercheck.h"
#include "core_videobase/abstractsavethread.h"
#include "core_videobase/downloadwriter.h"
#include "core_videobase/repeatedlinelimit.h"
#include "meltra_global.h"

struct AVPacket;
class AVPacketQueue;
class Mp4Output;

using WyvAVPacket = AVPacket;

class MELTRA_EXPORT PvProtoSaveMp4 : public AbstractSaveThread, public DownloadWriter {
    Q_OBJECT

public:
    static constexpr int kQueueCapacity = 150;

    explicit PvProtoSaveMp4(QObject* parent = nullptr);
    ~PvProtoSaveMp4() override;

    bool isVCodecUsable() const;
    bool isACodecUsable() const;
    static bool isVideoFrame(const WyvFrameHeader* header);
    static bool isAudioFrame(const WyvFrameHeader* header);
    int createMp4(const char* path);
    void closeMp4();
    // Builds `out`, an empty packet that borrows `in`'s payload, with the
    // file's stream, key flag and stamps; false with the reason logged.
    bool toFFmpegAVPacket(AVPacket* in, AVPacket* out);
    void writeToFile(AVPacket* packet);
    // Pushes an empty entry that wakes a waiting save().
    void notifyPktQueue();
    // Packets queued and not yet written.
    int queuedPackets() const;
    bool hasRoom() const override { return queuedPackets() < kQueueCapacity; }
    bool isRunning() const override { return AbstractSaveThread::isRunning(); }

public slots:
    void setPara(WyvVideoEncPara vcodecPar, WyvAudioEncPara acodecPar, int readTimeout) override;
    void setPara(WyvVideoEncPara vcodecPar, WyvAudioEncPara acodecPar);
    void setTimebase(AVRational vTimebase) override;
    // Takes a reference to the packet's payload and queues it; false when
    // the queue is full or there is no packet (the caller keeps its own).
    bool writeData(WyvAVPacket* pkt) override;
    void setJoin(bool enable) override;
    bool init() override;
    void save() override;
    void close() override;
    void open(const QString& fileName) override { AbstractSaveThread::open(fileName); }
    void stop() override;

protected:
    void wakeSave() override;

private:
    // The "queue is full" line under back-pressure.
    RepeatedLineLimit queueFullLine_;
    void logQueueFull();
    // Checks, converts and writes one popped packet, then frees it.
    void consume(AVPacket*& packet);

    int readTimeout_ = 500;
    std::unique_ptr<Mp4Output> output_;
    std::unique_ptr<AVPacketQueue> m_pktQueue;
    AVPacket* converted_ = nullptr;
    FrameHeaderGate gate_;
};
