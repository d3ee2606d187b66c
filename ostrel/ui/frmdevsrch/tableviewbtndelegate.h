#ifndef TABLEVIEWBTNDELEGATE_H
#define TABLEVIEWBTNDELEGATE_H

// Paints a row of small icon buttons centred in one column of every row and
// reports which button of which row was released under the mouse. The
// buttons are parentless QPushButtons that are never shown: each only
// carries a style sheet, and the delegate draws it through the style.

#include <QPoint>
#include <QRect>
#include <QSharedPointer>
#include <QStringList>
#include <QStyledItemDelegate>

class QPushButton;

class TableViewBtnDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit TableViewBtnDelegate(QObject *parent = nullptr);
    ~TableViewBtnDelegate() override;

    void setButtons(const QStringList &icons, const QStringList &disabledIcons, const QString &hoverColor);
    void setToolTips(const QStringList &tips);
    void setColumn(int column);
    void setBgColor(const QString &color);
    void setButtonsEnabled(bool enabled);

    // Where button i lies in a cell; painting and hit testing both use it.
    QRect buttonRect(const QRect &cell, int i) const;
    int buttonCount() const { return int(buttons.size()); }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

signals:
    void sig_btnClick(QModelIndex index, int btnIndex);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    QPoint lastMousePos;
    int spacing = 5;
    int buttonWidth = 25;
    int buttonHeight = 25;
    int buttonState = 0;  // -1 none, 0 hovered, 1 pressed
    QString bgColor;
    int column = 0;
    QStringList toolTips;
    QList<QSharedPointer<QPushButton>> buttons;
};

class QAbstractItemView;

// The row under the mouse takes `hovered`, every other row `plain`; a
// hovered row of -1 gives every row `plain`.
void setRowDelegates(QAbstractItemView *view, int rows, int hoveredRow, TableViewBtnDelegate *hovered,
                     TableViewBtnDelegate *plain);

#endif  // TABLEVIEWBTNDELEGATE_H
