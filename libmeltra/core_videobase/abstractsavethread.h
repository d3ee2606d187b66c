#pragma once
// Base of every file writer of the library: a thread that owns one output
// file name and a small start/pause/stop protocol. `open` calls `init` (the
// derived writer creates its output there, on the owner's thread) and starts
// the thread; `run` calls `save` until told to stop, then `close`. `stop`
// waits for the thread, so the file is closed when it returns and the owner
// may rename it at once. A closed writer may be opened again with another
// name.
//
// Threads: open, pause, stop and the derived writers' data entry points run
// on the owner's thread; run, save and close on the writer's thread. The end
// of `run` is also handed over through std primitives, so ThreadSanitizer
// sees the file closed before `stop` returns.
#include <QFile>
#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "meltra_global.h"

class MELTRA_EXPORT AbstractSaveThread : public QThread {
    Q_OBJECT

public:
    explicit AbstractSaveThread(QObject* parent = nullptr);
    // A writer still running is stopped first. Derived writers stop in their
    // own destructor, before their queues and encoders go.
    ~AbstractSaveThread() override;

    QString getFileName() const;
    bool getIsOpen() const;
    bool getIsPause() const;
    // Identifier text; no output uses it.
    void setFlag(const QString& flag);
    // Removes the file when it exists and is empty.
    static void deleteFile(const QString& fileName);

public slots:
    // Base: true. Derived writers create their output here.
    virtual bool init();
    // Base: nothing. One unit of data per call, waiting a little for it.
    virtual void save();
    // Base: nothing. Called once after the loop: drain and close.
    virtual void close();
    // Ignored while open (the first name stays). Otherwise stores the name and
    // starts the thread when init() succeeds.
    virtual void open(const QString& fileName);
    // Toggles the paused flag of an open writer.
    virtual void pause();
    // When open and running: end the loop and wait until the thread has ended.
    virtual void stop();

protected:
    void run() override;
    // The base's stop: sets stopped, clears paused, wakes a waiting save()
    // through wakeSave() and waits for the thread to end.
    void stopAndWait();
    // Called by stopAndWait once stopped is set; derived writers wake their
    // queue here. Base: nothing.
    virtual void wakeSave();

    // Guards the pending-data lists of SaveAudio and SaveVideo.
    std::mutex bufferMutex;
    std::atomic<bool> stopped{false};
    std::atomic<bool> isOpen{false};
    std::atomic<bool> isPause{false};
    QString flag;
    QFile file;  // output of SaveAudio and SaveVideo
    QString fileName;
    int saveVideoType = 0;
    int saveAudioType = 0;
    int videoWidth = 640;
    int videoHeight = 480;
    int frameRate = 25;
    int sampleRate = 8000;
    int channelCount = 1;
    int profile = 1;

private:
    std::mutex runMutex_;
    std::condition_variable runEnded_;
    bool running_ = false;  // from open's start until run has returned
};
