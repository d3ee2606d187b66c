#include "devuptablemodel.h"

#include <QBrush>
#include <QColor>

#include "app/appdata.h"
#include "core_facade/wyvnetdevice.h"
#include "ipc/fwonlineupgrader.h"
#include "ipc/ipchelper.h"
#include "ipc/ipcsearchworker_record.h"
#include "tarvlog/logger.h"
#include "ui/frmdevadded/addedtablemodel.h"
#include "ui/frmdevsrch/srchtablemodel.h"

namespace {

const char kTag[] = "(dutmdl)";

}  // namespace

DevUpTableModel::DevUpTableModel(QObject *parent) : QStandardItemModel(parent)
{
    initHeader();
}

void DevUpTableModel::initHeader()
{
    setColumnCount(ColumnCount);
    setHorizontalHeaderLabels({QString(), tr("IP Address"), tr("Device Type"), tr("Device Model"), tr("SN"),
                               tr("Software Version"), tr("Firmware Upgrade"), tr("Network Status")});
}

bool DevUpTableModel::hasNewFirmware(const QSharedPointer<WyvNetDevice> &device)
{
    const WyvDevSrchUserData record = device->getUserData();
    if (record.odm != 0) {
        return false;
    }
    QString newVersion;
    return FwOnlineUpgrader::Instance()->isUpgradeAvailable(searchrecord::textOf(record.deviceModel2),
                                                            searchrecord::textOf(record.softwareVersion), newVersion);
}

QString DevUpTableModel::columnText(const QSharedPointer<WyvNetDevice> &device, int column)
{
    if (!device) {
        return QString();
    }
    // Columns 1 to 5 have the search table's texts.
    if (column >= ColAddress && column <= ColVersion) {
        static const int searchColumns[] = {0, SrchTableModel::ColAddress, SrchTableModel::ColType,
                                            SrchTableModel::ColModel, SrchTableModel::ColSerial,
                                            SrchTableModel::ColVersion};
        return SrchTableModel::columnText(device, searchColumns[column]);
    }
    switch (column) {
    case ColFirmware:
        return AddedTableModel::upgradeStateText(hasNewFirmware(device));
    case ColStatus:
        return IPCHelper::getChannelStatusText(device->getConnectStatus());
    default:
        return QString();
    }
}

void DevUpTableModel::colour(QStandardItem *item, int column)
{
    if (column == ColFirmware) {
        item->setForeground(QBrush(QColor(AddedTableModel::firmwareColour(item->text()))));
    } else if (column == ColStatus) {
        item->setForeground(QBrush(QColor(AddedTableModel::statusColour(item->text()))));
    }
}

void DevUpTableModel::appendRow(const QSharedPointer<WyvNetDevice> &device)
{
    if (!device) {
        LOG_CERROR("main").noquote() << kTag << "dev is null";
        return;
    }
    QList<QStandardItem *> items;
    auto *check = new QStandardItem;
    check->setCheckable(true);
    check->setCheckState(Qt::Unchecked);
    check->setEditable(false);
    check->setTextAlignment(Qt::AlignCenter);
    items << check;
    for (int column = ColAddress; column < ColumnCount; ++column) {
        auto *item = new QStandardItem(columnText(device, column));
        item->setEditable(false);
        item->setTextAlignment(Qt::AlignCenter);
        colour(item, column);
        items << item;
    }
    QStandardItemModel::appendRow(items);
    emit sig_rowCountChanged(uint(rowCount()));
}

void DevUpTableModel::updateRow(const QSharedPointer<WyvNetDevice> &device)
{
    if (!device) {
        LOG_CERROR("main").noquote() << kTag << "dev is null";
        return;
    }
    const QString sn = device->serialNumber();
    for (int row = 0; row < rowCount(); ++row) {
        if (item(row, ColSerial)->text() != sn) {
            continue;
        }
        for (int column = ColAddress; column < ColumnCount; ++column) {
            const QString text = columnText(device, column);
            if (text.isEmpty()) {
                continue;
            }
            QStandardItem *cell = item(row, column);
            cell->setText(text);
            colour(cell, column);
        }
        return;
    }
}

void DevUpTableModel::removeRow(const QString &sn)
{
    for (int row = 0; row < rowCount(); ++row) {
        if (item(row, ColSerial)->text() == sn) {
            QStandardItemModel::removeRow(row);
            break;
        }
    }
    emit sig_rowCountChanged(uint(rowCount()));
}
