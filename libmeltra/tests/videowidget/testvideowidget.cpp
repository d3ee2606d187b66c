#include "videowidget/testvideowidget.h"

#include <chrono>

#include "core_codec/hwdecodesolution.h"
#include "fake_media/media_source.h"

namespace meltra_test {

void TestVideoWidget::attach(AbstractVideoThread* thread) {
    using T = AbstractVideoThread;
    using W = AbstractVideoWidget;
    const auto unique = Qt::UniqueConnection;
    // UniqueConnection is a flag or-ed onto the type, so the sum needs a cast back. A blocking
    // connection deadlocks if the signal is emitted on the widget's own thread.
    const auto blocking = static_cast<Qt::ConnectionType>(Qt::BlockingQueuedConnection | Qt::UniqueConnection);
    // Base connections.
    connect(thread, &QThread::started, this, &W::started, unique);
    connect(thread, &QThread::finished, this, &W::finished, unique);
    connect(thread, &T::receivePlayStart, this, &W::receivePlayStart, blocking);
    connect(thread, &T::receivePlayFinsh, this, &W::receivePlayFinsh, blocking);
    connect(thread, &T::sig_decoderDestroyed, this, &W::onDecoderDestroyed, blocking);
    connect(thread, &T::sig_connExceedMax, this, &W::sig_connExceedMax, unique);
    connect(thread, &T::receiveAudioFormat, this, &W::openAudioOutput, unique);
    connect(thread, &T::receiveAudio, this, &W::playAudio, unique);
    // Stream connections.
    connect(thread, &T::receiveImage, this, &W::receiveImage, unique);
    connect(thread, &T::snapImage, this, &W::snapImage, unique);
    // Frames carry raw plane pointers. Blocking holds the emitting thread until the slot returns,
    // so the buffers need to stay valid just for that time.
    connect(thread, QOverload<int, int, quint8*, quint8*, quint8*, uint, uint, uint>::of(&T::receiveFrame), this,
            QOverload<int, int, quint8*, quint8*, quint8*, uint, uint, uint>::of(&W::receiveFrame), blocking);
    connect(thread, QOverload<int, int, quint8*, quint8*, uint, uint>::of(&T::receiveFrame), this,
            QOverload<int, int, quint8*, quint8*, uint, uint>::of(&W::receiveFrame), blocking);
    connect(thread, QOverload<int, int, quint8*, bool>::of(&T::receiveFrame), this,
            QOverload<int, int, quint8*, bool>::of(&W::receiveFrame), blocking);
    connect(thread, QOverload<int, int, quint8*, int, bool>::of(&T::receiveFrame), this,
            QOverload<int, int, quint8*, int, bool>::of(&W::receiveFrame), blocking);
    connect(thread, &T::receiveSizeChanged, this, &W::receiveSizeChanged);
    connect(thread, &T::sig_updateCodecRender, this, &W::onUpdateCodecRender, blocking);
    connect(thread, &T::receiveRenderStart, this, &W::receiveRenderStart, blocking);

    thread->setVideoMode(widgetPara.videoMode);
    thread->setHardware(videoPara.hardware);
    videoThread = thread;
    recordThread = thread;
    attached_ = thread;
    streamConnected = true;
}

void TestVideoWidget::detach() {
    // A second detach(), or one without attach(), ends here.
    if (!attached_) return;
    streamConnected = false;
    image = QImage();
    // Uses attached_ and not videoThread, because setVideoThread() may have put another object
    // there meanwhile.
    disconnect(attached_, nullptr, this, nullptr);
    attached_ = nullptr;
    videoThread = nullptr;
    recordThread = nullptr;
}

void TestVideoWidget::startAudioThread() {
    if (!makeAudioThread) {
        AbstractVideoWidget::startAudioThread();
        return;
    }
    audioThread.reset(makeAudioThread());
    audioThread->start();
}

QImage TestVideoWidget::grabOverlay() { return grab().toImage().convertToFormat(QImage::Format_RGB32); }

// ---- RecordingAudioThread ----

std::vector<RecordingAudioThread::Request> RecordingAudioThread::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

bool RecordingAudioThread::waitForRequests(size_t count) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is tested before the first wait, so requests that arrived earlier count. The
    // result is false when the time runs out.
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return requests_.size() >= count; });
}

void RecordingAudioThread::record(const QString& name, const QVariantList& args) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The current thread is stored with the request, so a test can tell a queued call from a
    // direct one.
    requests_.push_back({name, args, QThread::currentThread()});
    changed_.notify_all();
}

void RecordingAudioThread::openAudioOutput(int sampleRate, int channelCount, int sampleSize) {
    record(QStringLiteral("openAudioOutput"), {sampleRate, channelCount, sampleSize});
}

void RecordingAudioThread::play(QByteArray data) { record(QStringLiteral("play"), {data}); }

void RecordingAudioThread::receiveVolume(int volume) { record(QStringLiteral("receiveVolume"), {volume}); }

void RecordingAudioThread::receiveMuted(bool muted) { record(QStringLiteral("receiveMuted"), {muted}); }

// ---- Probe ----

bool AnswerProbe::probe(const QList<QSize>& sizes, const Found& found) {
    ++calls;
    // A "no" reports no size but still returns true: the probe itself ran.
    if (yes_)
        for (const QSize& s : sizes) found(QStringLiteral("H264"), s);
    return true;
}

ProbeScope::ProbeScope(bool yes) : probe(std::make_shared<AnswerProbe>(yes)) {
    // Emptied before the probe is set, so an answer kept from an earlier test cannot stand in for
    // a call that the test counts.
    HwDecodeSolution::clearSolutions();
    HwDecodeSolution::setProbe(probe);
}

ProbeScope::~ProbeScope() {
    HwDecodeSolution::setProbe(nullptr);
    HwDecodeSolution::clearSolutions();
}

// ---- SolidSurface ----

SolidSurface::SolidSurface(int width, int height, const QColor& left, const QColor& right) {
    auto yuvOf = [](const QColor& c) {
        return fake_media::toYuv({uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue())});
    };
    // An invalid right colour, the default, means one colour for the whole picture.
    const fake_media::Yuv a = yuvOf(left), b = yuvOf(right.isValid() ? right : left);
    // Both chroma sizes round up for odd pictures: 5 x 3 gives 2 rows of 6 bytes, three U and V
    // pairs each.
    const int chromaRows = (height + 1) / 2, chromaStride = ((width + 1) / 2) * 2;
    luma.resize(size_t(width) * height);
    chroma.resize(size_t(chromaStride) * chromaRows);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const fake_media::Yuv& s = x < width / 2 ? a : b;
            luma[size_t(y) * width + x] = s.y;
            // One U and V pair serves 2 x 2 pixels, taken from the top left one. As x is even
            // here, it is also the byte offset of the pair: pixel 4 writes bytes 4 and 5.
            if (y % 2 || x % 2) continue;
            chroma[size_t(y / 2) * chromaStride + x] = s.u;
            chroma[size_t(y / 2) * chromaStride + x + 1] = s.v;
        }
    record.width = width;
    record.height = height;
    record.format = HW_SURFACE_NV12;
    // The record points into the two vectors, so they must not be resized after this and must
    // outlive its use.
    record.planes[0] = luma.data();
    record.planes[1] = chroma.data();
    record.strides[0] = width;
    record.strides[1] = chromaStride;
}

}  // namespace meltra_test
