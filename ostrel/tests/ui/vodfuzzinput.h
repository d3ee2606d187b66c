#ifndef VODFUZZINPUT_H
#define VODFUZZINPUT_H

// What the playback fuzz targets share: the input read as 64-bit values and
// bytes (zeros once it runs out), a check that aborts, and the local zone
// fixed once per process.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <QtGlobal>

namespace vodfuzz {

struct Reader {
    const uint8_t *data;
    size_t size;
    qint64 next()
    {
        qint64 v = 0;
        const size_t n = size < sizeof v ? size : sizeof v;
        std::memcpy(&v, data, n);
        data += n;
        size -= n;
        return v;
    }
    uint8_t byte()
    {
        if (size == 0) {
            return 0;
        }
        --size;
        return *data++;
    }
};

inline void check(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

// Sets TZ on the first call only; later calls keep the first zone.
inline void fixZone(const char *zone)
{
    static const bool fixed = [zone] {
        setenv("TZ", zone, 1);
        tzset();
        return true;
    }();
    (void)fixed;
}

}  // namespace vodfuzz

#endif  // VODFUZZINPUT_H
