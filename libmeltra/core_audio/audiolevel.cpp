#include "core_audio/audiolevel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace AudioLevel {

namespace {

// Largest sample magnitude over `samples` samples of `bytes` bytes each.
int64_t peakOf(const char* data, qint64 samples, int bytes) {
    int64_t peak = 0;
    for (qint64 i = 0; i < samples; ++i) {
        const char* at = data + i * bytes;
        int64_t v = 0;
        if (bytes == 1) {
            v = static_cast<unsigned char>(*at);
        } else if (bytes == 2) {
            int16_t s;
            std::memcpy(&s, at, 2);
            v = std::llabs(static_cast<int64_t>(s));
        } else {
            int32_t s;
            std::memcpy(&s, at, 4);
            v = std::llabs(static_cast<int64_t>(s));
        }
        peak = std::max(peak, v);
    }
    return peak;
}

}  // namespace

double peakLevel(const QAudioFormat& format, const char* data, qint64 len) {
    const int size = format.sampleSize();
    if (size != 8 && size != 16 && size != 32) return 0.0;
    const int channels = format.channelCount();
    if (!data || len <= 0 || channels <= 0) return 0.0;
    const int bytes = size / 8;
    const qint64 frames = len / (qint64(channels) * bytes);
    const int64_t maximum = size == 8 ? 255 : size == 16 ? 32767 : 2147483647;
    const int64_t peak = peakOf(data, frames * channels, bytes);
    double level = double(std::min(peak, maximum)) / double(maximum);
    if (size == 8) level -= 0.5;
    return level;
}

int loudness(const char* data, qint64 len) {
    const qint64 samples = data ? len / 2 : 0;
    if (samples <= 0) return 0;
    double sum = 0;
    for (qint64 i = 0; i < samples; ++i) {
        int16_t s;
        std::memcpy(&s, data + i * 2, 2);
        sum += std::abs(int(s));
    }
    const double mean = sum / double(samples);
    return mean > 0 ? int(20.0 * std::log10(mean)) : 0;
}

namespace {

QAudioDeviceInfo findIn(QAudio::Mode mode, const QString& name) {
    for (const QAudioDeviceInfo& info : QAudioDeviceInfo::availableDevices(mode))
        if (info.deviceName() == name) return info;
    return QAudioDeviceInfo();
}

void namesOf(QAudio::Mode mode, QStringList& names, QStringList& labels) {
    for (const QAudioDeviceInfo& info : QAudioDeviceInfo::availableDevices(mode)) {
        names << info.deviceName();
        labels << info.deviceName();
    }
}

}  // namespace

QAudioDeviceInfo findInputDevice(const QString& name) { return findIn(QAudio::AudioInput, name); }
QAudioDeviceInfo findOutputDevice(const QString& name) { return findIn(QAudio::AudioOutput, name); }
void inputDeviceNames(QStringList& names, QStringList& labels) { namesOf(QAudio::AudioInput, names, labels); }
void outputDeviceNames(QStringList& names, QStringList& labels) { namesOf(QAudio::AudioOutput, names, labels); }

}  // namespace AudioLevel
