/*
 * Sets up six columns; the fields, headers and Column enum must share one order.
 */
#include "recordtablemodel.h"

RecordTableModel::RecordTableModel(QObject *parent)
    : RecordRowsModel({Address, Name, Type, RecordState, ConnectState, Serial},
                      {tr("IP"), tr("Name"), tr("Type"), tr("Record State"), tr("Connect State"), tr("SN")},
                      "(rcdtbmd)", parent)
{
}
