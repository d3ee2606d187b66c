#pragma once
// What the FFmpeg source-thread tests watch: every signal of the thread,
// taken on the thread itself (direct connections) under a std::mutex, and
// waits on that state that keep the owner's event loop turning (a restart
// comes back through it).
#include <QImage>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <mutex>

class AbstractVideoThread;

namespace meltra_test {

struct ThreadSignals {
    int playStarts = 0;
    int renderStarts = 0;
    int playFinishes = 0;
    int sizeChanges = 0;
    int images = 0;
    QSize imageSize;
    QRgb imageCentre = 0;
    int planarFrames = 0;
    int planarWidth = 0;
    int planarY = -1;  // luma of the first pixel of the last planar frame
    int surfaces = 0;
    int audioFormats = 0;
    int audioRate = 0, audioChannels = 0, audioBits = 0;
    qint64 audioBytes = 0;
    bool audioStereoPairs = true;  // every buffer holds whole 16-bit stereo frames
    QStringList codecRenders;      // "H264 320x240"
};

class ThreadProbe {
public:
    explicit ThreadProbe(AbstractVideoThread& thread);

    ThreadSignals state() const;
    // Waits until `done` holds (at most `limitMs`), turning the event loop.
    bool waitFor(const std::function<bool(const ThreadSignals&)>& done, int limitMs = 60000) const;
    void reset();

private:
    mutable std::mutex mutex_;
    ThreadSignals state_;
};

// Turns the event loop until `done` holds or `limitMs` have passed.
bool waitUntil(const std::function<bool()>& done, int limitMs = 60000);

// Stops the thread and waits until it has ended for good (no restart pending).
void finishThread(AbstractVideoThread& thread);

// Whether red, green and blue of `pixel` each lie within `tolerance` of `expected`'s.
bool nearColour(QRgb pixel, QRgb expected, int tolerance = 40);

}  // namespace meltra_test
