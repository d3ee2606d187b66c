#include "devuptableview.h"

#include <QHeaderView>

#include "checkboxheaderview.h"
#include "core_facade/wyvnetdevice.h"
#include "devuptablemodel.h"
#include "helper/quihelper.h"
#include "ipc/ipchelper.h"

namespace {

constexpr int kRowHeight = 30;
constexpr int kHeaderHeight = 35;

bool ticked(const QAbstractItemModel *model, int row)
{
    return model->index(row, DevUpTableModel::ColCheck).data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

}  // namespace

DevUpTableView::DevUpTableView(QWidget *parent) : QTableView(parent)
{
    shownProxy = new DevUpProxyModel(this);
    orderProxy = new DevUpProxyModel(this);
    sourceRows = new DevUpTableModel(this);
    header = new CheckBoxHeaderView(Qt::Horizontal, this);
    shownProxy->setSourceModel(sourceRows);
    setModel(shownProxy);
    setMouseTracking(true);
    orderProxy->setSourceModel(sourceRows);
    initTable();
    connect(header, &CheckBoxHeaderView::sig_checkBoxChanged, this,
            &DevUpTableView::onHeaderViewCheckBoxStateChanged, Qt::UniqueConnection);
    connect(header, &QHeaderView::sortIndicatorChanged, this, &DevUpTableView::onSortIndicatorChanged);
    connect(this, &QTableView::clicked, this, &DevUpTableView::onClicked, Qt::UniqueConnection);
    connect(sourceRows, &DevUpTableModel::sig_rowCountChanged, this, &DevUpTableView::sig_rowCountChanged,
            Qt::UniqueConnection);
}

void DevUpTableView::initTable()
{
    setHorizontalHeader(header);
    int width = 0;
    int height = 0;
    QUIHelper::getScreenResolution(width, height);
    const bool smallScreen = QUIHelper::getWindowsScalingFactor() == 1.25 && width == 1920 && height == 1080;
    const int widths[] = {30, 135, smallScreen ? 70 : 100, 135, 180, 180, 150, 135};
    for (int column = 0; column < DevUpTableModel::ColumnCount; ++column) {
        setColumnWidth(column, widths[column]);
    }
    setShowGrid(false);
    QUIHelper::initTableView(this, kRowHeight, true, false, true, true);
    header->setFixedHeight(kHeaderHeight);
    header->moveCheckBox(DevUpTableModel::ColCheck, 6, 10);
    header->setSectionResizeMode(DevUpTableModel::ColCheck, QHeaderView::Fixed);
    verticalHeader()->setVisible(false);
    header->setVisible(true);
    setSortingEnabled(false);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(DevUpTableModel::ColCheck, Qt::DescendingOrder);
}

void DevUpTableView::onSortIndicatorChanged(int column, Qt::SortOrder order)
{
    orderProxy->sort(column, order);
    sortByColumn(column, order);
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

QStringList DevUpTableView::getCheckedSerialNumbers() const
{
    QStringList serials;
    for (int row = 0; row < orderProxy->rowCount(); ++row) {
        if (ticked(orderProxy, row)) {
            serials << orderProxy->index(row, DevUpTableModel::ColSerial).data().toString();
        }
    }
    return serials;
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

void DevUpTableView::updateCheckedRowCount()
{
    uint count = 0;
    for (int row = 0; row < sourceRows->rowCount(); ++row) {
        count += ticked(sourceRows, row) ? 1 : 0;
    }
    emit sig_checkedRowCountChanged(count);
}

void DevUpTableView::updateHeaderCheckState()
{
    const int rows = shownProxy->rowCount();
    int checked = 0;
    for (int row = 0; row < rows; ++row) {
        checked += ticked(shownProxy, row) ? 1 : 0;
    }
    int state = Qt::PartiallyChecked;
    if (checked == 0) {
        state = Qt::Unchecked;
    } else if (checked == rows) {
        state = Qt::Checked;
    }
    header->updateCheckBoxState(state);
}

void DevUpTableView::onClicked(const QModelIndex &index)
{
    if (!index.isValid() || index.column() != DevUpTableModel::ColCheck) {
        return;
    }
    updateHeaderCheckState();
    updateCheckedRowCount();
}

void DevUpTableView::onHeaderViewCheckBoxStateChanged(int state)
{
    const Qt::CheckState to = state == Qt::Unchecked ? Qt::Unchecked : Qt::Checked;
    for (int row = 0; row < shownProxy->rowCount(); ++row) {
        shownProxy->setData(shownProxy->index(row, DevUpTableModel::ColCheck), to, Qt::CheckStateRole);
    }
    updateHeaderCheckState();
    updateCheckedRowCount();
}
