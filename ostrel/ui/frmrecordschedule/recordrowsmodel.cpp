/*
 * A table model with one device per row, whose columns are chosen by the list of fields given to
 * the constructor. Rows are found again by the text in the serial column, which therefore acts as
 * their key. appendRow and updateRow share fieldText for the cell contents, and changes in the
 * number of rows are announced through sig_rowCountChanged.
 */
#include "recordrowsmodel.h"

#include "core_facade/wyvnetdevice.h"
#include "ipc/ipchelper.h"
#include "tarvlog/logger.h"
#include "ui/frmdevadded/addedtablemodel.h"
#include "ui/frmdevsrch/srchtablemodel.h"

// Inside this body the names fields and headers mean the parameters, already moved from;
// resetHeaders is a separate method and reads the members.
RecordRowsModel::RecordRowsModel(QList<Field> fields, QStringList headers, const char *logTag, QObject *parent)
    : QStandardItemModel(parent), fields(std::move(fields)), headers(std::move(headers)), logTag(logTag)
{
    resetHeaders();
}

void RecordRowsModel::resetHeaders()
{
    setColumnCount(int(fields.size()));
    setHorizontalHeaderLabels(headers);
}

QString RecordRowsModel::fieldText(const QSharedPointer<WyvNetDevice> &device, Field field)
{
    switch (field) {
    case Address:
        return SrchTableModel::columnText(device, SrchTableModel::ColAddress);
    case Name:
        return device->getAlias();
    case Type:
        return SrchTableModel::columnText(device, SrchTableModel::ColType);
    case ConnectState:
        return IPCHelper::getChannelStatusText(device->getConnectStatus());
    case Serial:
        return SrchTableModel::columnText(device, SrchTableModel::ColSerial);
    // These two have no text taken from the device. The empty result makes updateRow leave their
    // cells alone.
    case Check:
    case RecordState:
        break;
    }
    return QString();
}

// Derives the colour from the text already in the cell, so the text must be set before this is
// called.
void RecordRowsModel::colourState(QStandardItem *item) const
{
    item->setForeground(QBrush(QColor(AddedTableModel::statusColour(item->text()))));
}

void RecordRowsModel::appendRow(const QSharedPointer<WyvNetDevice> &device)
{
    if (!device) {
        LOG_CERROR("main").noquote() << logTag << "dev is null";
        return;
    }
    QList<QStandardItem *> items;
    for (Field field : fields) {
        QStandardItem *item = field == Check ? checkItem() : centredItem(fieldText(device, field));
        if (field == ConnectState) {
            colourState(item);
        }
        items << item;
    }
    QStandardItemModel::appendRow(items);
    emit sig_rowCountChanged(uint(rowCount()));
}

void RecordRowsModel::updateRow(const QSharedPointer<WyvNetDevice> &device)
{
    if (!device) {
        LOG_CERROR("main").noquote() << logTag << "dev is null";
        return;
    }
    // Rewrites the first row whose serial matches and stops there; a device without a row changes
    // nothing.
    const QString sn = device->serialNumber();
    const int key = serialColumn();
    for (int row = 0; row < rowCount(); ++row) {
        if (item(row, key)->text() != sn) {
            continue;
        }
        for (int column = 0; column < fields.size(); ++column) {
            if (fields.at(column) == Check) {
                continue;
            }
            // A field that reads empty now keeps what the cell showed.
            const QString text = fieldText(device, fields.at(column));
            if (text.isEmpty()) {
                continue;
            }
            QStandardItem *cell = item(row, column);
            cell->setText(text);
            if (fields.at(column) == ConnectState) {
                colourState(cell);
            }
        }
        return;
    }
}

void RecordRowsModel::updateRows()
{
    const int key = serialColumn();
    for (int row = 0; row < rowCount(); ++row) {
        // A serial no longer in the added list gives no device, and its row keeps its last
        // contents.
        const IPCHelper::DevicePtr device = IPCHelper::getDevice(DEV_LIST_ADDED, item(row, key)->text());
        if (device) {
            updateRow(device);
        }
    }
}

void RecordRowsModel::removeRow(const QString &sn)
{
    const int key = serialColumn();
    for (int row = 0; row < rowCount(); ++row) {
        if (item(row, key)->text() == sn) {
            QStandardItemModel::removeRow(row);
            // Leaving at once matters, as the rows after the removed one have moved up. The count
            // is announced even when no row matched.
            break;
        }
    }
    emit sig_rowCountChanged(uint(rowCount()));
}

// An index out of range, such as -1 for no selection, removes nothing but still announces the
// count.
void RecordRowsModel::removeRowAt(int row)
{
    if (row >= 0 && row < rowCount()) {
        QStandardItemModel::removeRow(row);
    }
    emit sig_rowCountChanged(uint(rowCount()));
}

void RecordRowsModel::clear()
{
    QStandardItemModel::clear();
    // The base clear also drops the columns and header labels, so they are set again for the next
    // appendRow.
    resetHeaders();
    emit sig_rowCountChanged(0);
}
