#include "srchtablemodel.h"

#include "app/appdata.h"
#include "core_facade/wyvnetdevice.h"
#include "helper/quihelper.h"
#include "ipc/ipcsearchworker_record.h"
#include "tarvlog/logger.h"

namespace {

const char kTag[] = "(sctbmd)";

}  // namespace

SrchTableModel::SrchTableModel(QObject *parent) : QStandardItemModel(parent)
{
    setColumnCount(ColumnCount);
    setHorizontalHeaderLabels({QString(), tr("IP Address"), tr("Device Type"), tr("Device Model"), tr("SN"),
                               tr("Cloud ID"), tr("Software Version"), tr("Operation")});
}

QString SrchTableModel::columnText(const QSharedPointer<WyvNetDevice> &device, int column)
{
    const WyvDevSrchUserData record = device->getUserData();
    switch (column) {
    case ColAddress:
        return searchrecord::textOf(record.address);
    case ColType:
        if (record.deviceType == WyvDeviceTypeIpc) {
            return QStringLiteral("IPC");
        }
        return record.deviceType == WyvDeviceTypeNvr ? QStringLiteral("NVR") : QString();
    case ColModel:
        if (AppData::ShowFullModel != 0) {
            return QStringLiteral("%1-%2").arg(searchrecord::textOf(record.deviceModel2),
                                               searchrecord::textOf(record.deviceModel));
        }
        return searchrecord::textOf(record.deviceModel);
    case ColSerial:
        return searchrecord::textOf(record.serialNo);
    case ColCloudId:
        return searchrecord::textOf(record.cloudId);
    case ColVersion:
        return searchrecord::textOf(record.softwareVersion);
    default:
        return QString();
    }
}

void SrchTableModel::appendRow(const QSharedPointer<WyvNetDevice> &device)
{
    if (!device) {
        LOG_CERROR("main").noquote() << kTag << "dev is null";
        return;
    }
    QList<QStandardItem *> items{checkItem()};
    for (int column = ColAddress; column < ColumnCount; ++column) {
        items << centredItem(columnText(device, column));
    }
    QStandardItemModel::appendRow(items);
    emit sig_rowCountChanged(uint(rowCount()));
}

void SrchTableModel::updateRow(const QSharedPointer<WyvNetDevice> &device)
{
    if (!device) {
        LOG_CERROR("main").noquote() << kTag << "dev is null";
        return;
    }
    const QString sn = device->serialNumber();
    for (int row = 0; row < rowCount(); ++row) {
        if (item(row, ColSerial)->text() == sn) {
            updateRowAt(row, device);
            return;
        }
    }
}

void SrchTableModel::updateRowAt(int row, const QSharedPointer<WyvNetDevice> &device)
{
    if (!device) {
        LOG_CERROR("main").noquote() << kTag << "dev is null";
        return;
    }
    for (int column = ColAddress; column <= ColVersion; ++column) {
        item(row, column)->setText(columnText(device, column));
    }
}

void SrchTableModel::removeRow(const QString &sn)
{
    // A serial can stand in more than one row; a lost device takes all of
    // them along.
    for (int row = rowCount() - 1; row >= 0; --row) {
        if (item(row, ColSerial)->text() == sn) {
            QStandardItemModel::removeRow(row);
        }
    }
    emit sig_rowCountChanged(uint(rowCount()));
}

QStandardItem *centredItem(const QString &text)
{
    auto *item = new QStandardItem(text);
    item->setEditable(false);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

QStandardItem *checkItem()
{
    QStandardItem *check = centredItem(QString());
    check->setCheckable(true);
    check->setCheckState(Qt::Unchecked);
    return check;
}

QHash<QString, int> serialRows(const QStandardItemModel *model, int column)
{
    QHash<QString, int> rows;
    rows.reserve(model->rowCount());
    for (int row = model->rowCount() - 1; row >= 0; --row) {
        rows.insert(model->item(row, column)->text(), row);  // the lowest row wins
    }
    return rows;
}

SrchProxyModel::SrchProxyModel(int firstFilterColumn, int lastFilterColumn, int addressColumn, QObject *parent)
    : QSortFilterProxyModel(parent),
      firstFilterColumn(firstFilterColumn),
      lastFilterColumn(lastFilterColumn),
      addressColumn(addressColumn)
{
    setDynamicSortFilter(false);
}

void SrchProxyModel::setFilterText(const QString &text)
{
    filter = text;
    invalidateFilter();
    if (!text.isEmpty()) {
        return;
    }
    // Each sort is stable: replaying the steps oldest first lets the latest
    // decide and the earlier ones break its ties.
    sort(-1);
    for (const QPair<int, Qt::SortOrder> &step : sortSteps) {
        sort(step.first, step.second);
    }
}

void SrchProxyModel::addSortColumn(int column, Qt::SortOrder order)
{
    for (int i = 0; i < sortSteps.size(); ++i) {
        if (sortSteps.at(i).first == column) {
            sortSteps.removeAt(i);
            break;
        }
    }
    sortSteps.append({column, order});
}

bool SrchProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (filter.isEmpty()) {
        return true;
    }
    const QAbstractItemModel *source = sourceModel();
    for (int column = firstFilterColumn; column <= lastFilterColumn; ++column) {
        if (source->index(sourceRow, column, sourceParent).data().toString().contains(filter, Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

bool SrchProxyModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    if (left.column() == addressColumn && right.column() == addressColumn) {
        const QString a = left.data().toString();
        const QString b = right.data().toString();
        if (QUIHelper::isIP(a) && QUIHelper::isIP(b)) {
            return quint32(QUIHelper::ipv4StringToInt(a)) < quint32(QUIHelper::ipv4StringToInt(b));
        }
    }
    return QSortFilterProxyModel::lessThan(left, right);
}
