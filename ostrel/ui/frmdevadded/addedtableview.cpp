#include "addedtableview.h"

#include "addedtablemodel.h"
#include "app/appdata.h"
#include "core_facade/wyvnetdevice.h"
#include "ipc/ipchelper.h"
#include "ui/frmdevsrch/tableviewbtndelegate.h"

namespace {

TableViewBtnDelegate *makeDelegate(bool hovered, bool enabled)
{
    auto *delegate = new TableViewBtnDelegate(nullptr);
    delegate->setButtons({QStringLiteral(":/primary/edit.svg"), QStringLiteral(":/primary/network.svg"),
                          QStringLiteral(":/primary/delete.svg")},
                         {QStringLiteral(":/disabled/edit.svg"), QStringLiteral(":/disabled/network.svg"),
                          QStringLiteral(":/disabled/delete.svg")},
                         AppData::FocusColor);
    delegate->setToolTips({AddedTableView::tr("Edit"), AddedTableView::tr("Network"), AddedTableView::tr("Delete")});
    delegate->setColumn(AddedTableModel::ColOperation);
    if (hovered) {
        delegate->setBgColor(AppData::TableButtonBackgroundColor);
    }
    delegate->setButtonsEnabled(enabled);
    return delegate;
}

}  // namespace

AddedTableView::AddedTableView(QWidget *parent)
    : CheckTableView(new AddedTableModel(nullptr), new AddedProxyModel(nullptr), new AddedProxyModel(nullptr),
                     AddedTableModel::ColSerial, parent)
{
    sourceRows = static_cast<AddedTableModel *>(rows);
    plain = makeDelegate(false, true);
    hover = makeDelegate(true, true);
    plainDisabled = makeDelegate(false, false);
    hoverDisabled = makeDelegate(true, false);
    initTable({30, 135, 135, 85, 70, 135, 180, 180, 150, 135, 135, 100},
              {30, 170, 170, 120, 100, 160, 210, 210, 170, 180, 170, 170});
    setItemDelegate(plain);
    connect(this, &QTableView::entered, this, &AddedTableView::onEntered);
    connect(sourceRows, &AddedTableModel::sig_rowCountChanged, this, &AddedTableView::sig_rowCountChanged);
    // The disabled pair stays unconnected, so its buttons never act.
    for (TableViewBtnDelegate *delegate : {plain, hover}) {
        connect(delegate, &TableViewBtnDelegate::sig_btnClick, this, &AddedTableView::onTableOperationBtnClick);
    }
}

AddedTableView::~AddedTableView()
{
    setItemDelegate(nullptr);
    for (TableViewBtnDelegate *delegate : {plain, hover, plainDisabled, hoverDisabled}) {
        delete delegate;
    }
}

void AddedTableView::appendRow(QSharedPointer<WyvNetDevice> device)
{
    sourceRows->appendRow(device);
    updateHeaderCheckState();
    updateCheckedRowCount();
}

void AddedTableView::removeRow(QString sn)
{
    sourceRows->removeRow(sn);
    updateHeaderCheckState();
    updateCheckedRowCount();
}

void AddedTableView::updateRows()
{
    const QHash<QString, int> firstRows = serialRows(sourceRows, AddedTableModel::ColSerial);
    for (int row = 0; row < sourceRows->rowCount(); ++row) {
        const QString sn = sourceRows->item(row, AddedTableModel::ColSerial)->text();
        const IPCHelper::DevicePtr dev = IPCHelper::getAddedDevice(sn);
        if (dev) {
            sourceRows->updateRowAt(firstRows.value(sn, -1), dev);
        }
    }
}

void AddedTableView::setButtonsEnabled(bool enabled)
{
    buttonsEnabled = enabled;
    setItemDelegate(plainDelegate());
}

void AddedTableView::setUpgradeState(QString sn, int state, QString text)
{
    sourceRows->setUpgradeState(sn, state, text);
}

void AddedTableView::onTableOperationBtnClick(const QModelIndex &index, int btnIndex)
{
    const QString sn = serialAt(index);
    if (sn.isEmpty()) {
        return;
    }
    switch (btnIndex) {
    case 0:
        emit sig_btnEditDevClicked(sn);
        break;
    case 1:
        emit sig_btnNetConfigClicked(sn);
        break;
    case 2:
        emit sig_btnRemoveDevClicked(sn);
        break;
    default:
        break;
    }
}

void AddedTableView::onEntered(const QModelIndex &index)
{
    if (index.isValid()) {
        setRowDelegates(this, shownProxy->rowCount(), index.row(), hoverDelegate(), plainDelegate());
    }
}

void AddedTableView::leaveEvent(QEvent *event)
{
    setRowDelegates(this, shownProxy->rowCount(), -1, hoverDelegate(), plainDelegate());
    QTableView::leaveEvent(event);
}
