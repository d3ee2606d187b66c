#ifndef RECORDTABLEMODEL_H
#define RECORDTABLEMODEL_H

// The rows of the scheduled devices, and the proxy that orders addresses
// as numbers.

#include "ui/frmdevsrch/srchtablemodel.h"
#include "ui/frmrecordschedule/recordrowsmodel.h"

class RecordTableModel : public RecordRowsModel
{
    Q_OBJECT

public:
    enum Column { ColIp = 0, ColName, ColType, ColRecordState, ColConnectState, ColSn, ColumnCount };

    explicit RecordTableModel(QObject *parent = nullptr);
};

class RecordTableProxyModel : public SrchProxyModel
{
    Q_OBJECT

public:
    explicit RecordTableProxyModel(QObject *parent = nullptr)
        : SrchProxyModel(RecordTableModel::ColIp, RecordTableModel::ColSn, RecordTableModel::ColIp, parent)
    {
    }
};

#endif  // RECORDTABLEMODEL_H
