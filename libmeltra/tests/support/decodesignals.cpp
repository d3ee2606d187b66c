/*
 * Turns the signals of a decode thread into a list of events that tests can read, count and wait
 * on. Each connected lambda runs inside the emit, copies the wanted fields into an event and hands
 * it to add(), which appends it and wakes the waiters. Readers, clear() and waits share the list
 * under one mutex. The connections hold a pointer to this object and nothing here disconnects
 * them, so it must stay alive while the thread can still emit.
 */
#include "support/decodesignals.h"

#include "core_video/pvprotodecodethread.h"

namespace meltra_test {

// Goes half the rows down by linesize, which may exceed width * 3 when rows are padded, then half
// the pixels across at 3 bytes each. With 320x240 and a linesize of 960 the offset is 120 * 960 +
// 160 * 3 = 115680.
void rgbCentre(const rgb_frame_s& rgb, uint8_t out[3]) {
    const uint8_t* p = rgb.data + (rgb.height / 2) * rgb.linesize + (rgb.width / 2) * 3;
    for (int i = 0; i < 3; ++i) out[i] = p[i];
}

DecodeSignals::DecodeSignals(PvProtoDecodeThread* t) {
    using E = DecodeEvent;
    const auto direct = Qt::DirectConnection;
    // The time is taken on the emitting thread before add() asks for the lock, so a wait for the
    // mutex does not shift it.
    auto event = [](E::Type type) {
        E e;
        e.type = type;
        e.at = std::chrono::steady_clock::now();
        return e;
    };
    QObject::connect(t, &PvProtoDecodeThread::sig_decoderDestroyed, t, [=] { add(event(E::DecoderDestroyed)); },
                     direct);
    QObject::connect(t, &PvProtoDecodeThread::sig_receiveRenderStart, t, [=] { add(event(E::RenderStart)); }, direct);
    QObject::connect(
        t, &PvProtoDecodeThread::sig_updateCodecRender, t,
        [=](const QString& codec, int w, int h) {
            E e = event(E::UpdateCodecRender);
            e.codec = codec;
            e.width = w;
            e.height = h;
            add(e);
        },
        direct);
    QObject::connect(
        t, &PvProtoDecodeThread::sig_receiveSizeChanged, t,
        [=](int w, int h) {
            E e = event(E::SizeChanged);
            e.width = w;
            e.height = h;
            add(e);
        },
        direct);
    QObject::connect(
        t, &PvProtoDecodeThread::sig_decodeVideoOK, t,
        [=](yuv_frame_s* yuv, rgb_frame_s* rgb, bool codecChanged) {
            E e = event(E::VideoOK);
            e.width = yuv->width;
            e.height = yuv->height;
            e.pts = yuv->pts;
            e.codecChanged = codecChanged;
            e.hasRgb = rgb->data != nullptr;
            // A surface record is told by its shape: first plane pointer set, second one null and
            // a row size of 0.
            e.hardwareColumn = yuv->data[0] != nullptr && yuv->data[1] == nullptr && yuv->linesize0 == 0;
            if (e.hasRgb) rgbCentre(*rgb, e.centre);
            add(e);
        },
        direct);
    QObject::connect(
        t, &PvProtoDecodeThread::sig_receiveAudioFormat, t,
        [=](int rate, int channels, int size) {
            E e = event(E::AudioFormat);
            e.sampleRate = rate;
            e.channels = channels;
            e.sampleSize = size;
            add(e);
        },
        direct);
    QObject::connect(
        t, &PvProtoDecodeThread::sig_decodeAudioOK, t,
        [=](audio_frame_s* audio) {
            E e = event(E::AudioOK);
            e.pts = audio->pts;
            e.audio.assign(audio->data, audio->data + audio->size);
            add(e);
        },
        direct);
    QObject::connect(
        t, &PvProtoDecodeThread::sig_snap, t,
        [=](rgb_frame_s* rgb) {
            E e = event(E::Snap);
            e.width = rgb->width;
            e.height = rgb->height;
            e.hasRgb = rgb->data != nullptr;
            if (e.hasRgb) rgbCentre(*rgb, e.centre);
            add(e);
        },
        direct);
}

void DecodeSignals::add(DecodeEvent event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(std::move(event));
    changed_.notify_all();
}

std::vector<DecodeEvent> DecodeSignals::events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

int DecodeSignals::count(DecodeEvent::Type type) const {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const DecodeEvent& e : events_) n += e.type == type ? 1 : 0;
    return n;
}

std::vector<DecodeEvent::Type> DecodeSignals::types() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<DecodeEvent::Type> out;
    for (const DecodeEvent& e : events_) out.push_back(e.type);
    return out;
}

void DecodeSignals::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
}

// The predicate runs with mutex_ held, so it must look only at the list it is given: calling
// events() or count() from it would lock the same non-recursive mutex again. It is tested before
// the first sleep, so events already recorded count.
bool DecodeSignals::waitFor(const std::function<bool(const std::vector<DecodeEvent>&)>& done,
                            std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return done(events_); });
}

bool DecodeSignals::waitForCount(DecodeEvent::Type type, int atLeast, std::chrono::milliseconds limit) {
    // Counts by itself because count() would lock mutex_ a second time. Earlier events count as
    // well; call clear() first to wait for new ones.
    return waitFor(
        [&](const std::vector<DecodeEvent>& events) {
            int n = 0;
            for (const DecodeEvent& e : events) n += e.type == type ? 1 : 0;
            return n >= atLeast;
        },
        limit);
}

}  // namespace meltra_test
