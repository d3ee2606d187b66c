#include "core_vod/vodwidget.h"

#include "core_facade/wyvnetdevice.h"
#include "core_videobase/previewreference.h"
#include "core_videobase/recordfilelayout.h"
#include "core_vod/vodthread.h"
#include "meltralog.h"

namespace {
const char* const tag = "(dkvodwgt)";
}

VodWidget::VodWidget(QWidget* parent) : StandardVideoWidget(parent) {}

VodWidget::~VodWidget() {
    // The thread is a child: deleted later with it still wired, a frame it
    // is handing over would wait on this widget while its destructor waits
    // for the thread.
    unwireAndReleaseQuietly();
}

bool VodWidget::init(const QSharedPointer<WyvNetDevice>& dev, int chn) {
    if (dev.isNull() || chn < 0) {
        MELTRA_ERROR(tag) << QString::asprintf("init param err (%p:%d)", static_cast<void*>(dev.data()), chn);
        return false;
    }
    device = dev;
    channel = chn;
    return true;
}

void VodWidget::setVodStartPara(const VodStartPara& para) { startPara = para; }

bool VodWidget::createVideoThread() {
    if (!videoThread) videoThread = new VodThread(this);
    auto* thread = qobject_cast<VodThread*>(videoThread);
    if (!thread) return false;
    thread->bindDevice(device);
    thread->setVideoMode(widgetPara.videoMode);
    thread->setHardware(videoPara.hardware);
    thread->setReadTimeout(videoPara.readTimeout);
    thread->setConnectTimeout(videoPara.connectTimeout);
    thread->setStreamChannel(channel, 0);
    thread->setVodStartPara(startPara);
    return true;
}

void VodWidget::releaseVideoThread(bool stopThread) {
    AbstractVideoThread* thread = currentThread();
    if (!thread) return;
    lowerPreviewRefIfAboveZero(thread->previewRef());
    if (stopThread) thread->stop();
    // A thread ending by itself is still inside its close step here: it goes
    // once it has finished. Connected before the check, so neither order of
    // the two is missed; a second deleteLater is harmless.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    if (!thread->isRunning()) thread->deleteLater();
    videoThread = nullptr;
}

bool VodWidget::isReadStreamTimeout() const {
    AbstractVideoThread* thread = currentThread();
    return thread == nullptr || thread->isReadTimeout();
}

bool VodWidget::snap(const QString& path, bool preview) {
    AbstractVideoThread* thread = currentThread();
    if (!thread) {
        MELTRA_WARNING(tag) << QStringLiteral("snapshot of channel %1 refused: no stream").arg(channel);
        return false;
    }
    // The preview switch first: the next picture may be taken at once.
    thread->setSnapPreview(preview);
    thread->snap(RecordFileLayout::vodSnapName(path, channel));
    return true;
}

void VodWidget::snap(const QString& path) { snap(path, false); }

void VodWidget::snap() { snap(QString(), false); }
