#ifndef ADDRECORDTABLEVIEW_H
#define ADDRECORDTABLEVIEW_H

// The added devices that are not scheduled, with a tick per row and a
// check-all box in the header; the add panel takes the ticked rows.

#include <QString>
#include <QStringList>

#include "ui/frmdevsrch/checktableview.h"

class AddRecordTableModel;
class TableViewBtnDelegate;

class AddRecordTableView : public CheckTableView
{
    Q_OBJECT

public:
    explicit AddRecordTableView(QWidget *parent = nullptr);

    void appendRow(QString sn);
    void removeRow(QString sn);
    void updateRows();
    // In model order, whatever the shown order.
    QStringList getCheckedSerialNumbers() const;

    AddRecordTableModel *tableModel() const { return model_; }

public slots:
    void onEntered(QModelIndex index);

private:
    AddRecordTableModel *model_ = nullptr;
    TableViewBtnDelegate *plain = nullptr;
    TableViewBtnDelegate *hover = nullptr;
};

#endif  // ADDRECORDTABLEVIEW_H
