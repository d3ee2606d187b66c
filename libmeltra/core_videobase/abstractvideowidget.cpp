// Construction, settings, the OSD and graph lists, recording and audio
// forwarding, and the play lifecycle.
#include "core_videobase/abstractvideowidget.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QMutexLocker>
#include <QResizeEvent>
#include <QTimer>

#include "bannerwidget.h"
#include "core_videobase/abstractvideothread.h"

// Keeps a video widget's children, settings and lists in step with its source. receivePlayStart
// shows the native holder or the painted overlay, starts the one-second repaint and calls
// newD3D9Widgets; receivePlayFinsh stops that timer and calls freeD3D9Widgets. Recording requests
// go to the manual slot of recordThread and sound requests to audioThread; either pointer may be
// null, and the request is then dropped. widgetPara holds the chosen settings, while
// workingVideoMode is the mode in effect and falls back to the chosen one when the settings' mode
// is set anew.
QString AbstractVideoWidget::recordPath = QStringLiteral("./video");
QString AbstractVideoWidget::snapPath = QStringLiteral("snap");

namespace {
const char kZoomCursor[] = ":/primary/digital-zoom.svg";
}

AbstractVideoWidget::AbstractVideoWidget(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setStyleSheet(QStringLiteral("background-color:black;"));
    // Files from the file manager and items of the device tree are dropped here.
    setAcceptDrops(true);
    // Without the resource zoomCursor stays a null pixmap.
    if (QFile::exists(QLatin1String(kZoomCursor)))
        zoomCursor = QPixmap(QLatin1String(kZoomCursor)).scaled(20, 20, Qt::IgnoreAspectRatio, Qt::FastTransformation);

    // Creation order sets the initial stacking: Qt puts a newer sibling on top, so the overlay
    // starts above the render holder and the banner above both.
    hwndWidget = new QWidget(this);
    hwndWidget->setObjectName(QStringLiteral("hwndWidget"));
    osdWidget = new QWidget(this);
    osdWidget->setObjectName(QStringLiteral("osdWidget"));
    // Sends the overlay's events through this widget's eventFilter first.
    osdWidget->installEventFilter(this);

    bannerWidget = new BannerWidget(this);
    bannerWidget->setObjectName(QStringLiteral("bannerWidget"));
    // A banner click is relayed as this widget's own signal, which is connected below to
    // btnClicked. Outside listeners and an overriding subclass thus both receive it, and an
    // emission of sig_btnClicked from elsewhere reaches btnClicked too.
    connect(bannerWidget, qOverload<QString>(&BannerWidget::btnClicked), this, &AbstractVideoWidget::sig_btnClicked);
    bannerWidget->hide();

    osdTimer = new QTimer(this);
    osdTimer->setInterval(1000);
    // Repaints the overlay once a second, so changed items appear even when no frame arrives. The
    // timer runs only from receivePlayStart until the play finishes or the widget is closed.
    connect(osdTimer, &QTimer::timeout, osdWidget, qOverload<>(&QWidget::update));
    connect(this, &AbstractVideoWidget::sig_btnClicked, this, &AbstractVideoWidget::btnClicked);
}

AbstractVideoWidget::~AbstractVideoWidget() {
    // The last reference deletes the audio thread; its worker must have
    // ended by then, or Qt aborts on a running QThread.
    if (audioThread) audioThread->stop();
    audioThread.reset();
}

// ---- Virtual operations ----

void AbstractVideoWidget::startAudioThread() {
    // Drops the reference to an earlier sound object and takes a new one from the parts factory.
    audioThread.reset(defaultVideoWidgetParts().newSound());
    connect(audioThread.data(), &WidgetSound::sig_startTalkDeviceBusy, this,
            &AbstractVideoWidget::sig_startTalkDeviceBusy, Qt::UniqueConnection);
    connect(audioThread.data(), &WidgetSound::sig_startTalkError, this, &AbstractVideoWidget::sig_startTalkError,
            Qt::UniqueConnection);
    // Started after the connections, so that an error raised early by the new thread still reaches
    // this widget's signals.
    audioThread->start();
}

void AbstractVideoWidget::stopAudioThread() {
    // The pointer is kept after the stop, so later null checks still pass and calls go to the
    // stopped object until it is replaced.
    if (audioThread) audioThread->stop();
}

// The base has no stream to take a picture from and reports failure; a derived class overrides
// this.
bool AbstractVideoWidget::snap(const QString&, bool) { return false; }

void AbstractVideoWidget::setSaveInterval(int sec) {
    if (recordThread) recordThread->setSaveInterval(AbstractVideoThread::MANUAL_RECORD, sec);
}

void AbstractVideoWidget::recordStart(const QString& path) {
    if (!recordThread) return;
    // The path goes in before the switch: once recording is on, the run loop may open a file at
    // the next key frame.
    recordThread->setSavePath(AbstractVideoThread::MANUAL_RECORD, path);
    recordThread->recordStart(AbstractVideoThread::MANUAL_RECORD);
}

void AbstractVideoWidget::recordStop() {
    // Only lowers the switch. The run loop closes the file afterwards, so it may still be open
    // when this returns.
    if (recordThread) recordThread->recordStop(AbstractVideoThread::MANUAL_RECORD);
}

bool AbstractVideoWidget::isRecording() {
    return recordThread && recordThread->isRecording(AbstractVideoThread::MANUAL_RECORD);
}

void AbstractVideoWidget::talkStart() {}

void AbstractVideoWidget::talkStop() {}

// Queued and found by name: the slot runs in the thread the sound object lives in. The string must
// match an invokable method there, since a mismatch is reported only at run time.
void AbstractVideoWidget::setVolume(int volume) {
    if (audioThread)
        QMetaObject::invokeMethod(audioThread.data(), "receiveVolume", Qt::QueuedConnection, Q_ARG(int, volume));
}

void AbstractVideoWidget::setMuted(bool muted) {
    if (!audioThread) return;
    widgetPara.muted = muted;
    QMetaObject::invokeMethod(audioThread.data(), "receiveMuted", Qt::QueuedConnection, Q_ARG(bool, muted));
}

void AbstractVideoWidget::setCalcLevel(bool calcLevel) {
    if (audioThread) audioThread->setCalcLevel(calcLevel);
}

// Queued calls to one object run in the order they were posted, so a format sent ahead of its
// sound is applied first.
void AbstractVideoWidget::openAudioOutput(int sampleRate, int channelCount, int sampleSize) {
    if (audioThread)
        QMetaObject::invokeMethod(audioThread.data(), "openAudioOutput", Qt::QueuedConnection,
                                  Q_ARG(int, sampleRate), Q_ARG(int, channelCount), Q_ARG(int, sampleSize));
}

void AbstractVideoWidget::playAudio(const QByteArray& data) {
    if (audioThread)
        QMetaObject::invokeMethod(audioThread.data(), "play", Qt::QueuedConnection, Q_ARG(QByteArray, data));
}

void AbstractVideoWidget::started() { isRunning = true; }

void AbstractVideoWidget::finished() { isRunning = false; }

void AbstractVideoWidget::btnClicked(QString) {}

// ---- Lifecycle ----

void AbstractVideoWidget::receivePlayStart(int) {
    // Uses the settings' mode, not the working one. With VIDEO_D3D11 in the settings the holder is
    // shown here; if workingVideoMode is VIDEO_PAINTER by then, receiveRenderStart later swaps to
    // the overlay.
    const VideoMode mode = widgetPara.videoMode;
    if (mode == VIDEO_PAINTER || mode == VIDEO_OPENGL || mode > VIDEO_D3D11) {
        hwndWidget->hide();
        osdWidget->show();
    } else {
        // Keeps Qt from painting the holder and its children while pictures are drawn there;
        // receivePlayFinsh switches updates on again.
        hwndWidget->setUpdatesEnabled(false);
        hwndWidget->show();
        osdWidget->hide();
    }
    layoutChildren();
    update();
    setPalettex(true);
    // Sends the stored mute state again, so that the sound object in use at this start takes it
    // over.
    setMuted(widgetPara.muted);
    osdTimer->start();
    newD3D9Widgets();
}

void AbstractVideoWidget::receiveRenderStart() {
    initWidgetHandle();
    hwndWidget->setVisible(workingVideoMode != VIDEO_PAINTER);
    osdWidget->setVisible(workingVideoMode == VIDEO_PAINTER);
    // Drops the last painted picture, so it does not show under the new renderer.
    image = QImage();
    update();
    // Hands the current zoom rectangle to the surface child again, so a zoom chosen earlier
    // survives the renderer's restart.
    if (digitalZoom && nv12D3D9Widget) nv12D3D9Widget->setDigitalZoomRect(zoomRect);
}

void AbstractVideoWidget::receivePlayFinsh(QObject*) {
    const VideoMode mode = widgetPara.videoMode;
    if (mode == VIDEO_NONE || mode == VIDEO_D3D9 || mode == VIDEO_D3D11) hwndWidget->setUpdatesEnabled(true);
    setPalettex(false);
    osdTimer->stop();
    freeD3D9Widgets();
    emit sig_receivePlayFinsh();
}

// Lets go of the shown picture once its decoder is gone. Unlike clear(), it keeps zoomRect and the
// lists, so zoom and on-screen items carry over to the next decoder.
void AbstractVideoWidget::onDecoderDestroyed() {
    image = QImage();
    imageRect = QRectF();
    if (nv12D3D9Widget) nv12D3D9Widget->clear();
    update();
}

void AbstractVideoWidget::closeEvent(QCloseEvent* event) {
    osdTimer->stop();
    QWidget::closeEvent(event);
}

// ---- Settings ----

void AbstractVideoWidget::setWidgetPara(const WidgetPara& para) {
    BannerPara banner = para.bannerPara;
    // The separate bannerPosition wins over the position inside bannerPara.
    banner.position = para.bannerPosition;
    bannerWidget->setBannerPara(banner);
    bannerWidget->initButton();
    if (!para.bannerVisible) bannerWidget->hide();

    // Compared before widgetPara is overwritten below, or old and new would be equal.
    // receiveSizeChanged must in turn run after the overwrite to find the new values.
    const bool relayout = para.scaleMode != widgetPara.scaleMode || para.borderWidth != widgetPara.borderWidth;
    workingVideoMode = para.videoMode;
    widgetPara = para;
    update();
    if (relayout) receiveSizeChanged();
}

WidgetPara AbstractVideoWidget::getWidgetPara() const { return widgetPara; }

void AbstractVideoWidget::setVideoPara(const VideoPara& para) {
    videoPara = para;
    hardware = para.hardware;
}

VideoPara AbstractVideoWidget::getVideoPara() const { return videoPara; }

void AbstractVideoWidget::setScaleMode(const ScaleMode& mode) {
    if (mode == widgetPara.scaleMode) return;
    widgetPara.scaleMode = mode;
    receiveSizeChanged();
}

ScaleMode AbstractVideoWidget::getScaleMode() const { return widgetPara.scaleMode; }

void AbstractVideoWidget::setVideoMode(const VideoMode& mode) {
    if (mode == widgetPara.videoMode) return;
    widgetPara.videoMode = mode;
    // Also discards a working mode that was chosen for a codec.
    workingVideoMode = mode;
}

void AbstractVideoWidget::setVideoFlag(const QString& flag) { widgetPara.videoFlag = flag; }

bool AbstractVideoWidget::getIsRunning() const { return isRunning; }

bool AbstractVideoWidget::getIsMinimized() const { return window()->isMinimized(); }

void AbstractVideoWidget::setPalettex(bool enabled) {
    // With SCALE_FILL or a transparent palette colour the background is left alone, whether
    // enabling or disabling.
    if (widgetPara.scaleMode == SCALE_FILL || widgetPara.paletteColor == QColor(Qt::transparent)) return;
    setAutoFillBackground(enabled);
    if (!enabled) return;
    QPalette p = palette();
    p.setBrush(QPalette::All, QPalette::Window, QBrush(widgetPara.paletteColor));
    setPalette(p);
}

// ---- Properties ----

namespace {
template <typename T>
bool store(T& field, const T& value) {
    if (field == value) return false;
    field = value;
    return true;
}
}  // namespace

int AbstractVideoWidget::getBgTextSize() const { return widgetPara.bgTextSize; }
void AbstractVideoWidget::setBgTextSize(int size) {
    if (store(widgetPara.bgTextSize, size)) update();
}
QString AbstractVideoWidget::getBgText() const { return widgetPara.bgText; }
void AbstractVideoWidget::setBgText(const QString& text) {
    if (store(widgetPara.bgText, text)) update();
}
QColor AbstractVideoWidget::getBgColor() const { return widgetPara.bgColor; }
void AbstractVideoWidget::setBgColor(const QColor& color) {
    if (store(widgetPara.bgColor, color)) update();
}
QColor AbstractVideoWidget::getTextColor() const { return widgetPara.textColor; }
void AbstractVideoWidget::setTextColor(const QColor& color) {
    if (store(widgetPara.textColor, color)) update();
}
int AbstractVideoWidget::getBorderWidth() const { return widgetPara.borderWidth; }
void AbstractVideoWidget::setBorderWidth(int width) {
    if (store(widgetPara.borderWidth, width)) update();
}
QColor AbstractVideoWidget::getBorderColor() const { return widgetPara.borderColor; }
void AbstractVideoWidget::setBorderColor(const QColor& color) {
    if (store(widgetPara.borderColor, color)) update();
}
QColor AbstractVideoWidget::getFocusColor() const { return widgetPara.focusColor; }
void AbstractVideoWidget::setFocusColor(const QColor& color) {
    if (store(widgetPara.focusColor, color)) update();
}

// Edits a copy of the banner's own settings and writes it back only if `change` returns true; the
// style is rebuilt after the new values are in. The banner's copy is what the getters below read.
// widgetPara.bannerPara is not touched, so the next setWidgetPara replaces changes made here.
void AbstractVideoWidget::applyBannerField(const std::function<bool(BannerPara&)>& change) {
    BannerPara p = bannerWidget->getBannerPara();
    if (!change(p)) return;
    bannerWidget->setBannerPara(p);
    bannerWidget->initStyle();
}

int AbstractVideoWidget::getBannerBgAlpha() const { return bannerWidget->getBannerPara().bgAlpha; }
void AbstractVideoWidget::setBannerBgAlpha(int alpha) {
    applyBannerField([&](BannerPara& p) { return store(p.bgAlpha, alpha); });
}
QColor AbstractVideoWidget::getBannerBgColor() const { return bannerWidget->getBannerPara().bgColor; }
void AbstractVideoWidget::setBannerBgColor(const QColor& color) {
    applyBannerField([&](BannerPara& p) { return store(p.bgColor, color); });
}
QColor AbstractVideoWidget::getBannerTextColor() const { return bannerWidget->getBannerPara().textColor; }
void AbstractVideoWidget::setBannerTextColor(const QColor& color) {
    applyBannerField([&](BannerPara& p) { return store(p.textColor, color); });
}
QColor AbstractVideoWidget::getBannerPressColor() const { return bannerWidget->getBannerPara().pressColor; }
void AbstractVideoWidget::setBannerPressColor(const QColor& color) {
    applyBannerField([&](BannerPara& p) { return store(p.pressColor, color); });
}

// ---- Lists ----

namespace {

// Overwrites the first item named like `item` in place; false without one.
template <typename Item>
bool replaceNamed(QList<Item>& list, const Item& item) {
    for (Item& existing : list) {
        if (existing.name != item.name) continue;
        existing = item;
        return true;
    }
    return false;
}

template <typename Item>
void removeFirstNamed(QList<Item>& list, const QString& name) {
    // Removes one item at most. Appending does not check names, so duplicates can exist: from a,
    // b, a, removing "a" leaves b, a. Returning at once also avoids going on with indexes shifted
    // by the removal.
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).name != name) continue;
        list.removeAt(i);
        return;
    }
}

}  // namespace

// In-place changes take no lock and do not repaint: the OSD timer or the
// next frame shows them.
void AbstractVideoWidget::setOsd(const OsdInfo& osd) {
    // appendOsd takes listMutex itself and the mutex is not recursive, so holding it around this
    // call would deadlock.
    if (!replaceNamed(osds, osd)) appendOsd(osd);
}

void AbstractVideoWidget::appendOsd(const OsdInfo& osd) {
    {
        QMutexLocker locker(&listMutex);
        osds.append(osd);
    }
    // Requested after the lock is released; update() only schedules the paint. The other list
    // methods follow the same pattern.
    update();
}

void AbstractVideoWidget::removeOsd(const QString& name) {
    {
        QMutexLocker locker(&listMutex);
        removeFirstNamed(osds, name);
    }
    update();
}

void AbstractVideoWidget::clearOsd() {
    {
        QMutexLocker locker(&listMutex);
        osds.clear();
    }
    update();
}

void AbstractVideoWidget::setGraph(const GraphInfo& graph) {
    if (!replaceNamed(graphs, graph)) appendGraph(graph);
}

void AbstractVideoWidget::appendGraph(const GraphInfo& graph) {
    {
        QMutexLocker locker(&listMutex);
        graphs.append(graph);
    }
    update();
}

void AbstractVideoWidget::removeGraph(const QString& name) {
    {
        QMutexLocker locker(&listMutex);
        removeFirstNamed(graphs, name);
    }
    // An unknown name leaves the list as it was and costs only a repaint.
    update();
}

void AbstractVideoWidget::clearGraph() {
    {
        QMutexLocker locker(&listMutex);
        graphs.clear();
    }
    update();
}

// Empties the display but does not stop the source: frames that arrive later are shown again. Zoom
// is switched off first, and both lists are emptied under one lock so that no other holder of the
// lock sees just one of them cleared.
void AbstractVideoWidget::clear() {
    setDigitalZoom(false);
    videoWidth = 0;
    videoHeight = 0;
    {
        QMutexLocker locker(&listMutex);
        osds.clear();
        graphs.clear();
    }
    zoomRect = QRectF();
    image = QImage();
    update();
    if (nv12D3D9Widget) nv12D3D9Widget->clear();
}
