#pragma once
// Records FFmpeg packets read from an FFmpeg input (or frame-header records)
// into a fragmented MP4 file: video as it comes, G.711 or PCM sound as AAC.
// Packets are stamped and cloned on the owner's thread and wait in a list of
// at most 100 whose count a semaphore follows; sound carries the stamp of the
// latest video packet.
//
// Owner's order: setPara, setTimebase (the input video stream's), (setJoin),
// open(fileName), writeData for every packet while the writer runs, stop().
#include <QString>

#include <deque>
#include <memory>
#include <mutex>

extern "C" {
#include <libavutil/rational.h>
}

#include "core_base/devicerecords.h"
#include "core_base/wyvframeheader.h"
#include "core_videobase/frameheadercheck.h"
#include "core_videobase/abstractsavethread.h"
#include "core_videobase/repeatedlinelimit.h"
#include "meltra_global.h"

struct AVPacket;
class CountingSemaphore;
class Mp4Output;

class MELTRA_EXPORT SaveMp4FFmpeg : public AbstractSaveThread {
    Q_OBJECT

public:
    static constexpr int kQueueCapacity = 100;
    static constexpr int kSemaphoreMaximum = 1024;

    explicit SaveMp4FFmpeg(QObject* parent = nullptr);
    ~SaveMp4FFmpeg() override;

    bool isVCodecUsable() const;
    bool isACodecUsable() const;
    int createMp4(const char* path);
    void closeMp4();
    // Takes the packet; a full list frees it. The packet's stream and stamps are set.
    void writePacket(AVPacket* pkt);
    bool enqueue(AVPacket* pkt);
    AVPacket* dequeue();
    bool isQueueEmpty() const;
    bool isQueueFull() const;
    void clearQueue();
    int queuedPackets() const;

public slots:
    void setPara(WyvVideoEncPara vcodecPar, WyvAudioEncPara acodecPar, int readTimeout);
    void setPara(WyvVideoEncPara vcodecPar, WyvAudioEncPara acodecPar);
    void setTimebase(AVRational vTimebase);
    // A frame-header record: the header, then `length` frame bytes.
    void writeData(WyvFrameHeader* frame);
    // An input packet, cloned by reference; the caller keeps its own.
    void writeData(AVPacket* pkt, bool video);
    void setJoin(bool enable);
    bool init() override;
    void save() override;
    void close() override;
    void stop() override;

protected:
    void wakeSave() override;

private:
    // The "queue is full" line under back-pressure.
    RepeatedLineLimit queueFullLine_;
    void logQueueFull();
    int readTimeout_ = 500;
    std::unique_ptr<Mp4Output> output_;
    mutable std::mutex queueMutex_;
    std::deque<AVPacket*> queue_;
    // Made by init and dropped by close on the writer's thread while
    // producers and stop may still signal it: handed out as shared copies
    // under its own lock, so a late signal lands on a live object.
    std::shared_ptr<CountingSemaphore> semaphore() const;
    void setSemaphore(std::shared_ptr<CountingSemaphore> semaphore);
    mutable std::mutex semaphoreMutex_;
    std::shared_ptr<CountingSemaphore> semaphore_;
    int64_t lastPts_;  // of the last video packet handed in; none yet: AV_NOPTS_VALUE
    FrameHeaderGate gate_;
};
