#include "checkboxheaderview.h"

#include <QCheckBox>
#include <QSignalBlocker>

CheckBoxHeaderView::CheckBoxHeaderView(Qt::Orientation orientation, QWidget *parent)
    : QHeaderView(orientation, parent), checkBox(new QCheckBox(this))
{
    connect(checkBox, &QCheckBox::stateChanged, this, &CheckBoxHeaderView::sig_checkBoxChanged);
}

void CheckBoxHeaderView::moveCheckBox(int section, int x, int y)
{
    checkBoxSection = section;
    checkBox->move(sectionPosition(section) + x, y);
}

void CheckBoxHeaderView::updateCheckBoxState(int state)
{
    // Only the three check states exist; anything else leaves the box alone.
    if (state < Qt::Unchecked || state > Qt::Checked)
        return;
    const QSignalBlocker blocker(checkBox);
    checkBox->setCheckState(static_cast<Qt::CheckState>(state));
}

void CheckBoxHeaderView::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    // Scrolled out to the left (or top): the box would float over another section.
    if (checkBoxSection < logicalIndexAt(0))
        checkBox->hide();
    if (logicalIndex == checkBoxSection) {
        checkBox->show();
        return;
    }
    QHeaderView::paintSection(painter, rect, logicalIndex);
}
