#include "addrecordtablemodel.h"

AddRecordTableModel::AddRecordTableModel(QObject *parent)
    : RecordRowsModel({Check, Address, Name, Type, ConnectState, Serial},
                      {QString(), tr("IP"), tr("Name"), tr("Type"), tr("State"), tr("SN")}, "(adrcdtbmd)", parent)
{
}
