#pragma once
// Auxiliary writer of sound blocks: raw PCM, PCM turned into a WAV file at
// close, or blocks behind 7-byte ADTS headers. Nothing in the system creates
// it; it belongs to the writer set.
#include <QByteArray>
#include <QList>

#include <condition_variable>

#include "core_videobase/abstractsavethread.h"
#include "meltra_global.h"

enum SaveAudioType {
    SaveAudioType_None = 0,
    SaveAudioType_Pcm = 1,  // blocks as they come
    SaveAudioType_Wav = 2,  // as they come, then a WAV file at close
    SaveAudioType_Aac = 3,  // an ADTS header in front of each block
};

class MELTRA_EXPORT SaveAudio : public AbstractSaveThread {
    Q_OBJECT

public:
    explicit SaveAudio(QObject* parent = nullptr);
    ~SaveAudio() override;

    // The ADTS index of a rate; 3 (48000 Hz) for a rate outside the table.
    static int sampleRateIndex(int sampleRate);
    // The 7-byte ADTS header (no CRC) of a frame of `blockLength` bytes.
    static QByteArray adtsHeader(int blockLength, int profile, int sampleRate, int channelCount);
    // The 44-byte header of a 16-bit PCM WAV file with `dataLength` bytes of sound.
    static QByteArray wavHeader(quint32 dataLength, int sampleRate, int channelCount);

    // Opens the file, truncating it.
    bool init() override;

public slots:
    void save() override;
    void save(const QByteArray& buffer);
    void close() override;
    void setPara(SaveAudioType saveAudioType, int sampleRate, int channelCount, int profile);
    // Ignored unless open and not paused; the block is copied.
    void write(const char* data, qlonglong len);

protected:
    void wakeSave() override;
    // On: write() writes at once on the caller's thread; off: it queues for
    // the writer's thread. On, and nothing in the system turns it off.
    static bool directWrite;
    // Queued and not yet written.
    int pendingCount();

private:
    void convertToWav();

    QList<QByteArray> pending_;
    std::condition_variable pendingChanged_;
};
