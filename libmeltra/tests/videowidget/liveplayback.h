#pragma once
// A test widget showing a Drevik live thread over the scripted device, with
// a solid-colour H.264 stream from fake_media: the widget is wired as the
// live widget does, so play start, codec check, render start and frames
// reach it over blocking queued connections. The GUI thread serves those
// calls while it waits (serveUntil), and the end of the thread is served the
// same way, so the thread never waits on a test that does not listen.
#include <QColor>
#include <QSize>

#include <functional>
#include <vector>

#include "core_live/dreviklivethread.h"
#include "fake_media/media_source.h"
#include "support/livethreads.h"
#include "videowidget/testvideowidget.h"

namespace meltra_test {

// Handles queued calls until `done` holds; false after 30 s without.
bool serveUntil(const std::function<bool()>& done);

struct LivePlayback {
    // The widget's settings: hardware text and video mode as the client gives them.
    LivePlayback(const QString& hardware, VideoMode mode, QSize picture, const QColor& colour, int frames);
    ~LivePlayback();

    // Starts the thread and hands it every frame.
    void play();
    // Shows the widget at `size`, then plays.
    void showAndPlay(QSize size);

    LiveRig rig;
    HookedLive<DrevikLiveThread> thread;
    TestVideoWidget widget;
    std::vector<fake_media::Bytes> video;
    std::vector<LiveFrame> frames;
};

// Whether the colour is within `tolerance` of `want` in each channel.
bool near(const QColor& got, const QColor& want, int tolerance = 8);

}  // namespace meltra_test
