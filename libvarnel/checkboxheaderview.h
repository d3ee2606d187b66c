#ifndef CHECKBOXHEADERVIEW_H
#define CHECKBOXHEADERVIEW_H

// Table header with a select-all check box over one of its sections.
#include <QHeaderView>

#include "varnel_global.h"

class QCheckBox;

class VARNEL_EXPORT CheckBoxHeaderView : public QHeaderView
{
    Q_OBJECT

public:
    explicit CheckBoxHeaderView(Qt::Orientation orientation, QWidget *parent = nullptr);

    // Puts the box over `section`, offset by (x, y) from the section's start.
    // It is not moved again by resizing or scrolling; call this again then.
    void moveCheckBox(int section, int x, int y);

signals:
    // The user changed the box (Qt::Unchecked, Qt::PartiallyChecked, Qt::Checked).
    void sig_checkBoxChanged(int state);

public slots:
    // Sets the box from outside without reporting it back.
    void updateCheckBoxState(int state);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    QCheckBox *checkBox;
    qint32 checkBoxSection = -1;
};

#endif  // CHECKBOXHEADERVIEW_H
