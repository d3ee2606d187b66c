// Render children, the choice between them per codec, frame routing and the
// layout of holder, overlay and banner.
#include <QCoreApplication>
#include <QResizeEvent>

#include "bannerwidget.h"
#include "core_videobase/abstractvideothread.h"
#include "core_videobase/abstractvideowidget.h"
#include "meltralog.h"
#include "nv12widget.h"
#include "yuvwidget.h"

namespace {
const char kTag[] = "(absvwgt)";
// Capability bit of the probe table for DXVA2 decoding.
const int kDxva2Capability = 1;

QWidget* childWidget(SurfaceChild* child) { return child ? child->widget() : nullptr; }

template <typename Child>
void freeChild(Child*& child) {
    if (!child) return;
    child->clear();
    child->hide();
    child->close();
    delete child;
    child = nullptr;
}

void freeChild(SurfaceChild*& child) {
    if (!child) return;
    child->clear();
    child->widget()->hide();
    child->widget()->close();
    delete child;
    child = nullptr;
}
}  // namespace

// ---- Render-child choice ----

void AbstractVideoWidget::onUpdateCodecRender(const QString& codecFmt, int w, int h) {
    if (videoPara.hardware != QLatin1String("none")) {
        const QString head = QStringLiteral("%1 %2*%3 --> ").arg(codecFmt).arg(w).arg(h);
        if (defaultVideoWidgetParts().hwDecodeSupported(codecFmt, w, h, kDxva2Capability)) {
            workingVideoMode = VIDEO_D3D9;
            hardware = QStringLiteral("dxva2");
        } else {
            workingVideoMode = VIDEO_PAINTER;
            hardware = QStringLiteral("none");
        }
        MELTRA_INFO(kTag) << head + QStringLiteral("hw ") + hardware;
        if (auto* thread = qobject_cast<AbstractVideoThread*>(videoThread)) {
            thread->setVideoMode(workingVideoMode);
            thread->setHardware(hardware);
        }
    }
    imageRect = QRectF(0, 0, w, h);
    zoomRect = imageRect;
}

void AbstractVideoWidget::newD3D9Widgets() {
    if (hardware == QLatin1String("none")) return;
    if (!nv12D3D9Widget) nv12D3D9Widget = defaultVideoWidgetParts().newD3D9Child(hwndWidget);
    nv12D3D9Widget->widget()->show();
    nv12D3D9Widget->clear();
    layoutChildren();
}

void AbstractVideoWidget::freeD3D9Widgets() { freeChild(nv12D3D9Widget); }

void AbstractVideoWidget::newOpenglWidgets() {
    if (hardware == QLatin1String("none")) {
        if (!yuvWidget) yuvWidget = new YuvWidget(hwndWidget);
        yuvWidget->show();
        yuvWidget->clear();
    } else {
        if (!nv12Widget) nv12Widget = new Nv12Widget(hwndWidget);
        nv12Widget->show();
        nv12Widget->clear();
    }
    layoutChildren();
}

void AbstractVideoWidget::freeOpenglWidgets() {
    freeChild(yuvWidget);
    freeChild(nv12Widget);
}

void AbstractVideoWidget::newD3D11Widgets() {
    if (hardware == QLatin1String("none")) return;
    if (!nv12D3D11Widget) nv12D3D11Widget = defaultVideoWidgetParts().newD3D11Child(hwndWidget);
    nv12D3D11Widget->widget()->show();
    nv12D3D11Widget->clear();
}

void AbstractVideoWidget::freeD3D11Widgets() { freeChild(nv12D3D11Widget); }

void AbstractVideoWidget::initWidgetHandle() {
    if (workingVideoMode == VIDEO_PAINTER || workingVideoMode > VIDEO_D3D11)
        hwndWidget->stackUnder(osdWidget);
    else
        osdWidget->stackUnder(hwndWidget);
}

// ---- Frames ----

bool AbstractVideoWidget::fromVideoThread() const {
    return (handOffSource ? handOffSource : sender()) == videoThread;
}

bool AbstractVideoWidget::isShowing() const { return isVisible() && !getIsMinimized(); }

bool AbstractVideoWidget::takeFrame(QWidget* child, int width, int height) {
    if (!fromVideoThread()) return false;
    if (!isShowing()) {
        // Every render child has a clear() slot of its own.
        if (child) QMetaObject::invokeMethod(child, "clear", Qt::DirectConnection);
        return false;
    }
    if (!isRunning) {
        clear();
        return false;
    }
    if (!child || !streamConnected) return false;
    imageRect = QRectF(0, 0, width, height);
    if (!digitalZoom) zoomRect = imageRect;
    return true;
}

void AbstractVideoWidget::receiveFrame(int width, int height, quint8* data, int index, bool codecChanged) {
    if (takeFrame(childWidget(nv12D3D11Widget), width, height))
        nv12D3D11Widget->presentFrame(width, height, data, index, codecChanged);
}

void AbstractVideoWidget::receiveFrame(int width, int height, quint8* data, bool codecChanged) {
    if (takeFrame(childWidget(nv12D3D9Widget), width, height))
        nv12D3D9Widget->presentFrame(width, height, data, 0, codecChanged);
}

void AbstractVideoWidget::receiveFrame(int width, int height, quint8* dataY, quint8* dataUV, uint linesizeY,
                                       uint linesizeUV) {
    if (takeFrame(nv12Widget, width, height))
        nv12Widget->updateFrame(width, height, dataY, dataUV, linesizeY, linesizeUV);
}

void AbstractVideoWidget::receiveFrame(int width, int height, quint8* dataY, quint8* dataU, quint8* dataV,
                                       uint linesizeY, uint linesizeU, uint linesizeV) {
    if (takeFrame(yuvWidget, width, height))
        yuvWidget->updateFrame(width, height, dataY, dataU, dataV, linesizeY, linesizeU, linesizeV);
}

void AbstractVideoWidget::receiveImage(const QImage& image, int) {
    if (!fromVideoThread() || !isShowing()) return;
    if (!isRunning) {
        clear();
        return;
    }
    if (!streamConnected) return;
    const QSizeF before = imageRect.size();
    this->image = widgetPara.copyImage ? image.copy() : image;
    imageRect = QRectF(this->image.rect());
    // Pictures come at the drawn size, or at full size while zoomed: the
    // zoomed area follows a change between the two.
    if (digitalZoom && !zoomRect.isEmpty() && !before.isEmpty() && before != imageRect.size()) {
        const qreal sx = imageRect.width() / before.width(), sy = imageRect.height() / before.height();
        zoomRect = QRectF(zoomRect.x() * sx, zoomRect.y() * sy, zoomRect.width() * sx, zoomRect.height() * sy)
                       .intersected(imageRect);
    }
    update();
}

void AbstractVideoWidget::setImage(const QImage& image) {
    if (image.isNull()) return;
    if (image.width() != videoWidth || image.height() != videoHeight) {
        videoWidth = image.width();
        videoHeight = image.height();
        receiveSizeChanged();
    }
    receiveImage(image, 0);
}

// ---- Layout ----

QRect AbstractVideoWidget::fittedRect(const QSize& picture, const QRect& area, int margin, ScaleMode mode) {
    const QSize space = (area.size() - QSize(margin, margin)).expandedTo(QSize(0, 0));
    QSize size = picture;
    if (mode == SCALE_FILL) {
        size = space;
    } else if (mode == SCALE_ASPECT || picture.width() > space.width() || picture.height() > space.height()) {
        size = picture.scaled(space, Qt::KeepAspectRatio);
    }
    const QPoint centre = area.center();
    int x = centre.x() - size.width() / 2;
    int y = centre.y() - size.height() / 2;
    if (x % 2 == 0) x += 1;
    if (y % 2 == 0) y += 1;
    return QRect(x, y, size.width(), size.height());
}

void AbstractVideoWidget::resizeEvent(QResizeEvent*) { layoutChildren(); }

void AbstractVideoWidget::receiveSizeChanged() {
    QCoreApplication::postEvent(this, new QResizeEvent(size(), size()));
}

void AbstractVideoWidget::layoutChildren() {
    if (auto* thread = qobject_cast<AbstractVideoThread*>(videoThread)) {
        videoWidth = thread->getVideoWidth();
        videoHeight = thread->getVideoHeight();
        rotate = thread->getRotate();
        onlyAudio = thread->getOnlyAudio();
        hardware = thread->getHardware();
    }
    QSize picture(videoWidth, videoHeight);
    if (rotate == 90) picture.transpose();

    const int border = widgetPara.borderWidth;
    if (border == 0 && widgetPara.scaleMode == SCALE_FILL)
        videoRect = rect();
    else
        videoRect = fittedRect(picture, rect(), border, widgetPara.scaleMode);
    hwndWidget->setGeometry(videoRect);
    osdWidget->setGeometry(rect());

    const int b = border / 2, s = widgetPara.bannerSize;
    switch (widgetPara.bannerPosition) {
    case 0: bannerWidget->setGeometry(b, b, width() - 2 * b, s); break;
    case 1: bannerWidget->setGeometry(b, height() - b - s, width() - 2 * b, s); break;
    case 2: bannerWidget->setGeometry(b, b, s, height() - 2 * b); break;
    case 3: bannerWidget->setGeometry(width() - b - s, b, s, height() - 2 * b); break;
    default: break;
    }
    if (nv12D3D9Widget) nv12D3D9Widget->widget()->setGeometry(0, 0, hwndWidget->width(), hwndWidget->height());
    tellDrawnSize();
}

void AbstractVideoWidget::tellDrawnSize() {
    // Zoomed, a part of the picture fills the widget: that needs all its pixels.
    const QSize drawn = digitalZoom ? QSize() : videoRect.size() * devicePixelRatioF();
    frameHandOff.setDrawnSize(drawn.isEmpty() ? QSize() : drawn);
}
