#pragma once
// AudioThread: the sound of one video cell on a thread of its own. The
// player and the talk encoder are made on that thread when it starts and
// removed as it ends; callers reach them through queued slot calls by name
// ("openAudioOutput", "play", "receiveVolume", "receiveMuted", ...).
#include <QByteArray>
#include <QObject>

#include "core_videobase/videowidgetparts.h"
#include "meltra_global.h"

class AudioPlayer;
class MediaCodec;
class QThread;

class MELTRA_EXPORT AudioThread : public WidgetSound {
    Q_OBJECT
public:
    AudioThread();
    // Stops the thread and waits for it first: owners delete running ones.
    ~AudioThread() override;

    void start() override;
    void stop() override;

    void setVolume(int volume);
    void setMuted(bool muted);
    void setCalcLevel(bool calcLevel) override;
    bool getCalcLevel() const;
    int getVolume() const;
    bool isMuted() const;

    // The thread's player, null until it started; for use on that thread.
    AudioPlayer* player() const { return player_; }
    QThread* audioThread() const { return thread_; }

signals:
    void receiveLevel(double level);

public slots:
    void openAudioOutput(int sampleRate, int channelCount, int sampleSize);
    void closeAudioOutput();
    void play(QByteArray data);
    void receiveVolume(int volume);
    void receiveMuted(bool muted);
    void openAudioInput(int sampleRate, int channelCount, int sampleSize);
    void closeAudioInput();
    virtual void receiveInputData(QByteArray data);
    virtual void startTalk();
    virtual void stopTalk();
    void onStarted();
    void onStoped();

protected:
    AudioPlayer* player_ = nullptr;
    MediaCodec* codec_ = nullptr;
    unsigned int blockSize_ = 0;

private:
    QThread* thread_ = nullptr;
};
