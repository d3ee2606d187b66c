#include "checkedrows.h"

#include <QAbstractItemModel>

namespace checkedrows {

bool isChecked(const QAbstractItemModel *model, int row, int column)
{
    return model->index(row, column).data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

int headerState(const QAbstractItemModel *shown, int column)
{
    const int rows = shown->rowCount();
    int checked = 0;
    for (int row = 0; row < rows; ++row) {
        checked += isChecked(shown, row, column) ? 1 : 0;
    }
    if (checked == 0) {
        return Qt::Unchecked;
    }
    return checked == rows ? Qt::Checked : Qt::PartiallyChecked;
}

unsigned checkedCount(const QAbstractItemModel *all, int column)
{
    unsigned count = 0;
    for (int row = 0; row < all->rowCount(); ++row) {
        count += isChecked(all, row, column) ? 1 : 0;
    }
    return count;
}

void setAll(QAbstractItemModel *shown, int column, bool checked)
{
    for (int row = 0; row < shown->rowCount(); ++row) {
        shown->setData(shown->index(row, column), checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    }
}

}  // namespace checkedrows
