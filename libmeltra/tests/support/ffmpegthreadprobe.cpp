/*
 * Counts the signals of a video source thread and keeps the latest values they carried, for tests
 * that run on the owner's thread. The slots write state_ under the mutex on the emitting thread;
 * state() copies it out under the same mutex. Waits poll such copies while events are processed,
 * so no slot has to wake anyone. The probe must outlive the emitting, since the slots hold a
 * pointer to it.
 */
#include "support/ffmpegthreadprobe.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "core_videobase/abstractvideothread.h"
#include "testsupport/wait_qt.h"

namespace meltra_test {

ThreadProbe::ThreadProbe(AbstractVideoThread& t) {
    using T = AbstractVideoThread;
    const auto direct = Qt::DirectConnection;
    auto* ctx = &t;  // the sender as context: every slot runs on the emitting thread
    QObject::connect(&t, &T::receivePlayStart, ctx, [this](int) { std::lock_guard<std::mutex> l(mutex_); ++state_.playStarts; }, direct);
    QObject::connect(&t, &T::receiveRenderStart, ctx, [this] { std::lock_guard<std::mutex> l(mutex_); ++state_.renderStarts; }, direct);
    QObject::connect(&t, &T::receivePlayFinsh, ctx, [this](QObject*) { std::lock_guard<std::mutex> l(mutex_); ++state_.playFinishes; }, direct);
    QObject::connect(&t, &T::receiveSizeChanged, ctx, [this] { std::lock_guard<std::mutex> l(mutex_); ++state_.sizeChanges; }, direct);
    QObject::connect(&t, &T::receiveImage, ctx, [this](const QImage& image, int) {
        std::lock_guard<std::mutex> l(mutex_);
        ++state_.images;
        state_.imageSize = image.size();
        state_.imageCentre = image.pixel(image.width() / 2, image.height() / 2);
    }, direct);
    // receiveFrame is overloaded, so the full parameter list picks the planar form; the
    // four-parameter form below counts surfaces.
    QObject::connect(&t, QOverload<int, int, quint8*, quint8*, quint8*, uint, uint, uint>::of(&T::receiveFrame), ctx,
                     [this](int w, int, quint8* y, quint8*, quint8*, uint, uint, uint) {
                         std::lock_guard<std::mutex> l(mutex_);
                         ++state_.planarFrames;
                         state_.planarWidth = w;
                         // Only the first byte is kept, since the plane is read during the emit
                         // alone. A null plane gives -1, which no luma byte can be.
                         state_.planarY = y ? y[0] : -1;
                     }, direct);
    QObject::connect(&t, QOverload<int, int, quint8*, bool>::of(&T::receiveFrame), ctx,
                     [this](int, int, quint8*, bool) { std::lock_guard<std::mutex> l(mutex_); ++state_.surfaces; }, direct);
    QObject::connect(&t, &T::receiveAudioFormat, ctx, [this](int rate, int channels, int bits) {
        std::lock_guard<std::mutex> l(mutex_);
        ++state_.audioFormats;
        state_.audioRate = rate;
        state_.audioChannels = channels;
        state_.audioBits = bits;
    }, direct);
    QObject::connect(&t, &T::receiveAudio, ctx, [this](const QByteArray& data) {
        std::lock_guard<std::mutex> l(mutex_);
        state_.audioBytes += data.size();
        // One stereo frame of 16-bit samples is 2 * 2 = 4 bytes: a buffer of 4096 bytes passes,
        // one of 1022 does not. A single odd buffer keeps the flag false until reset().
        if (data.size() % 4 != 0) state_.audioStereoPairs = false;
    }, direct);
    QObject::connect(&t, &T::sig_updateCodecRender, ctx, [this](const QString& codec, int w, int h) {
        std::lock_guard<std::mutex> l(mutex_);
        state_.codecRenders << QStringLiteral("%1 %2x%3").arg(codec).arg(w).arg(h);
    }, direct);
}

ThreadSignals ThreadProbe::state() const {
    std::lock_guard<std::mutex> l(mutex_);
    return state_;
}

void ThreadProbe::reset() {
    std::lock_guard<std::mutex> l(mutex_);
    state_ = ThreadSignals{};
}

bool ThreadProbe::waitFor(const std::function<bool(const ThreadSignals&)>& done, int limitMs) const {
    // Each round tests a fresh copy, so the predicate runs without the mutex and the slots are not
    // held up by it.
    return waitUntil([&] { return done(state()); }, limitMs);
}

bool waitUntil(const std::function<bool()>& done, int limitMs) {
    return ostrel::testsupport::waitUntilPumping(done, limitMs);
}

void finishThread(AbstractVideoThread& thread) {
    thread.stop();
    // Waits with the event loop turning first, because a bare wait() would block the owner's loop
    // and anything queued there. EXPECT_TRUE notes a timeout and goes on, so wait() is reached
    // either way; it has no limit of its own.
    EXPECT_TRUE(waitUntil([&] { return thread.isFinished(); }));
    thread.wait();
}

bool nearColour(QRgb pixel, QRgb expected, int tolerance) {
    // Both ends are included and alpha is ignored: with tolerance 40 an expected red of 200
    // accepts 160 to 240.
    return std::abs(qRed(pixel) - qRed(expected)) <= tolerance && std::abs(qGreen(pixel) - qGreen(expected)) <= tolerance &&
           std::abs(qBlue(pixel) - qBlue(expected)) <= tolerance;
}

}  // namespace meltra_test
