// The cell's status text, its geometry (resize and the inset swap) and drops.

#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include "app/appdata.h"
#include "core_live/livevideowidget.h"
#include "frmvideowidget.h"
#include "movewidgethelper.h"

namespace {

QString textOf(const OsdInfo &item)
{
    switch (item.format) {
    case 1:
        return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd"));
    case 2:
        return QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss"));
    case 3:
        return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    default:
        return item.text;
    }
}

// Alignment of a text position inside the area; false for the item's own
// point (255) and for positions that name no place.
bool alignmentOf(int position, Qt::Alignment &alignment)
{
    switch (position) {
    case 0:
        alignment = Qt::AlignLeft | Qt::AlignTop;
        return true;
    case 1:
        alignment = Qt::AlignLeft | Qt::AlignBottom;
        return true;
    case 2:
        alignment = Qt::AlignRight | Qt::AlignTop;
        return true;
    case 3:
        alignment = Qt::AlignRight | Qt::AlignBottom;
        return true;
    case 4:
        alignment = Qt::AlignCenter;
        return true;
    default:
        return false;
    }
}

// Top-left corner of an image; false for positions that name no place.
bool imagePointOf(const OsdInfo &item, const QRect &area, QPoint &point)
{
    const int w = item.image.width();
    const int h = item.image.height();
    switch (item.position) {
    case 0:
        point = QPoint(area.x(), area.y());
        return true;
    case 1:
        point = QPoint(area.x(), area.height() - h);
        return true;
    case 2:
        point = QPoint(area.width() - w, area.y());
        return true;
    case 3:
        point = QPoint(area.width() - w, area.height() - h);
        return true;
    case 4:
        point = QPoint(area.width() / 2 - w / 2, area.height() / 2 - h / 2);
        return true;
    case 255:
        point = item.point;
        return true;
    default:
        return false;
    }
}

}  // namespace

void FrmVideoWidget::setOsdText(const QString &text)
{
    if (!device) {
        return;
    }
    OsdInfo item;
    item.name = QStringLiteral("osd");
    item.visible = true;
    item.fontSize = AppData::FontPixelSize;
    item.position = 4;
    item.format = 0;
    item.text = text;
    item.color = QColor(QStringLiteral("#FF0000"));
    setOsd(item);
    update();
}

void FrmVideoWidget::setOsd(const OsdInfo &item)
{
    {
        QMutexLocker locker(&osdLock);
        for (OsdInfo &existing : osdItems) {
            if (existing.name == item.name) {
                existing = item;
                locker.unlock();
                update();
                return;
            }
        }
    }
    appendOsd(item);
}

void FrmVideoWidget::appendOsd(const OsdInfo &item)
{
    {
        QMutexLocker locker(&osdLock);
        osdItems.append(item);
    }
    update();
}

void FrmVideoWidget::removeOsd(const QString &name)
{
    {
        QMutexLocker locker(&osdLock);
        for (int i = 0; i < osdItems.size(); ++i) {
            if (osdItems.at(i).name == name) {
                osdItems.removeAt(i);
                break;
            }
        }
    }
    update();
}

void FrmVideoWidget::clearOsd()
{
    {
        QMutexLocker locker(&osdLock);
        osdItems.clear();
    }
    update();
}

void FrmVideoWidget::hideOsdText()
{
    OsdInfo item;
    item.visible = false;
    setOsd(item);
}

void FrmVideoWidget::paintEvent(QPaintEvent *event)
{
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (channelViews.isEmpty()) {
            drawOsdItems(&painter);
        }
    }
    QWidget::paintEvent(event);
}

void FrmVideoWidget::drawOsdItems(QPainter *painter)
{
    const int inset = displayPara.borderWidth + 5;
    const QRect area = rect().adjusted(inset, inset, -inset, -inset);
    QList<OsdInfo> items;
    {
        QMutexLocker locker(&osdLock);
        items = osdItems;
    }
    for (const OsdInfo &item : items) {
        if (!item.visible) {
            continue;
        }
        painter->save();
        painter->setPen(item.color);
        if (item.fontSize > 0) {
            QFont font = painter->font();
            font.setPixelSize(item.fontSize);
            painter->setFont(font);
        }
        if (item.format == 4) {
            QPoint point;
            if (!item.image.isNull() && imagePointOf(item, area, point)) {
                painter->drawImage(point, item.image);
            }
        } else {
            const QString text = textOf(item);
            Qt::Alignment alignment;
            if (alignmentOf(item.position, alignment)) {
                painter->drawText(area, int(alignment), text);
            } else if (item.position == 255) {
                painter->drawText(item.point, text);
            }
        }
        painter->restore();
    }
}

void FrmVideoWidget::resizeEvent(QResizeEvent *event)
{
    if (mainIndex >= 0 && mainIndex < channelViews.size()) {
        channelViews.at(mainIndex)->setGeometry(mainRect());
    }
    if (insetIndex >= 0 && insetIndex < channelViews.size()) {
        channelViews.at(insetIndex)->setGeometry(insetRect());
    }
    QWidget::resizeEvent(event);
}

bool FrmVideoWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick && mainIndex >= 0 && insetIndex >= 0 &&
        insetIndex < channelViews.size() && watched == channelViews.at(insetIndex).data() &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        swapInset();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void FrmVideoWidget::swapInset()
{
    LiveVideoWidget *formerMain = channelViews.at(mainIndex).data();
    LiveVideoWidget *formerInset = channelViews.at(insetIndex).data();
    const QRect mainGeometry = formerMain->geometry();
    const QRect insetGeometry = formerInset->geometry();
    moveHelpers.clear();
    std::swap(mainIndex, insetIndex);
    formerMain->raise();
    formerInset->setGeometry(mainGeometry);
    formerMain->setGeometry(insetGeometry);
    addInsetHelper(formerMain, formerInset);
    for (QLabel *label : opTipLabels) {
        if (label->isVisible()) {
            label->raise();
        }
    }
}

namespace {

// The video widgets' own drag and drop rules, open to the cell.
struct DropRule : AbstractVideoWidget {
    using AbstractVideoWidget::acceptDrag;
    using AbstractVideoWidget::dropText;
};

}  // namespace

void FrmVideoWidget::dragEnterEvent(QDragEnterEvent *event)
{
    DropRule::acceptDrag(event);
}

void FrmVideoWidget::dropEvent(QDropEvent *event)
{
    const QString text = DropRule::dropText(event->mimeData(), event->source());
    if (!text.isEmpty()) {
        emit sig_fileDrag(text);
    }
}
