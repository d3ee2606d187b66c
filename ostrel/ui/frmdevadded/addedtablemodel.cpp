#include "addedtablemodel.h"

#include <QBrush>
#include <QColor>
#include <QTextDocument>

#include "app/appdata.h"
#include "core_facade/wyvnetdevice.h"
#include "ipc/fwonlineupgrader.h"
#include "ipc/ipchelper.h"
#include "ipc/ipcsearchworker_record.h"
#include "tarvlog/logger.h"

namespace {

const char kTag[] = "(adtbmd)";
constexpr int kFailureLevel = 2;

// The catalogue's newer version for the device; only ODM 0 asks.
bool newVersionOf(const QSharedPointer<WyvNetDevice> &device, QString &newVersion)
{
    const WyvDevSrchUserData record = device->getUserData();
    if (record.odm != 0) {
        return false;
    }
    return FwOnlineUpgrader::Instance()->isUpgradeAvailable(searchrecord::textOf(record.deviceModel2),
                                                            searchrecord::textOf(record.softwareVersion), newVersion);
}

}  // namespace

AddedTableModel::AddedTableModel(QObject *parent) : QStandardItemModel(parent)
{
    setColumnCount(ColumnCount);
    setHorizontalHeaderLabels({QString(), tr("Device Name"), tr("IP Address"), tr("Group"), tr("Device Type"),
                               tr("Device Model"), tr("SN"), tr("Cloud ID"), tr("Software Version"),
                               tr("Firmware Upgrade"), tr("Network Status"), tr("Operation")});
}

QString AddedTableModel::upgradeStateText(bool newVersion)
{
    return newVersion ? tr("New version detected") : tr("No upgrade version");
}

QString AddedTableModel::columnText(const QSharedPointer<WyvNetDevice> &device, int column) const
{
    // Columns whose text is the search table's.
    static const QHash<int, int> searchColumns{{ColAddress, SrchTableModel::ColAddress},
                                               {ColType, SrchTableModel::ColType},
                                               {ColModel, SrchTableModel::ColModel},
                                               {ColSerial, SrchTableModel::ColSerial},
                                               {ColCloudId, SrchTableModel::ColCloudId},
                                               {ColVersion, SrchTableModel::ColVersion}};
    const auto shared = searchColumns.constFind(column);
    if (shared != searchColumns.constEnd()) {
        return SrchTableModel::columnText(device, shared.value());
    }
    switch (column) {
    case ColName:
        return device->getAlias();
    case ColGroup:
        return device->getGroupName();
    case ColFirmware: {
        QString newVersion;
        const bool fresh = newVersionOf(device, newVersion);
        return upgradeStateHold.contains(device->serialNumber()) ? QString() : upgradeStateText(fresh);
    }
    case ColStatus:
        return IPCHelper::getChannelStatusText(device->getConnectStatus());
    default:
        return QString();
    }
}

QString AddedTableModel::firmwareColour(const QString &text)
{
    return text == upgradeStateText(true) ? AppData::StatusConnectedColor : AppData::FirmwareCurrentColor;
}

QString AddedTableModel::statusColour(const QString &text)
{
    return text == IPCHelper::getChannelStatusText(ConnectSucceed) ? AppData::StatusConnectedColor
                                                                    : AppData::StatusOtherColor;
}

void AddedTableModel::updateItemColor(QStandardItem *item, int column) const
{
    if (column == ColFirmware) {
        item->setForeground(QBrush(QColor(firmwareColour(item->text()))));
    } else if (column == ColStatus) {
        item->setForeground(QBrush(QColor(statusColour(item->text()))));
    }
}

void AddedTableModel::updateUpgradeToolTip(QStandardItem *item, const QSharedPointer<WyvNetDevice> &device) const
{
    QString newVersion;
    if (!newVersionOf(device, newVersion)) {
        item->setToolTip(QString());
        return;
    }
    // The version comes from the catalogue: shown as plain text, never markup.
    item->setToolTip(Qt::convertFromPlainText(tr("New version %1").arg(newVersion)));
}

void AddedTableModel::appendRow(const QSharedPointer<WyvNetDevice> &device)
{
    if (!device) {
        LOG_CERROR("main").noquote() << kTag << "dev is null";
        return;
    }
    QList<QStandardItem *> items{checkItem()};
    for (int column = ColName; column < ColumnCount; ++column) {
        QStandardItem *item = centredItem(columnText(device, column));
        updateItemColor(item, column);
        if (column == ColFirmware) {
            updateUpgradeToolTip(item, device);
        }
        items << item;
    }
    QStandardItemModel::appendRow(items);
    emit sig_rowCountChanged(uint(rowCount()));
}

int AddedTableModel::firstRowOf(const QString &sn) const
{
    for (int row = 0; row < rowCount(); ++row) {
        if (item(row, ColSerial)->text() == sn) {
            return row;
        }
    }
    return -1;
}

void AddedTableModel::updateRow(const QSharedPointer<WyvNetDevice> &device)
{
    if (!device) {
        LOG_CERROR("main").noquote() << kTag << "dev is null";
        return;
    }
    updateRowAt(firstRowOf(device->serialNumber()), device);
}

void AddedTableModel::updateRowAt(int row, const QSharedPointer<WyvNetDevice> &device)
{
    if (!device) {
        LOG_CERROR("main").noquote() << kTag << "dev is null";
        return;
    }
    if (row >= 0 && row < rowCount()) {
        for (int column = ColName; column <= ColStatus; ++column) {
            QStandardItem *cell = item(row, column);
            const QString text = columnText(device, column);
            if (!text.isEmpty()) {
                cell->setText(text);
                updateItemColor(cell, column);
            }
            if (column == ColFirmware) {
                updateUpgradeToolTip(cell, device);
            }
        }
    }
    countDown(device->serialNumber());
}

void AddedTableModel::countDown(const QString &sn)
{
    const auto held = upgradeStateHold.find(sn);
    if (held == upgradeStateHold.end()) {
        return;
    }
    if (--held.value() < 0) {
        upgradeStateHold.erase(held);
    }
}

void AddedTableModel::removeRow(const QString &sn)
{
    const int row = firstRowOf(sn);
    if (row >= 0) {
        QStandardItemModel::removeRow(row);
    }
    emit sig_rowCountChanged(uint(rowCount()));
}

void AddedTableModel::setUpgradeState(const QString &sn, int state, const QString &text)
{
    const int row = firstRowOf(sn);
    QStandardItem *cell = row >= 0 ? item(row, ColFirmware) : nullptr;
    if (!cell) {
        return;
    }
    upgradeStateHold.insert(sn, kUpgradeStateHold);
    cell->setForeground(QBrush(QColor(state == kFailureLevel ? AppData::StatusOtherColor : AppData::ConfigListColor)));
    cell->setText(text);
}
