#pragma once
// Base of a thread that copies a time range of a camera's stored recording
// into MP4 files: one read loop over the pure readFrame and handleSaveMP4,
// one MP4 writer (stamps joined), made by the factory the derived class
// gives, that the derived class opens, splits and closes on key frames, and
// the signals the download dialog listens to.
//
// A packet the writer refuses because its queue is full is offered again in
// short steps until it is taken or the download is stopped, so a slow disk
// slows the download instead of losing frames. stopDL ends that wait at once.
//
// Threads: the owner (the GUI thread) calls the setters, startDL and stopDL;
// run, readFrame and handleSaveMP4 run on this thread; the writer on its own.
// The end of run is also handed over through std primitives, so
// ThreadSanitizer sees everything run did before stopDL returns.
#include <QDateTime>
#include <QSharedPointer>
#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "core_videobase/downloadwriter.h"
#include "meltra_global.h"

struct AVPacket;

class MELTRA_EXPORT AbstractVideoDLThread : public QThread {
    Q_OBJECT

public:
    explicit AbstractVideoDLThread(const DownloadWriterFactory& makeWriter, QObject* parent = nullptr);
    // Stops a running download and waits for it.
    ~AbstractVideoDLThread() override;

    void setDateTime(const QDateTime& start, const QDateTime& end);
    void setSavePath(const QString& path);
    void setSaveInterval(int seconds);  // 0 or below: no split by time
    void setSaveAudio(bool saveAudio);
    void setReadTimeout(int ms);

    // ---- virtual operations, in their order ----
    // Clears the stop flag and starts a run; nothing while one runs.
    virtual void startDL();
    // Sets the stop flag; a running thread is asked to quit and waited for.
    virtual void stopDL();
    virtual void initOption();
    virtual void makeSaveSubDir();
    // False ends the thread before sig_downloadStart (the override has sent
    // its own signal).
    virtual bool beforeDownload();
    virtual void afterDownload();
    // 0 a packet (null: a wake-up), any other value ends the download.
    virtual int readFrame(AVPacket*& pkt, int timeoutMs) = 0;
    // 0 written or skipped, any other value a failure.
    virtual int handleSaveMP4(AVPacket* pkt) = 0;

    // What the dialog and the tests read.
    bool isStopped() const { return stopFlag_; }
    QString getSaveFolder() const { return saveFolder; }
    // Time spent waiting for room in the writer's queue, over every run.
    int64_t writerWaitNs() const { return writerWaitNs_; }

signals:
    void sig_downloadStart();
    void sig_downloadFinsh(bool ok);
    void sig_downloadPts(qlonglong time);
    void sig_downloadErrConnExceedMax();
    void sig_downloadError();

protected:
    void run() override;
    // Sets the stop flag and ends a wait for the writer.
    void raiseStop();
    // Asks a running thread to quit and waits until run has returned.
    void joinRun();
    // Hands the packet to the running writer, waiting while its queue is
    // full. False when the download was stopped (or the writer ended) first.
    bool offerToWriter(AVPacket* pkt);
    // A writer of the test's making, for the seams of slow disks; join set.
    void setWriter(const QSharedPointer<DownloadWriter>& writer);

    bool saveAudio = false;
    std::atomic<int> saveInterval{-1};  // set by the owner while a run may read it
    int readTimeout = 300;
    QString savePath;
    QString saveFolder;
    QDateTime startTime;
    QDateTime endTime;
    int64_t fileStartPts = 0;
    int64_t lastVideoPts = 0;
    int64_t lastReportedPts = 0;
    QSharedPointer<DownloadWriter> writer;
    unsigned downloadId = 0;

private:
    std::atomic<bool> stopFlag_{true};
    std::atomic<int64_t> writerWaitNs_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool running_ = false;  // from startDL until run has returned
};
