#pragma once
// AudioPlayer: one Qt sound output fed with PCM blocks (push mode) and one
// Qt sound input captured in blocks of readSize bytes (pull mode), with
// volume on the logarithmic scale, mute and a level meter. Used on one
// thread only, the audio thread of its owner.
#include <QAudioFormat>
#include <QByteArray>
#include <QObject>
#include <QString>

#include "meltra_global.h"

class QAudioInput;
class QAudioOutput;
class QIODevice;

class MELTRA_EXPORT AudioPlayer : public QObject {
    Q_OBJECT
public:
    explicit AudioPlayer(QObject* parent = nullptr);
    ~AudioPlayer() override;

    // PCM of the given shape, unsigned for 8-bit samples, little-endian.
    static QAudioFormat audioFormat(int sampleRate, int channelCount, int sampleSize);

    void setVolume(int volume);
    void setMuted(bool muted);
    void setCalcLevel(bool calcLevel);
    void setReadSize(int readSize);

    QAudioInput* getAudioInput() const { return input_; }
    QAudioOutput* getAudioOutput() const { return output_; }
    bool getCalcLevel() const { return calcLevel_; }
    int getReadSize() const { return readSize_; }
    bool getMuted() const { return muted_; }
    // An output exists and is not stopped.
    bool isOk() const;
    // Read back from the output, 0 to 100 on the logarithmic scale; 100 without output.
    int getVolume() const;
    // The read-back volume is 0; false without output.
    bool isMuted() const;

signals:
    void receiveInputData(QByteArray data);
    void receiveOutputData(const char* data, int len);
    void receiveVolume(int volume);
    void receiveMuted(bool muted);
    void receiveLevel(double level);

public slots:
    void readyRead();
    void openAudioInput(int sampleRate, int channelCount, int sampleSize);
    void openAudioInput(QString deviceName, int sampleRate, int channelCount, int sampleSize);
    void closeAudioInput();
    void resetAudioInput();
    void openAudioOutput(int sampleRate, int channelCount, int sampleSize);
    void openAudioOutput(QString deviceName, int sampleRate, int channelCount, int sampleSize);
    void closeAudioOutput();
    void resetAudioOutput();
    void play(const char* data, int len);

private:
    void applyVolume();

    bool muted_ = false;
    bool calcLevel_ = false;
    int readSize_ = 0;
    QAudioInput* input_ = nullptr;
    QIODevice* inputDevice_ = nullptr;
    QAudioOutput* output_ = nullptr;
    QIODevice* outputDevice_ = nullptr;
    QAudioFormat outputFormat_;
    int volume_ = 100;
};
