#include "devuptableview.h"

#include "core_facade/wyvnetdevice.h"
#include "devuptablemodel.h"
#include "ipc/ipchelper.h"

namespace {

bool ticked(const QAbstractItemModel *model, int row)
{
    return model->index(row, DevUpTableModel::ColCheck).data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

}  // namespace

// The shown proxy is never given a filter text, so both proxies show every row.
DevUpTableView::DevUpTableView(QWidget *parent)
    : CheckTableView(new DevUpTableModel(nullptr), new DevUpProxyModel(nullptr), new DevUpProxyModel(nullptr),
                     DevUpTableModel::ColSerial, parent)
{
    sourceRows = static_cast<DevUpTableModel *>(rows);
    initTable({30, 135, 70, 135, 180, 180, 150, 135}, {30, 135, 100, 135, 180, 180, 150, 135});
    connect(sourceRows, &DevUpTableModel::sig_rowCountChanged, this, &DevUpTableView::sig_rowCountChanged,
            Qt::UniqueConnection);
}

void DevUpTableView::appendRow(QSharedPointer<WyvNetDevice> device)
{
    sourceRows->appendRow(device);
    updateHeaderCheckState();
    updateCheckedRowCount();
}

void DevUpTableView::removeRow(QString sn)
{
    sourceRows->removeRow(sn);
    updateHeaderCheckState();
    updateCheckedRowCount();
}

int DevUpTableView::updateRows()
{
    for (int row = 0; row < sourceRows->rowCount(); ++row) {
        const QString sn = sourceRows->item(row, DevUpTableModel::ColSerial)->text();
        const IPCHelper::DevicePtr dev = IPCHelper::getAddedDevice(sn);
        if (dev) {
            sourceRows->updateRow(dev);
        }
    }
    return sourceRows->rowCount();
}

bool DevUpTableView::hasCheckedUpgradable() const
{
    for (int row = 0; row < sourceRows->rowCount(); ++row) {
        if (!ticked(sourceRows, row)) {
            continue;
        }
        const IPCHelper::DevicePtr dev = IPCHelper::getAddedDevice(sourceRows->item(row, DevUpTableModel::ColSerial)->text());
        if (dev && DevUpTableModel::hasNewFirmware(dev)) {
            return true;
        }
    }
    return false;
}
