#include "boxgeometry.h"

#include <QLayout>
#include <QPropertyAnimation>
#include <QWidget>

#include "helper/quiconfig.h"

namespace varnel {

QSize freshSizeHint(QWidget *box)
{
    const QList<QWidget *> children = box->findChildren<QWidget *>();
    for (QWidget *child : children) {
        child->updateGeometry();
    }
    const QList<QLayout *> layouts = box->findChildren<QLayout *>();
    for (QLayout *layout : layouts) {
        layout->invalidate();
    }
    return box->sizeHint();
}

void setFixedBoxSize(QWidget *box, QSize size, QSize *lastSize)
{
    if (size == *lastSize) {
        size.rwidth() += 1;
    }
    *lastSize = size;
    box->setFixedSize(size);
}

QPoint tipCorner(const QRect &screen, const QSize &box)
{
    return QPoint(screen.x() + screen.width() - box.width(), screen.height() - box.height());
}

void slideIntoCorner(QWidget *box, QPropertyAnimation *slide, const QRect &screen)
{
    const QPoint corner = tipCorner(screen, box->size());
    box->move(corner);
    slide->stop();
    slide->setStartValue(QPoint(corner.x(), screen.height()));
    slide->setEndValue(corner);
    slide->start();
}

QFont tipInfoFont()
{
    QFont font;
    font.setPixelSize(QUIConfig::FontSize + 3);
    font.setWeight(QFont::Bold);
    return font;
}

}  // namespace varnel
