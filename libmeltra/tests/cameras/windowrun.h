#pragma once
// What the window tests' children share: software decoding, the library
// set up around one run, a live widget that shows the test its threads,
// and waiting while the event loop serves.
#include <QSharedPointer>
#include <QSize>

#include <functional>
#include <memory>
#include <vector>

#include "core_codec/hwdecodeprobe.h"
#include "core_codec/hwdecodesolution.h"
#include "core_live/livevideowidget.h"
#include "meltra.h"
#include "testsupport/wait_qt.h"

namespace meltra_test {

// Software decoding: this machine has no hardware decoder to ask.
class NoProbe : public HwDecodeProbe {
public:
    bool probe(const QList<QSize>&, const Found&) override { return false; }
};

inline bool serveUntil(const std::function<bool()>& done) {
    return ostrel::testsupport::waitUntilPumping(done, 60000);
}

// The library around one child's run.
struct LibraryScope {
    LibraryScope() {
        HwDecodeSolution::setProbe(std::make_shared<NoProbe>());
        ok = Meltra::init();
    }
    ~LibraryScope() {
        Meltra::release();
        HwDecodeSolution::setProbe(nullptr);
    }
    bool ok = false;
};

// A live widget that lets the test see the threads it shows.
class ShownLive : public LiveVideoWidget {
public:
    using LiveVideoWidget::LiveVideoWidget;
    std::vector<QSharedPointer<AbstractVideoThread>> threads() const { return channelThreads; }
    QSize heldPicture() const { return image.size(); }
    QSize drawnSize() const { return videoRect.size(); }
};

}  // namespace meltra_test
