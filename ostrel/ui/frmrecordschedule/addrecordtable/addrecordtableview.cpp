#include "addrecordtableview.h"

#include "addrecordtablemodel.h"
#include "app/appdata.h"
#include "ipc/ipchelper.h"
#include "ui/frmdevsrch/tableviewbtndelegate.h"

namespace {

TableViewBtnDelegate *makeDelegate(bool hovered, QObject *parent)
{
    auto *delegate = new TableViewBtnDelegate(parent);
    delegate->setColumn(-1);
    if (hovered) {
        delegate->setBgColor(AppData::TableButtonBackgroundColor);
    }
    return delegate;
}

}  // namespace

AddRecordTableView::AddRecordTableView(QWidget *parent)
    : CheckTableView(new AddRecordTableModel(nullptr), new AddRecordTableProxyModel(nullptr),
                     new AddRecordTableProxyModel(nullptr), AddRecordTableModel::ColSn, parent)
{
    model_ = static_cast<AddRecordTableModel *>(rows);
    const QList<int> widths{30, 150, 150, 150, 150, 150};
    initTable(widths, widths);
    plain = makeDelegate(false, this);
    hover = makeDelegate(true, this);
    setItemDelegate(plain);
    connect(this, &QTableView::entered, this, &AddRecordTableView::onEntered);
    connect(model_, &AddRecordTableModel::sig_rowCountChanged, this, &AddRecordTableView::sig_rowCountChanged);
}

void AddRecordTableView::appendRow(QString sn)
{
    model_->appendRow(IPCHelper::getAddedDevice(sn));
    updateHeaderCheckState();
    updateCheckedRowCount();
}

void AddRecordTableView::removeRow(QString sn)
{
    model_->removeRow(sn);
    updateHeaderCheckState();
    updateCheckedRowCount();
}

void AddRecordTableView::updateRows()
{
    model_->updateRows();
}

QStringList AddRecordTableView::getCheckedSerialNumbers() const
{
    QStringList serials;
    for (int row = 0; row < model_->rowCount(); ++row) {
        if (model_->item(row, AddRecordTableModel::ColCheck)->checkState() == Qt::Checked) {
            serials << model_->item(row, AddRecordTableModel::ColSn)->text();
        }
    }
    return serials;
}

void AddRecordTableView::onEntered(QModelIndex index)
{
    if (index.isValid()) {
        setRowDelegates(this, shownProxy->rowCount(), index.row(), hover, plain);
    }
}
