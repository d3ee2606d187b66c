/*
 * Writes sound blocks to a file on one of two paths. write() copies the caller's bytes and either
 * hands them straight to save(buffer) or, with `directWrite` off, queues them for the
 * parameterless save(), which takes one block per call. Both paths meet in save(buffer), which
 * picks the layout from the fields setPara() stored, so those have to be set before the first
 * block. `bufferMutex` guards the queue, not the file. A WAV file is first written as bare samples
 * and gets its header in close().
 */
#include "core_videobase/saveaudio.h"

#include <QtEndian>

#include "meltralog.h"

namespace {

const char* const tag = "(abssthr)";

// An empty list waits this long for data or a stop, so the loop does not spin.
constexpr int kIdleWaitMs = 10;

void putLe32(QByteArray& out, quint32 value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void putLe16(QByteArray& out, quint16 value) {
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

}  // namespace

bool SaveAudio::directWrite = true;

SaveAudio::SaveAudio(QObject* parent) : AbstractSaveThread(parent) {}

// Stops here because, once this destructor has run, virtual calls no longer reach this class's
// overrides and the queue is gone.
SaveAudio::~SaveAudio() { stop(); }

int SaveAudio::sampleRateIndex(int rate) {
    static const int rates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000};
    for (int i = 0; i < 12; ++i)
        if (rates[i] == rate) return i;
    return 3;
}

QByteArray SaveAudio::adtsHeader(int blockLength, int profileValue, int rate, int channels) {
    // The length field counts the header too. Its 13 bits are spread over three bytes: a 200-byte
    // block gives 207, so h[3] gets 207 >> 11 = 0, h[4] gets 207 >> 3 = 25 and the top three bits
    // of h[5] get 207 & 7 = 7.
    const int length = blockLength + 7;
    const int index = sampleRateIndex(rate);
    QByteArray h(7, 0);
    h[0] = char(0xFF);
    h[1] = char(0xF1);
    // The channel count straddles two bytes, its high bit here and its low two bits in h[3].
    // Profile 1 at 44100 Hz (index 4) in stereo gives 64 | 16 | 0 = 0x50 here.
    h[2] = char((profileValue << 6) | (index << 2) | (channels >> 2));
    h[3] = char(((channels & 3) << 6) | (length >> 11));
    h[4] = char((length >> 3) & 0xFF);
    h[5] = char(((length & 7) << 5) | 0x1F);
    h[6] = char(0xFC);
    return h;
}

QByteArray SaveAudio::wavHeader(quint32 dataLength, int rate, int channels) {
    QByteArray h;
    h.reserve(44);
    h.append("RIFF", 4);
    // The RIFF size leaves out its own 8-byte chunk head: 44 - 8 = 36 header bytes plus the sound.
    putLe32(h, dataLength + 36);
    h.append("WAVE", 4);
    h.append("fmt ", 4);
    putLe32(h, 16);
    putLe16(h, 1);  // PCM
    putLe16(h, quint16(channels));
    putLe32(h, quint32(rate));
    // Bytes per second with two bytes per sample: 48000 Hz stereo gives 192000, and 4 bytes per
    // sample frame below.
    putLe32(h, quint32(rate * channels * 2));
    putLe16(h, quint16(channels * 2));
    putLe16(h, 16);
    h.append("data", 4);
    putLe32(h, dataLength);
    return h;
}

bool SaveAudio::init() {
    {
        std::lock_guard<std::mutex> lock(bufferMutex);
        pending_.clear();
    }
    file.setFileName(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        MELTRA_ERROR(tag) << QStringLiteral("%1 --> open file err %2").arg(fileName, file.errorString());
        return false;
    }
    return true;
}

void SaveAudio::setPara(SaveAudioType type, int rate, int channels, int profileValue) {
    saveAudioType = type;
    sampleRate = rate;
    channelCount = channels;
    profile = profileValue;
}

void SaveAudio::write(const char* data, qlonglong len) {
    // The upper bound keeps the cast to int below from cutting the length.
    if (!isOpen || isPause || data == nullptr || len <= 0 || len > INT_MAX) return;
    QByteArray block(data, static_cast<int>(len));
    if (directWrite) {
        save(block);
        return;
    }
    std::lock_guard<std::mutex> lock(bufferMutex);
    pending_.append(block);
    pendingChanged_.notify_one();
}

void SaveAudio::save() {
    QByteArray block;
    {
        std::unique_lock<std::mutex> lock(bufferMutex);
        if (pending_.isEmpty())
            pendingChanged_.wait_for(lock, std::chrono::milliseconds(kIdleWaitMs),
                                     [this] { return !pending_.isEmpty() || stopped; });
        // Still empty after a timeout or a stop: nothing is written in this round.
        if (pending_.isEmpty()) return;
        block = pending_.takeFirst();
    }
    // Written after the lock is released, so a slow disk does not hold up write().
    save(block);
}

void SaveAudio::save(const QByteArray& buffer) {
    switch (saveAudioType) {
    case SaveAudioType_Pcm:
    case SaveAudioType_Wav:
        file.write(buffer);
        break;
    case SaveAudioType_Aac:
        file.write(adtsHeader(buffer.size(), profile, sampleRate, channelCount));
        file.write(buffer);
        break;
    default:
        break;
    }
}

void SaveAudio::wakeSave() {
    // With the lock held, the notify cannot fall between a waiter's test of its predicate and its
    // sleep, where it would be lost.
    std::lock_guard<std::mutex> lock(bufferMutex);
    pendingChanged_.notify_all();
}

int SaveAudio::pendingCount() {
    std::lock_guard<std::mutex> lock(bufferMutex);
    return pending_.size();
}

void SaveAudio::close() {
    {
        std::lock_guard<std::mutex> lock(bufferMutex);
        // Blocks still queued at this point are dropped, not written.
        pending_.clear();
    }
    file.close();
    // Has to follow file.close(), which flushes the buffered samples; the conversion reads the
    // file's size and content from disk.
    if (saveAudioType == SaveAudioType_Wav) convertToWav();
}

void SaveAudio::convertToWav() {
    QString target = fileName;
    target.replace(QStringLiteral("pcm"), QStringLiteral("wav"));
    // A name without "pcm" names the source itself: opening it for writing
    // would empty it, and removing it afterwards lose the sound.
    if (target == fileName) {
        MELTRA_WARNING(tag) << QStringLiteral("%1 --> no pcm in the name, kept as it is").arg(fileName);
        return;
    }
    QFile source(fileName);
    QFile wav(target);
    // If either file fails to open, the return comes before remove() and the samples stay in the
    // source file.
    if (!source.open(QIODevice::ReadOnly)) return;
    if (!wav.open(QIODevice::WriteOnly)) return;
    // The header holds the sound's length, which is known only now that the whole recording is on
    // disk.
    wav.write(wavHeader(static_cast<quint32>(source.size()), sampleRate, channelCount));
    wav.write(source.readAll());
    wav.close();
    source.close();
    source.remove();
}
