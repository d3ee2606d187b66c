/*
 * Runs one playback from start() to a single teardown, finishPlayback(). A stop reaches it through
 * doReceivePlayFinsh(), the thread's own end through receivePlayFinsh(); only the first has to
 * stop the thread. The teardown unwires the signals, delivers calls already queued, and only then
 * releases the thread, because a thread blocked in a call to this widget could not end.
 * `finishing_` keeps a finish arriving meanwhile from starting a second teardown.
 */
#include "core_videobase/standardvideowidget.h"

#include <QCloseEvent>
#include <QCoreApplication>

#include "core_videobase/abstractvideothread.h"
#include "meltralog.h"

namespace {

const char* const tag = "(stdvwgt)";

using T = AbstractVideoThread;
using W = AbstractVideoWidget;
using S = StandardVideoWidget;

constexpr Qt::ConnectionType unique = Qt::UniqueConnection;
// The emitting thread sleeps until the slot has returned on the GUI thread. The unique flag keeps
// a repeated connect of the same pair from making the slot run twice.
constexpr auto blocking = static_cast<Qt::ConnectionType>(Qt::BlockingQueuedConnection | Qt::UniqueConnection);


}  // namespace

StandardVideoWidget::StandardVideoWidget(QWidget* parent) : AbstractVideoWidget(parent) {}

StandardVideoWidget::~StandardVideoWidget() {
    // A subclass that left its thread playing: the release step is gone with
    // the subclass, but the thread must neither wait on this widget nor be
    // deleted running.
    AbstractVideoThread* thread = currentThread();
    if (!thread) return;
    unwireAll(thread);
    deliverQueuedCalls();
    thread->stop();
    thread->wait();
}

AbstractVideoThread* StandardVideoWidget::currentThread() const {
    return qobject_cast<AbstractVideoThread*>(videoThread);
}

// ---- Play controls ----

bool StandardVideoWidget::start() {
    if (playing) return true;
    initWidgetHandle();
    if (!createVideoThread()) {
        MELTRA_ERROR(tag) << QStringLiteral("create video thread fail");
        return false;
    }
    // Both groups are wired before play(), so no signal emitted from then on is missed.
    connectBaseSignalSlots();
    connectStreamSignalSlots();
    AbstractVideoThread* thread = currentThread();
    if (thread) {
        ++thread->previewRef();
        thread->play();
    }
    recordThread = thread;
    startAudioThread();
    playing = true;
    return true;
}

void StandardVideoWidget::stop() {
    if (playing && videoThread) doReceivePlayFinsh(videoThread);
}

void StandardVideoWidget::pause() {
    if (AbstractVideoThread* thread = currentThread()) thread->pause();
}

void StandardVideoWidget::resume() {
    if (AbstractVideoThread* thread = currentThread()) thread->next();
}

void StandardVideoWidget::seekFile(const QDateTime& time) {
    AbstractVideoThread* thread = currentThread();
    // AutoConnection goes by the thread the object lives in, which for a QThread object is not
    // necessarily the one its run() executes on.
    if (thread && thread->isRunning())
        QMetaObject::invokeMethod(thread, "seekFile", Qt::AutoConnection, Q_ARG(QDateTime, time));
}

void StandardVideoWidget::setSpeed(double speed) {
    AbstractVideoThread* thread = currentThread();
    if (thread && thread->isRunning())
        QMetaObject::invokeMethod(thread, "setSpeed", Qt::AutoConnection, Q_ARG(double, speed));
}

// ---- Start and end of a playback ----

void StandardVideoWidget::receivePlayStart(int time) {
    AbstractVideoWidget::receivePlayStart(time);
    if (nv12D3D9Widget) nv12D3D9Widget->setResizeUpdate(true);
    emit sig_receivePlayStart(time);
}

void StandardVideoWidget::receivePlayFinsh(QObject* sender) {
    // A finish of an earlier thread, or of one the widget never showed.
    if (finishing_ || sender == nullptr || sender != videoThread) return;
    // The signal is connected as blocking, so the thread is still inside its emit while this runs.
    // Waiting for it here would deadlock, hence no stop.
    finishPlayback(false);
}

// The argument is ignored: whichever object is passed, the current playback is ended and its
// thread stopped.
void StandardVideoWidget::doReceivePlayFinsh(QObject*) {
    if (finishing_) return;
    finishPlayback(true);
}

void StandardVideoWidget::finishPlayback(bool stopThread) {
    // Kept before the release, which is the subclass's code, so that the base class can still be
    // told which thread ended.
    QObject* thread = videoThread;
    // Set before any call is delivered, since a queued receivePlayFinsh may run inside
    // deliverQueuedCalls() and would otherwise enter this method again.
    finishing_ = true;
    // Both disconnects find the thread through currentThread(), so they have to come before the
    // release.
    disconnectStreamSignalSlots();
    disconnectBaseSignalSlots();
    // Stopping waits for the thread: a frame it queued before the unwiring
    // would otherwise keep it (and so this thread) waiting for ever.
    if (stopThread) deliverQueuedCalls();
    releaseVideoThread(stopThread);
    clear();
    AbstractVideoWidget::receivePlayFinsh(thread);
    stopAudioThread();
    setDigitalZoom(false);
    playing = false;
    recordThread = nullptr;
    finishing_ = false;
}

// Has to be called from the subclass's destructor, not this class's: releaseVideoThread() is pure
// virtual here and its override is gone by then. Unlike finishPlayback() it skips clear(), the
// base class's finish handling and the audio stop.
void StandardVideoWidget::unwireAndReleaseQuietly() {
    AbstractVideoThread* thread = currentThread();
    if (!thread) return;
    finishing_ = true;
    disconnectStreamSignalSlots();
    disconnectBaseSignalSlots();
    unwireAll(thread);
    deliverQueuedCalls();
    releaseVideoThread(true);
    playing = false;
    recordThread = nullptr;
    finishing_ = false;
}

// Disconnecting stops new calls but leaves those already posted in the event queue, and a blocking
// emitter sleeps until its call has been handled. Only this widget's slot calls are sent; its
// other posted events stay queued.
void StandardVideoWidget::deliverQueuedCalls() { QCoreApplication::sendPostedEvents(this, QEvent::MetaCall); }

void StandardVideoWidget::unwireAll(AbstractVideoThread* thread) {
    streamConnected = false;
    frameHandOff.detach();
    // The null signal and slot match every connection from the thread to this widget, including
    // those disconnectBaseSignalSlots() leaves in place.
    disconnect(thread, nullptr, this, nullptr);
}

void StandardVideoWidget::closeEvent(QCloseEvent* event) {
    // Ends the playback before the base class handles the close; does nothing when idle.
    stop();
    AbstractVideoWidget::closeEvent(event);
}

// ---- Wiring ----

void StandardVideoWidget::connectBaseSignalSlots() {
    AbstractVideoThread* thread = currentThread();
    if (!thread) return;
    connect(thread, &QThread::started, this, &W::started, unique);
    connect(thread, &QThread::finished, this, &W::finished, unique);
    // Blocking, so the thread goes no further until the widget has dealt with its start, its end
    // or the loss of its decoder. The plain ones below do not hold it up.
    connect(thread, &T::receivePlayStart, this, &W::receivePlayStart, blocking);
    connect(thread, &T::receivePlayFinsh, this, &W::receivePlayFinsh, blocking);
    connect(thread, &T::sig_decoderDestroyed, this, &W::onDecoderDestroyed, blocking);
    connect(thread, &T::sig_connExceedMax, this, &W::sig_connExceedMax, unique);
    connect(thread, &T::sig_otherError, this, &W::sig_otherError, unique);
    connect(thread, &T::receivePosition, this, &S::receivePosition, unique);
    connect(thread, &T::receiveAudioFormat, this, &W::openAudioOutput, unique);
    connect(thread, &T::receiveAudio, this, &W::playAudio, unique);
}

void StandardVideoWidget::disconnectBaseSignalSlots() {
    AbstractVideoThread* thread = currentThread();
    if (!thread) return;
    disconnect(thread, &QThread::started, this, &W::started);
    disconnect(thread, &T::receivePlayStart, this, &W::receivePlayStart);
    disconnect(thread, &T::receivePlayFinsh, this, &W::receivePlayFinsh);
    disconnect(thread, &T::sig_decoderDestroyed, this, &W::onDecoderDestroyed);
    disconnect(thread, &T::receiveAudioFormat, this, &W::openAudioOutput);
    disconnect(thread, &T::receiveAudio, this, &W::playAudio);
}

void StandardVideoWidget::connectStreamSignalSlots() {
    AbstractVideoThread* thread = currentThread();
    if (!thread) return;
    connect(thread, &T::snapImage, this, &W::snapImage, unique);
    // Frames go through the hand-off instead of a direct connection here, so it needs its own
    // detach() at teardown.
    frameHandOff.attach(thread, this);
    connect(thread, &T::receiveSizeChanged, this, &W::receiveSizeChanged);
    connect(thread, &T::sig_updateCodecRender, this, &W::onUpdateCodecRender, blocking);
    connect(thread, &T::receiveRenderStart, this, &W::receiveRenderStart, blocking);
    streamConnected = true;
}

void StandardVideoWidget::disconnectStreamSignalSlots() {
    streamConnected = false;
    // Lets go of the last picture, so that no frame of the ended stream stays in the widget.
    image = QImage();
    frameHandOff.detach();
    AbstractVideoThread* thread = currentThread();
    if (!thread) return;
    disconnect(thread, &T::snapImage, this, &W::snapImage);
    disconnect(thread, &T::receiveSizeChanged, this, &W::receiveSizeChanged);
    disconnect(thread, &T::sig_updateCodecRender, this, &W::onUpdateCodecRender);
    disconnect(thread, &T::receiveRenderStart, this, &W::receiveRenderStart);
}
