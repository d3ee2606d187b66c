/*
 * Plays a generated solid-colour stream through a live thread into a widget. The constructor
 * prepares frames and settings and attaches the widget, play() starts the thread and then hands
 * over the frames, and waits go through serveUntil(), which pumps events here so that the live
 * thread's blocking calls get answered.
 */
#include "videowidget/liveplayback.h"

#include <QCoreApplication>

#include <cstdlib>

#include "testsupport/wait_qt.h"

namespace meltra_test {

bool serveUntil(const std::function<bool()>& done) { return ostrel::testsupport::waitUntilPumping(done, 30000); }

LivePlayback::LivePlayback(const QString& hardware, VideoMode mode, QSize picture, const QColor& colour,
                           int count) {
    setUp(thread, rig, 0, 1);
    thread.previewRef() = 1;
    const fake_media::Rgb rgb{uint8_t(colour.red()), uint8_t(colour.green()), uint8_t(colour.blue())};
    video = fake_media::makeVideoFrames({fake_media::VideoCodec::H264, picture.width(), picture.height(), 10, rgb},
                                        count);
    frames = liveFrames(fake_media::VideoCodec::H264, video, picture.width(), picture.height());

    // Settings come before attach(), which copies the widget's mode and hardware to the thread.
    VideoPara v;
    v.hardware = hardware;
    widget.setVideoPara(v);
    WidgetPara p = widget.getWidgetPara();
    p.videoMode = mode;
    widget.setWidgetPara(p);
    widget.attach(&thread);
}

LivePlayback::~LivePlayback() {
    // Pumping until the thread has ended lets its last blocking calls finish before detach() cuts
    // the connections.
    thread.stop();
    serveUntil([&] { return thread.ended(); });
    widget.detach();
}

void LivePlayback::play() {
    thread.play();
    pushFrames(*rig.device, 0, 1, frames, 0, frames.size());
}

void LivePlayback::showAndPlay(QSize size) {
    widget.resize(size);
    widget.show();
    play();
}

bool near(const QColor& got, const QColor& want, int tolerance) {
    return std::abs(got.red() - want.red()) <= tolerance && std::abs(got.green() - want.green()) <= tolerance &&
           std::abs(got.blue() - want.blue()) <= tolerance;
}

}  // namespace meltra_test
