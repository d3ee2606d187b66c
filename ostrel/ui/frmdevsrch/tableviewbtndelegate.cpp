#include "tableviewbtndelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QColor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolTip>

TableViewBtnDelegate::TableViewBtnDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

TableViewBtnDelegate::~TableViewBtnDelegate() = default;

void TableViewBtnDelegate::setButtons(const QStringList &icons, const QStringList &disabledIcons,
                                      const QString &hoverColor)
{
    buttons.clear();
    for (int i = 0; i < icons.size(); ++i) {
        auto button = QSharedPointer<QPushButton>::create();
        button->setStyleSheet(
            QStringLiteral("QPushButton {border: none; background-color: transparent; image:url(%1); padding:4px;}"
                           "QPushButton:disabled {border: none; background-color: transparent; image:url(%2); "
                           "padding:4px;}QPushButton:hover {background-color: %3;}")
                .arg(icons.at(i), disabledIcons.value(i), hoverColor));
        buttons << button;
    }
}

void TableViewBtnDelegate::setToolTips(const QStringList &tips)
{
    toolTips = tips;
}

void TableViewBtnDelegate::setColumn(int value)
{
    column = value;
}

void TableViewBtnDelegate::setBgColor(const QString &color)
{
    bgColor = color;
}

void TableViewBtnDelegate::setButtonsEnabled(bool enabled)
{
    for (const QSharedPointer<QPushButton> &button : buttons) {
        button->setEnabled(enabled);
    }
}

QRect TableViewBtnDelegate::buttonRect(const QRect &cell, int i) const
{
    const int n = int(buttons.size());
    const int x0 = (cell.width() - (n - 1) * spacing - n * buttonWidth) / 2;
    const int y0 = (cell.height() - buttonHeight) / 2;
    return QRect(cell.left() + x0 + i * (buttonWidth + spacing), cell.top() + y0, buttonWidth, buttonHeight);
}

void TableViewBtnDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const
{
    QStyleOptionViewItem cell(option);
    initStyleOption(&cell, index);
    cell.state &= ~QStyle::State_HasFocus;
    if (!bgColor.isEmpty()) {
        painter->fillRect(cell.rect, QColor(bgColor));
    }
    QStyledItemDelegate::paint(painter, cell, index);
    if (index.column() != column) {
        return;
    }
    for (int i = 0; i < buttons.size(); ++i) {
        QPushButton *widget = buttons.at(i).data();
        QStyleOptionButton face;
        face.rect = buttonRect(cell.rect, i);
        // Enabled only while the widget is, so a disabled button takes the
        // style sheet's disabled icon.
        face.state = widget->isEnabled() ? QStyle::State_Enabled : QStyle::State_None;
        if (face.rect.contains(lastMousePos)) {
            if (buttonState == 0) {
                face.state |= QStyle::State_MouseOver;
            } else if (buttonState == 1) {
                face.state |= QStyle::State_Sunken;
            }
        }
        // The widget's own style is the style sheet one even when the application
        // has no sheet, so the button's sheet always decides its look.
        widget->style()->drawControl(QStyle::CE_PushButton, &face, painter, widget);
    }
}

bool TableViewBtnDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                       const QModelIndex &index)
{
    if (index.column() != column) {
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }
    buttonState = -1;
    QGuiApplication::restoreOverrideCursor();
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonDblClick) {
        return false;
    }
    auto *mouse = static_cast<QMouseEvent *>(event);
    lastMousePos = mouse->pos();
    bool over = false;
    for (int i = 0; i < buttons.size(); ++i) {
        if (!buttonRect(option.rect, i).contains(lastMousePos)) {
            continue;
        }
        over = true;
        if (type == QEvent::MouseButtonPress) {
            buttonState = 1;
        } else if (type == QEvent::MouseButtonRelease) {
            emit sig_btnClick(index, i);
        } else if (type == QEvent::MouseMove) {
            QGuiApplication::setOverrideCursor(Qt::PointingHandCursor);
            buttonState = 0;
            if (i < toolTips.size()) {
                QToolTip::showText(mouse->globalPos(), toolTips.at(i));
            }
        }
    }
    return over;
}

void setRowDelegates(QAbstractItemView *view, int rows, int hoveredRow, TableViewBtnDelegate *hovered,
                     TableViewBtnDelegate *plain)
{
    for (int row = 0; row < rows; ++row) {
        view->setItemDelegateForRow(row, row == hoveredRow ? hovered : plain);
    }
}
