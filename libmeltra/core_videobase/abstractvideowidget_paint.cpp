// Painting on the overlay: border, idle background, painted frames with the
// graphs burnt in, and the on-screen items.
#include <QEvent>
#include <QPainter>

#include "core_videobase/abstractvideowidget.h"
#include "core_videobase/meltraclock.h"

namespace {

bool isTransparent(const QColor& c) { return c == QColor(Qt::transparent); }

// Date and time texts of OSD formats 1 to 3.
QString clockText(int format) {
    switch (format) {
    case 1: return MeltraClock::now().toString(QStringLiteral("yyyy-MM-dd"));
    case 2: return MeltraClock::now().toString(QStringLiteral("HH:mm:ss"));
    default: return MeltraClock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));  // 3
    }
}

}  // namespace

bool AbstractVideoWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == osdWidget && event->type() == QEvent::Paint) {
        if (isTransparent(widgetPara.borderColor)) widgetPara.borderColor = palette().shadow().color();
        if (isTransparent(widgetPara.textColor)) widgetPara.textColor = palette().windowText().color();
        QPainter painter(osdWidget);
        painter.setRenderHints(QPainter::Antialiasing);
        drawBorder(&painter);
        if (streamConnected && !image.isNull())
            drawImage(&painter);
        else
            drawBg(&painter);
        drawOsd(&painter);
    }
    return QWidget::eventFilter(watched, event);
}

void AbstractVideoWidget::drawBorder(QPainter* painter) {
    painter->save();
    const int width = widgetPara.borderWidth;
    if (width > 0) {
        QPen pen;
        pen.setWidth(width);
        pen.setColor(hasFocus() ? widgetPara.focusColor : widgetPara.borderColor);
        painter->setPen(pen);
    } else {
        painter->setPen(Qt::NoPen);
    }
    if (!isTransparent(widgetPara.bgColor)) painter->setBrush(widgetPara.bgColor);
    painter->drawRect(rect());
    painter->restore();
}

void AbstractVideoWidget::drawBg(QPainter* painter) {
    if (videoWidth != 0 || workingVideoMode == VIDEO_OPENGL || workingVideoMode == VIDEO_D3D9 ||
        workingVideoMode == VIDEO_D3D11)
        return;
    painter->save();
    if (widgetPara.bgImage.isNull()) {
        QFont font = painter->font();
        font.setPixelSize(qMax(1, widgetPara.bgTextSize));
        painter->setFont(font);
        painter->setPen(widgetPara.textColor);
        painter->drawText(rect(), Qt::AlignCenter, widgetPara.bgText);
    } else {
        const QRect target = fittedRect(widgetPara.bgImage.size(), rect(), 2, SCALE_AUTO);
        painter->drawImage(target, widgetPara.bgImage);
    }
    painter->restore();
}

void AbstractVideoWidget::burnGraphs() {
    for (const GraphInfo& graph : qAsConst(graphs)) {
        QPainter p(&image);
        // Graphs are placed in the source's pixels; the picture may come smaller.
        if (videoWidth > 0 && videoHeight > 0 && image.size() != QSize(videoWidth, videoHeight))
            p.scale(qreal(image.width()) / videoWidth, qreal(image.height()) / videoHeight);
        p.setPen(QPen(QBrush(graph.borderColor), graph.borderWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        if (!graph.rect.isEmpty()) p.drawRect(graph.rect);
        if (!graph.path.isEmpty()) p.drawPath(graph.path);
        if (graph.points.size() >= 2) p.drawPolygon(QPolygon(graph.points.toVector()));
    }
}

void AbstractVideoWidget::drawImage(QPainter* painter) {
    // A picture of size 0 has nothing to draw and a painter cannot open on it.
    if (image.width() <= 0 || image.height() <= 0) return;
    if (!graphs.isEmpty()) burnGraphs();
    painter->save();
    if (digitalZoom) {
        if (zoomRect.isNull() || zoomRect.isEmpty()) zoomRect = imageRect;
        painter->drawImage(QRectF(videoRect), image, zoomRect);
    } else {
        zoomRect = imageRect;
        painter->drawImage(videoRect, image);
    }
    painter->restore();
}

void AbstractVideoWidget::drawOsd(QPainter* painter) {
    if (onlyAudio || widgetPara.videoMode == VIDEO_NONE) return;
    const int m = widgetPara.borderWidth + 5;
    const QRect r = rect();
    const int ix = r.x() + m, iy = r.y() + m, iw = r.width() - 2 * m, ih = r.height() - 2 * m;
    const QRect inner(ix, iy, iw, ih);

    QPoint anchor(ix, iy);
    int alignment = Qt::AlignLeft | Qt::AlignTop;
    for (const OsdInfo& osd : qAsConst(osds)) {
        if (!osd.visible) continue;
        const int w = osd.image.width(), h = osd.image.height();
        switch (osd.position) {
        case 0: anchor = QPoint(ix, iy); alignment = Qt::AlignLeft | Qt::AlignTop; break;
        case 1: anchor = QPoint(ix, ih - h); alignment = Qt::AlignLeft | Qt::AlignBottom; break;
        case 2: anchor = QPoint(iw - w, iy); alignment = Qt::AlignRight | Qt::AlignTop; break;
        case 3: anchor = QPoint(iw - w, ih - h); alignment = Qt::AlignRight | Qt::AlignBottom; break;
        case 4: anchor = QPoint(iw / 2 - w / 2, ih / 2 - h / 2); alignment = Qt::AlignCenter; break;
        case 255: anchor = osd.point; break;
        default: break;  // the anchor and alignment of the item before
        }
        painter->save();
        if (osd.format == 4) {
            painter->drawImage(anchor, osd.image);
        } else {
            QFont font = painter->font();
            font.setPixelSize(qMax(1, osd.fontSize));
            painter->setFont(font);
            painter->setPen(osd.color);
            const QString text = osd.format >= 1 && osd.format <= 3 ? clockText(osd.format) : osd.text;
            if (osd.position == 255)
                painter->drawText(anchor, text);
            else
                painter->drawText(inner, alignment, text);
        }
        painter->restore();
    }
}
