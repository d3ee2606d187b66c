#pragma once
// Base of every video source of the library: one device channel and stream,
// one URL or one playback of recordings. A subclass supplies `run`, which
// reads packets, decodes or forwards them and feeds up to two recordings; the
// base holds what all sources share: stored properties, the per-RecordType
// recording settings, the run-state flags the loops obey, the reference
// counters by which widgets and recordings share one thread, the snapshot
// hand-shake and the signals through which frames, sound, sizes and play
// state reach the widgets. It starts no work of its own and owns no decoder,
// file or device.
//
// Threads: the owner (normally the GUI thread) calls the setters, play, stop,
// pause, next, snap, recordStart/recordStop and moves the counters; the run
// loop reads flags, switches and counters on every turn without a lock, so
// those are atomics and a change takes effect at the next turn or packet.
#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QString>
#include <QThread>
#include <QVector>

#include <array>
#include <atomic>

#include "core_videobase/loopwake.h"
#include "core_videobase/videotypes.h"
#include "core_videobase/viewersizes.h"
#include "meltra_global.h"

class MELTRA_EXPORT AbstractVideoThread : public QThread {
    Q_OBJECT

public:
    // The two recording slots of every source.
    enum RecordType {
        MANUAL_RECORD = 0,  // started by the user from a video widget
        AUTO_RECORD = 1,    // the client's schedule
        RECORD_TYPE_MAX = 2,
    };
    Q_ENUM(RecordType)

    // Class-wide switches, both true.
    static bool debugInfo;
    static bool sharedData;

    explicit AbstractVideoThread(QObject* parent = nullptr);
    ~AbstractVideoThread() override;

    // ---- Virtual operations; their order is part of the interface. ----
    virtual QString getHardware();
    virtual void setHardware(const QString& hardware);
    virtual void setReadTimeout(int readTimeout);
    // Reaction to a resize of a watched object; nothing in the base.
    virtual void setGeometry();
    // Called by the run loops right after an open attempt: waits at most
    // getOpenSleepTime() (whole steps of 100 ms) for the open flag and records
    // the outcome in the opened flag. Leaves at once when stopped.
    virtual void checkOpen();
    // Names the type's next recording file (nothing in the base).
    virtual void setMP4FileName(RecordType type);
    // Gives the type's closed recording its final name (nothing in the base).
    virtual void renameMP4File(RecordType type);
    virtual void setVideoMode(const VideoMode& videoMode);

    // ---- Stored properties ----
    void setFlag(const QString& flag);
    void updateTime();
    QElapsedTimer* getTimer();
    VideoMode getVideoMode() const;
    void setVideoSize(const QString& videoSize);
    int getVideoWidth() const;
    int getVideoHeight() const;
    int getFrameRate() const;
    void setFrameRate(int frameRate);
    int getRotate() const;
    void setRotate(int rotate);
    bool getOnlyAudio() const;
    QString getSnapName() const;
    // Stores the name and creates its folder.
    void setSnapName(const QString& snapName);
    VideoCore getVideoCore() const;
    void setVideoCore(const VideoCore& videoCore);
    QString getVideoUrl() const;
    void setVideoUrl(const QString& videoUrl);
    QString getBufferSize() const;
    void setBufferSize(const QString& bufferSize);
    DecodeType getDecodeType() const;
    void setDecodeType(const DecodeType& decodeType);
    QString getTransport() const;
    void setTransport(const QString& transport);
    int getCaching() const;
    void setCaching(int caching);
    bool getPlayRepeat() const;
    void setPlayRepeat(bool playRepeat);
    int getOpenSleepTime() const;
    void setOpenSleepTime(int openSleepTime);
    int getReadTimeout() const;
    int getConnectTimeout() const;
    void setConnectTimeout(int connectTimeout);

    // ---- Per-RecordType settings. A type outside 0..1 changes nothing;
    // getters then answer -1 or an empty text. ----
    int getSaveInterval(int type) const;
    void setSaveInterval(int type, int seconds);  // below 1: never split by time
    void setSavePath(int type, const QString& savePath);
    void setSaveAudio(int type, bool saveAudio);
    QString getFileName(int type) const;
    // Stores the name and creates its folder.
    void setFileName(int type, const QString& fileName);
    bool isRecording(int type) const;
    // Switch the type's recording on or off and nothing else: the run loops
    // open a file at the next key frame and close it after the switch goes off.
    void recordStart(int type);
    void recordStop(int type);

    // ---- Run state ----
    bool getIsOk() const;
    bool getIsPause() const;
    bool getIsSnap() const;
    bool isOpenTimeout() const;
    bool isReadTimeout() const;
    void setSnapPreview(bool snapPreview);
    // Raised and lowered by every widget that shows this thread's pictures.
    std::atomic<int>& previewRef();
    // Set by the live widget while it shows the thread.
    std::atomic<bool>& isOwned();
    // Preview references plus the number of types whose recording is on.
    int referenceCount() const;
    // The sizes at which the widgets showing this thread draw its pictures.
    ViewerSizes& viewerSizes() { return viewerSizes_; }

    void debug(const QString& head, const QString& msg);
    // Makes sure the folder of a file name exists; a folder beginning with
    // "./" lies inside the application folder.
    void checkPath(const QString& fileName);
    // Splits "name|WxH|number" (size also "W*H"): size "%1x%2" of the two
    // numbers, "0x0" when malformed, and "640x480" in place of "0x0".
    static void checkCameraUrl(const QString& url, QString& name, QString& size, int& number);
    // A size that is known and differs from the stored one is taken and
    // announced through receiveSizeChanged; a first size is never set here.
    void checkVideoSize(int w, int h);

    // A resize of a watched object calls setGeometry().
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void receivePlayStart(int time);
    void receivePlayFinsh(QObject* sender);
    void receiveImage(const QImage& image, int time);
    void snapImage(const QImage& image, const QString& snapName);
    void receiveSizeChanged();
    void recorderStateChanged(RecorderState state, const QString& file);
    void receiveRenderStart();
    void sig_updateCodecRender(const QString& codecFmt, int w, int h);
    // Planar YUV 4:2:0.
    void receiveFrame(int width, int height, quint8* dataY, quint8* dataU, quint8* dataV, uint linesizeY,
                      uint linesizeU, uint linesizeV);
    // NV12.
    void receiveFrame(int width, int height, quint8* dataY, quint8* dataUV, uint linesizeY, uint linesizeUV);
    // Direct3D 9 surface.
    void receiveFrame(int width, int height, quint8* data, bool codecChanged);
    // Direct3D 11 texture with its array index.
    void receiveFrame(int width, int height, quint8* data, int index, bool codecChanged);
    void receiveAudioFormat(int sampleRate, int channelCount, int sampleSize);
    void receiveAudio(const QByteArray& data);
    void receiveVolume(int volume);
    void receiveMuted(bool muted);
    void receiveDuration(qlonglong duration);
    void receivePosition(qlonglong position);
    void sig_decoderDestroyed();
    void sig_connExceedMax();
    void sig_otherError();

public slots:
    void debug(const QString& head, const QString& msg, const QString& url);
    void setImage(const QImage& image);
    void setYuv(quint8* dataY, quint8* dataU, quint8* dataV, int width, int height);
    void setPcm(const char* data, int len);
    virtual void readMediaInfo();
    virtual qint64 getDuration();
    virtual qint64 getPosition();
    virtual void setPosition(qint64 position);
    virtual double getSpeed();
    virtual void setSpeed(double speed);
    // With a read time-out, an open source and a running thread: clear the
    // open flag so that the loop reopens the source.
    virtual void stop2();
    virtual void play();
    // Asks the loop to leave at its next turn; does not wait.
    virtual void stop();
    virtual void pause();
    // Resume.
    virtual void next();
    // Only while previewed and running: request a snapshot to that name.
    virtual void snap(const QString& snapName = QString());
    // Called by name once the subclass wrote the snapshot file.
    virtual void snapFinsh();

protected:
    // Index of a per-type setting, or -1 outside 0..1.
    static int typeIndex(int type);
    QString getSavePath(int type) const;
    bool getSaveAudio(int type) const;
    QElapsedTimer* getFileTimer(int type);
    // The subclasses' close step: when the opened flag is set, resets the
    // per-open values and flags and emits receivePlayFinsh(this); true then.
    // The key-frame-seen flag is always cleared.
    bool closeReset();
    // The paused turn of a run loop: returns once resumed or stopped.
    void waitWhilePaused();

    // Told by every pause, resume and stop, so a paused loop wakes at once.
    LoopWake loopWake;

    // Run-state flags, read by the loop on every turn.
    std::atomic<bool> stopped{false};
    std::atomic<bool> isOk{false};
    std::atomic<bool> isPause{false};
    std::atomic<bool> isSnap{false};

    QString flag;
    int errorCount = 0;  // consecutive read errors, kept by the run loops
    QDateTime lastTime;  // last packet, picture or sound handed through
    QElapsedTimer timer;
    VideoMode videoMode = VIDEO_NONE;
    QString videoSize = QStringLiteral("0x0");
    int videoWidth = 0;
    int videoHeight = 0;
    int frameRate = 0;
    int rotate = 0;
    int sampleRate = 8000;
    int channelCount = 1;
    bool onlyAudio = false;
    QString snapName;
    qint64 duration = 0;
    qint64 position = 0;
    VideoCore videoCore = VIDEOCORE_FFMPEG;
    QString videoUrl;
    QString bufferSize = QStringLiteral("0x0");
    DecodeType decodeType = DECODE_FAST_BILINEAR;
    QString hardware = QStringLiteral("none");
    QString transport = QStringLiteral("tcp");
    int caching = 500;
    bool playRepeat = false;
    int openSleepTime = 3000;
    int readTimeout = 0;
    int connectTimeout = 500;

    QVector<int> saveIntervals{-1, -1};
    QVector<QString> savePaths{QString(), QString()};
    std::array<std::atomic<bool>, RECORD_TYPE_MAX> recording{{false, false}};
    QVector<bool> saveAudios{true, true};
    QVector<QElapsedTimer> fileTimers{QElapsedTimer(), QElapsedTimer()};
    QVector<QString> fileNames{QString(), QString()};

    std::atomic<int> openFailures{0};
    std::atomic<bool> readTimedOut{false};
    std::atomic<bool> keyFrameSeen{false};
    std::atomic<bool> snapPreview{false};
    std::atomic<int> previewReference{0};
    std::atomic<bool> owned{false};
    std::atomic<bool> renderRestart{true};
    std::atomic<bool> opened{false};

private:
    ViewerSizes viewerSizes_;
};
