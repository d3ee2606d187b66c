#ifndef CHECKEDROWS_H
#define CHECKEDROWS_H

// The tick column of the device tables: the header box state over the shown
// rows, the count over all rows, and ticking every shown row.

class QAbstractItemModel;

namespace checkedrows {

bool isChecked(const QAbstractItemModel *model, int row, int column);
// 0 none (or no rows), 2 all, 1 some of the model's rows.
int headerState(const QAbstractItemModel *shown, int column);
unsigned checkedCount(const QAbstractItemModel *all, int column);
void setAll(QAbstractItemModel *shown, int column, bool checked);

}  // namespace checkedrows

#endif  // CHECKEDROWS_H
