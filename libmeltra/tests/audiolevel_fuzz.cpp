// PCM blocks of any length in any format through the level and loudness
// measures. Input: a sample size byte, a channel count byte, then the block.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "core_audio/audiolevel.h"
#include "core_audio/audioplayer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int sampleSize = data[0];
    const int channels = data[1] % 9;
    const char* block = reinterpret_cast<const char*>(data + 2);
    const qint64 len = qint64(size - 2);
    const double level = AudioLevel::peakLevel(AudioPlayer::audioFormat(8000, channels, sampleSize), block, len);
    if (!(level >= -0.5 && level <= 1.0)) std::abort();
    const int db = AudioLevel::loudness(block, len);
    // 20 log10 of the largest 16-bit magnitude is about 90.3; a mean below
    // one (a single 1 among many zeros) gives a negative figure.
    if (db < -400 || db > 91) std::abort();
    return 0;
}
