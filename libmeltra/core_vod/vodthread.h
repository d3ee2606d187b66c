#pragma once
// Plays back a recording kept on a camera's storage card: the device-protocol
// source thread over one playback channel of a bound device. It asks the
// device to send the range from the seek position once, reads the playback
// queue until the end-of-recording packet, a stop or the fourth read error in
// a row (time-outs never end it), decodes and records like a live thread,
// reports the position from decoded pictures and hands pause, resume, seek
// and speed to the device. Only the playback widget creates it.
//
// Threads: run, the reads, the open steps and recording on this thread;
// onDecodeVideoOK and so the position on the decode thread; pause, next,
// stop, seekFile and setSpeed from the owner's thread.
#include <QDateTime>

#include <atomic>

#include "core_common/wyvmessagepara.h"
#include "core_video/deviceinterface.h"
#include "core_videobase/frameheadercheck.h"
#include "core_video/pvprotovideothread.h"

class VodThread : public PvProtoVideoThread, public DeviceInterface {
    Q_OBJECT

public:
    explicit VodThread(QObject* parent = nullptr);
    ~VodThread() override;

    void setMP4FileName(RecordType type) override;
    void renameMP4File(RecordType type) override;
    void initOption() override;
    bool initInput() override;
    bool checkConnect() override;
    int readFrame(AVPacket*& packet, int timeoutMs) override;
    int requestIFrame() override;
    void beforeSaveMP4(AVPacket* packet) override;
    int getLatestRecordCodec(WyvVideoEncPara& video, WyvAudioEncPara& audio, uint32_t& codecTag) override;

    void setVodStartPara(const VodStartPara& para);
    VodStartPara getVodStartPara() const { return startPara_; }
    unsigned getHandle() const { return handle_; }

public slots:
    void pause() override;
    void next() override;
    // Wakes a blocked read and waits, without a limit, until the thread has
    // ended; the caller has removed its blocking connections first.
    void stop() override;
    void seekFile(const QDateTime& time);
    // The device takes whole factors: the fraction is dropped.
    void setSpeed(double speed) override;
    void closeVideo() override;
    void handlePreviewClose() override;
    void onDecodeVideoOK(yuv_frame_s* yuv, rgb_frame_s* rgb, bool codecChanged) override;

protected:
    void run() override;
    // The connection status checkConnect polls (a seam for counting polls).
    virtual WyvChannelStatus pollStatus();

private:
    // One packet with payload: decode while previewed, then record. False
    // when it is the end of the recording.
    bool playPacket(AVPacket* packet);

    VodStartPara startPara_;
    std::atomic<unsigned> handle_{0};
    FrameHeaderGate gate_;
};
