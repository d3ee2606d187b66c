#include <QAbstractItemView>
#include <QCursor>
#include <QFile>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QWidget>

#include "formfit.h"
#include "quihelper.h"

bool varnel::formFitsNormally(const QSize &available, const QSize &formSize)
{
    return available.width() >= formSize.width() + 20 && available.height() >= formSize.height() + 50;
}

int QUIHelper::getScreenIndex()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.size() <= 1) {
        return 0;
    }
    const QPoint pos = QCursor::pos();
    for (int i = 0; i < screens.size(); ++i) {
        if (screens.at(i)->geometry().contains(pos)) {
            return i;
        }
    }
    return 0;
}

QRect QUIHelper::getScreenRect(bool available)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.isEmpty()) {
        return QRect();
    }
    const QScreen *screen = screens.at(getScreenIndex());
    return available ? screen->availableGeometry() : screen->geometry();
}

int QUIHelper::deskWidth()
{
    return getScreenRect(true).width();
}

int QUIHelper::deskHeight()
{
    return getScreenRect(true).height();
}

QSize QUIHelper::deskSize()
{
    return getScreenRect(true).size();
}

QRect QUIHelper::checkCenterRect(QRect &rect, bool available)
{
    const QRect screenRect = getScreenRect(available);
    const int x = screenRect.x() + screenRect.width() / 2 - rect.width() / 2;
    const int y = screenRect.y() + screenRect.height() / 2 - rect.height() / 2;
    rect.moveTo(x, y);
    return screenRect;
}

void QUIHelper::getScreenResolution(int &width, int &height)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) {
        width = 0;
        height = 0;
        return;
    }
    // Device pixels, as the system's own metrics give them.
    const qreal ratio = screen->devicePixelRatio();
    width = qRound(screen->size().width() * ratio);
    height = qRound(screen->size().height() * ratio);
}

double QUIHelper::getWindowsScalingFactor()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchX() / 96.0 : 1.0;
}

namespace {

void moveToCenterOf(QWidget *form, const QRect &base)
{
    form->move(base.x() + base.width() / 2 - form->width() / 2, base.y() + base.height() / 2 - form->height() / 2);
}

void showCentered(QWidget *form, const QSize &decidingSize)
{
    const QRect rect = QUIHelper::getScreenRect(true);
    moveToCenterOf(form, rect);
    if (varnel::formFitsNormally(rect.size(), decidingSize)) {
        form->showNormal();
    } else {
        form->showMaximized();
    }
}

}  // namespace

void QUIHelper::setFormInCenter(QWidget *form)
{
    if (!form) {
        return;
    }
    const QRect base = centerBaseForm ? centerBaseForm->geometry() : getScreenRect(true);
    moveToCenterOf(form, base);
}

void QUIHelper::showForm(QWidget *form)
{
    if (!form) {
        return;
    }
    showCentered(form, form->size());
}

void QUIHelper::showFormNormal(QWidget *form, int width, int height)
{
    if (!form) {
        return;
    }
    showCentered(form, QSize(width, height));
}

void QUIHelper::setFramelessForm(QWidget *widgetMain, QWidget *widgetTitle, QLabel *labIco, QPushButton *btnClose,
                                 bool tool, bool top, bool menu, bool unused)
{
    if (labIco) {
        labIco->setFixedWidth(30);
    }
    if (btnClose) {
        btnClose->setFixedWidth(30);
    }
    if (widgetTitle) {
        widgetTitle->setFixedHeight(30);
        widgetTitle->setProperty("form", "title");
    }
    setFramelessForm(widgetMain, tool, top, menu, unused);
    setSvgIcon(btnClose, QStringLiteral(":/primary/mw_close.svg"));
}

void QUIHelper::setFramelessForm(QWidget *widgetMain, bool tool, bool top, bool menu, bool unused)
{
    Q_UNUSED(unused);
    if (!widgetMain) {
        return;
    }
    widgetMain->setProperty("form", true);
    Qt::WindowFlags flags = Qt::FramelessWindowHint;
    if (tool) {
        flags |= Qt::Tool;
    }
    if (top) {
        flags |= Qt::WindowStaysOnTopHint;
    }
    if (menu) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint;
    }
    widgetMain->setWindowFlags(flags);
}

void QUIHelper::setFormShadow(QWidget *widget, QLayout *layout, const QString &color, int margin, int radius)
{
    if (!widget || margin <= 0 || radius <= 0) {
        return;
    }
    auto *effect = qobject_cast<QGraphicsDropShadowEffect *>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsDropShadowEffect(widget);
    }
    effect->setOffset(0, 0);
    effect->setColor(QColor(color));
    effect->setBlurRadius(radius);
    widget->setGraphicsEffect(effect);
    widget->setAttribute(Qt::WA_TranslucentBackground);
    if (layout) {
        layout->setContentsMargins(margin, margin, margin, margin);
    }
}

void QUIHelper::setFormShadow(const QString &color)
{
    Q_UNUSED(color);
}

QRect QUIHelper::getCenterRect(const QSize &imageSize, const QRect &widgetRect, int borderWidth, int scaleMode)
{
    const QSize available = widgetRect.size() - QSize(borderWidth, borderWidth);
    QSize target;
    if (scaleMode == 0) {
        target = imageSize;
        if (imageSize.width() > available.width() || imageSize.height() > available.height()) {
            target = imageSize.scaled(available, Qt::KeepAspectRatio);
        }
    } else if (scaleMode == 1) {
        target = imageSize.scaled(available, Qt::KeepAspectRatio);
    } else {
        target = available;
    }

    const QPoint center = widgetRect.center();
    const int left = (center.x() - target.width() / 2) | 1;
    const int top = (center.y() - target.height() / 2) | 1;
    return QRect(left, top, target.width(), target.height());
}

QPixmap QUIHelper::getPixmap(QWidget *widget, const QPixmap &pixmap, bool scale)
{
    if (pixmap.isNull() || !widget) {
        return pixmap;
    }
    if (!scale && widget->width() >= pixmap.width() && widget->height() >= pixmap.height()) {
        return pixmap;
    }
    return pixmap.scaled(widget->size() - QSize(2, 2), Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void QUIHelper::getScaledImage(QImage &image, const QSize &widgetSize, int scaleMode, bool fast)
{
    const Qt::TransformationMode mode = fast ? Qt::FastTransformation : Qt::SmoothTransformation;
    if (scaleMode == 0) {
        if (widgetSize.width() >= image.width() && widgetSize.height() >= image.height()) {
            return;
        }
        image = image.scaled(widgetSize, Qt::KeepAspectRatio, mode);
    } else if (scaleMode == 1) {
        image = image.scaled(widgetSize, Qt::KeepAspectRatio, mode);
    } else {
        image = image.scaled(widgetSize, Qt::IgnoreAspectRatio, mode);
    }
}

void QUIHelper::setPixmap(QLabel *label, const QString &file, bool unused)
{
    Q_UNUSED(unused);
    if (!label) {
        return;
    }
    if (!QFile::exists(file)) {
        label->clear();
        return;
    }
    QPixmap pixmap(file);
    if (pixmap.width() > label->width() || pixmap.height() > label->height()) {
        pixmap = pixmap.scaled(label->size() - QSize(2, 2), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    label->setPixmap(pixmap);
}

void QUIHelper::initTableView(QTableView *tableView, int rowHeight, bool headVisible, bool edit, bool stretchLast,
                              bool clickable)
{
    if (!tableView) {
        return;
    }
    tableView->setProperty("model", true);
    tableView->setWordWrap(false);
    tableView->setTextElideMode(Qt::ElideNone);
    tableView->setAlternatingRowColors(false);
    tableView->verticalHeader()->setVisible(headVisible);

    QHeaderView *header = tableView->horizontalHeader();
    header->setHighlightSections(false);
    header->setStretchLastSection(stretchLast);
    header->setMinimumSectionSize(0);
    header->setFixedHeight(rowHeight);
    tableView->verticalHeader()->setDefaultSectionSize(rowHeight);

    tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    header->setSectionsClickable(clickable);

    if (edit) {
        tableView->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::CurrentChanged);
    } else {
        tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    }
}
