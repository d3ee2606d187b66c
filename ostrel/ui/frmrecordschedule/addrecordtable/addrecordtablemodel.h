#ifndef ADDRECORDTABLEMODEL_H
#define ADDRECORDTABLEMODEL_H

// The rows of the added devices that are not scheduled, each with a tick,
// and the proxy that orders addresses as numbers.

#include "ui/frmdevsrch/srchtablemodel.h"
#include "ui/frmrecordschedule/recordrowsmodel.h"

class AddRecordTableModel : public RecordRowsModel
{
    Q_OBJECT

public:
    enum Column { ColCheck = 0, ColIp, ColName, ColType, ColState, ColSn, ColumnCount };

    explicit AddRecordTableModel(QObject *parent = nullptr);
};

class AddRecordTableProxyModel : public SrchProxyModel
{
    Q_OBJECT

public:
    explicit AddRecordTableProxyModel(QObject *parent = nullptr)
        : SrchProxyModel(AddRecordTableModel::ColIp, AddRecordTableModel::ColSn, AddRecordTableModel::ColIp, parent)
    {
    }
};

#endif  // ADDRECORDTABLEMODEL_H
