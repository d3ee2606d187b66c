#pragma once
// What the video widget tests share: a derived widget that attaches a source
// thread the way the live widget does (its base and stream connection
// tables, frames over blocking queued connections) and opens the base's
// state to the tests; an audio thread that records the requests it gets;
// a probe back end with a fixed answer; and an NV12 surface record as the
// hardware path hands it out.
// The test pictures (":/primary/...", one solid colour each) are linked in
// with this file.
#include <QColor>
#include <QSharedPointer>
#include <QThread>
#include <QVariantList>

#include <atomic>
#include <functional>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "core_audio/audiothread.h"
#include "core_videobase/hw_surface.h"
#include "core_codec/hwdecodeprobe.h"
#include "core_d3d/nv12d3d11widget.h"
#include "core_d3d/nv12d3d9widget.h"
#include "core_videobase/abstractvideothread.h"
#include "core_videobase/abstractvideowidget.h"

class BannerWidget;

namespace meltra_test {

// Colours of the test pictures.
inline QColor micColour() { return QColor(0, 255, 0); }
inline QColor micCloseColour() { return QColor(255, 0, 0); }
inline QColor volumeColour() { return QColor(0, 0, 255); }
inline QColor closeVolumeColour() { return QColor(255, 0, 255); }
inline QColor zoomCursorColour() { return QColor(255, 255, 0); }

class TestVideoWidget : public AbstractVideoWidget {
    Q_OBJECT
public:
    using AbstractVideoWidget::AbstractVideoWidget;
    using AbstractVideoWidget::dropEvent;
    using AbstractVideoWidget::dropText;
    using AbstractVideoWidget::fittedRect;

    // Connects `thread` as the live widget does and makes it the video and
    // record thread with the stream connected.
    void attach(AbstractVideoThread* thread);
    // Removes the stream connections and forgets the thread.
    void detach();

    // The source of frames accepted (any QObject, for tests of the sender rule).
    void setVideoThread(QObject* thread) { videoThread = thread; }
    void setRecordThread(AbstractVideoThread* thread) { recordThread = thread; }
    void setRunning(bool running) { isRunning = running; }
    void setStreamConnected(bool connected) { streamConnected = connected; }
    // The picture as a thread would report it.
    void setPicture(int width, int height, int rotation = -1, bool audioOnly = false) {
        videoWidth = width;
        videoHeight = height;
        rotate = rotation;
        onlyAudio = audioOnly;
    }
    // Runs the layout now.
    void layoutNow() { resizeEvent(nullptr); }

    VideoMode workingMode() const { return workingVideoMode; }
    QString hardwareInUse() const { return hardware; }
    QRect videoRectangle() const { return videoRect; }
    QRectF imageRectangle() const { return imageRect; }
    QRectF zoomRectangle() const { return zoomRect; }
    void setZoomRectangle(const QRectF& r) { zoomRect = r; }
    void setImageRectangle(const QRectF& r) { imageRect = r; }
    QImage heldImage() const { return image; }
    QList<OsdInfo> osdList() const { return osds; }
    QList<GraphInfo> graphList() const { return graphs; }
    int pictureWidth() const { return videoWidth; }
    Nv12D3D9Widget* d3d9Child() const { return dynamic_cast<Nv12D3D9Widget*>(nv12D3D9Widget); }
    Nv12D3D11Widget* d3d11Child() const { return dynamic_cast<Nv12D3D11Widget*>(nv12D3D11Widget); }
    YuvWidget* yuvChild() const { return yuvWidget; }
    Nv12Widget* nv12Child() const { return nv12Widget; }
    QWidget* holder() const { return hwndWidget; }
    QWidget* overlay() const { return osdWidget; }
    BannerWidget* banner() const { return bannerWidget; }
    QTimer* timer() const { return osdTimer; }
    QSharedPointer<AudioThread> audio() const { return audioThread.dynamicCast<AudioThread>(); }
    QPixmap cursorPixmap() const { return zoomCursor; }

    // Makes the audio thread startAudioThread() uses; the base's without one.
    std::function<AudioThread*()> makeAudioThread;
    void startAudioThread() override;

    // The overlay as painted now, in widget coordinates.
    QImage grabOverlay();

private:
    AbstractVideoThread* attached_ = nullptr;
};

// An audio thread that records each request by name with the thread it ran on.
class RecordingAudioThread : public AudioThread {
    Q_OBJECT
public:
    struct Request {
        QString name;
        QVariantList args;
        QThread* thread = nullptr;
    };
    std::vector<Request> requests() const;
    // Waits (at most 30 s) until `count` requests arrived.
    bool waitForRequests(size_t count) const;

public slots:
    void openAudioOutput(int sampleRate, int channelCount, int sampleSize);
    void play(QByteArray data);
    void receiveVolume(int volume);
    void receiveMuted(bool muted);

private:
    void record(const QString& name, const QVariantList& args);
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Request> requests_;
};

// A probe back end that answers yes or no for every size of H.264, counting
// its probes.
class AnswerProbe : public HwDecodeProbe {
public:
    explicit AnswerProbe(bool yes) : yes_(yes) {}
    bool probe(const QList<QSize>& sizes, const Found& found) override;
    std::atomic<int> calls{0};

private:
    bool yes_;
};

// Installs an AnswerProbe over an empty answer table for its lifetime.
struct ProbeScope {
    explicit ProbeScope(bool yes);
    ~ProbeScope();
    ProbeScope(const ProbeScope&) = delete;
    ProbeScope& operator=(const ProbeScope&) = delete;
    std::shared_ptr<AnswerProbe> probe;
};

// An NV12 picture as the hardware path hands it out: one colour, or `left`
// on the left half and `right` on the right half.
struct SolidSurface {
    SolidSurface(int width, int height, const QColor& left, const QColor& right = QColor());
    quint8* data() { return reinterpret_cast<quint8*>(&record); }
    std::vector<uint8_t> luma, chroma;
    hw_surface_s record{};
};

}  // namespace meltra_test
