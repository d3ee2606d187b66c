// Mouse, wheel and drop input: digital zoom and panning, the banner on
// hover, and dropped files or device-tree items.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTreeWidget>
#include <QUrl>
#include <QWheelEvent>

#include "bannerwidget.h"
#include "core_videobase/abstractvideowidget.h"

namespace {
const char kItemModelData[] = "application/x-qabstractitemmodeldatalist";
const char kUriList[] = "text/uri-list";
}  // namespace

void AbstractVideoWidget::setDigitalZoom(bool on) {
    digitalZoom = on;
    if (!on && nv12D3D9Widget) nv12D3D9Widget->setDigitalZoom(false);
    tellDrawnSize();
}

bool AbstractVideoWidget::isDigitalZoom() const { return digitalZoom; }

void AbstractVideoWidget::wheelEvent(QWheelEvent* event) {
    if (!digitalZoom) {
        QWidget::wheelEvent(event);
        return;
    }
    const double s = (event->angleDelta().y() / 8) / 360.0 * 0.1;
    if (s > 0 && (imageRect.width() >= 4 * zoomRect.width() || imageRect.height() >= 4 * zoomRect.height())) {
        event->accept();
        return;
    }
    if (zoomRect.isEmpty()) {
        QWidget::wheelEvent(event);
        return;
    }
    const double x = zoomRect.x(), y = zoomRect.y(), w = zoomRect.width(), h = zoomRect.height();
    // A step so large that nothing would be left keeps the current part.
    const double side = 1 - 2 * s;
    const QRectF next = side > 0 ? QRectF(x + w * s, y + h * s, w * side, h * side).intersected(imageRect) : QRectF();
    if (!next.isEmpty()) {
        zoomRect = next;
        if (nv12D3D9Widget) {
            nv12D3D9Widget->setDigitalZoomRect(zoomRect);
            nv12D3D9Widget->setDigitalZoom(true);
        }
        update();
    }
    event->accept();
}

void AbstractVideoWidget::mousePressEvent(QMouseEvent* event) {
    if (digitalZoom && event->button() == Qt::LeftButton) {
        zoomDrag = true;
        lastPoint = event->pos();
    }
    QWidget::mousePressEvent(event);
}

void AbstractVideoWidget::mouseReleaseEvent(QMouseEvent* event) {
    zoomDrag = false;
    QWidget::mouseReleaseEvent(event);
}

void AbstractVideoWidget::mouseMoveEvent(QMouseEvent* event) {
    if (zoomDrag && width() > 0 && height() > 0) {
        const QPoint d = event->pos() - lastPoint;
        const double w = zoomRect.width(), h = zoomRect.height();
        const double left = qMax(0.0, zoomRect.x() - w * d.x() / width());
        const double top = qMax(0.0, zoomRect.y() - h * d.y() / height());
        if (imageRect.right() > left + w && imageRect.bottom() > top + h) {
            zoomRect.moveTo(left, top);
            if (nv12D3D9Widget) {
                nv12D3D9Widget->setDigitalZoomRect(zoomRect);
                nv12D3D9Widget->setDigitalZoom(true);
            }
            update();
        }
    }
    lastPoint = event->pos();
    QWidget::mouseMoveEvent(event);
}

void AbstractVideoWidget::enterEvent(QEvent* event) {
    if (digitalZoom && !zoomCursor.isNull())
        setCursor(QCursor(zoomCursor, zoomCursor.width() / 2, zoomCursor.height() / 2));
    if (isRunning && widgetPara.bannerVisible && !onlyAudio && videoWidth > 0) {
        bannerWidget->showInfo(widgetPara.bannerPara.text);
        bannerWidget->show();
    }
    QWidget::enterEvent(event);
}

void AbstractVideoWidget::leaveEvent(QEvent* event) {
    bannerWidget->hide();
    unsetCursor();
    QWidget::leaveEvent(event);
}

void AbstractVideoWidget::dragEnterEvent(QDragEnterEvent* event) { acceptDrag(event); }

void AbstractVideoWidget::acceptDrag(QDragEnterEvent* event) {
    const QMimeData* data = event->mimeData();
    if (data->hasFormat(QLatin1String(kItemModelData))) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else if (data->hasFormat(QLatin1String(kUriList))) {
        event->setDropAction(Qt::LinkAction);
        event->accept();
    } else {
        event->ignore();
    }
}

QString AbstractVideoWidget::dropText(const QMimeData* data, QObject* source) {
    if (data == nullptr) return QString();
    if (data->hasUrls()) {
        // Only the first URL counts, however long the list.
        const QList<QUrl> urls = data->urls();
        return urls.isEmpty() ? QString() : urls.first().toLocalFile();
    }
    if (!data->hasFormat(QLatin1String(kItemModelData))) return QString();
    auto* tree = qobject_cast<QTreeWidget*>(source);
    if (tree == nullptr) return QString();
    const QTreeWidgetItem* item = tree->currentItem();
    if (item == nullptr || item->parent() == nullptr) return QString();
    return item->data(0, Qt::UserRole).toString();
}

void AbstractVideoWidget::dropEvent(QDropEvent* event) {
    const QString text = dropText(event->mimeData(), event->source());
    if (!text.isEmpty()) emit sig_fileDrag(text);
}
