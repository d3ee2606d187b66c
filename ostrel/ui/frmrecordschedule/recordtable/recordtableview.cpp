/*
 * Shows the scheduled devices through a sorting proxy and draws each record icon with one of four
 * shared delegates, picked by recording state and hover. Reports from the worker are stored by
 * serial number and applied to the row that shows it now. Qt ties a row delegate to the view row,
 * not to the device, so onEntered assigns all rows anew after sorting or removal has moved them.
 * View rows are proxy rows and must be mapped before the source model is used.
 */
#include "recordtableview.h"

#include <QHeaderView>

#include "app/appdata.h"
#include "helper/quihelper.h"
#include "ipc/ipcevent.h"
#include "ipc/ipchelper.h"
#include "recordtablemodel.h"
#include "ui/frmdevsrch/tableviewbtndelegate.h"

namespace {

TableViewBtnDelegate *makeDelegate(bool recording, bool hovered, QObject *parent)
{
    const QString icon = recording ? QStringLiteral("record_on.svg") : QStringLiteral("record_off.svg");
    auto *delegate = new TableViewBtnDelegate(parent);
    delegate->setButtons({QStringLiteral(":/primary/") + icon}, {QStringLiteral(":/disabled/") + icon},
                         QStringLiteral("transparent"));
    delegate->setToolTips({recording ? RecordTableView::tr("Recording") : RecordTableView::tr("NoRecording")});
    delegate->setColumn(RecordTableModel::ColRecordState);
    if (hovered) {
        delegate->setBgColor(AppData::TableButtonBackgroundColor);
    }
    return delegate;
}

}  // namespace

RecordTableView::RecordTableView(QWidget *parent) : QTableView(parent)
{
    model_ = new RecordTableModel(this);
    proxy = new RecordTableProxyModel(this);
    proxy->setSourceModel(model_);
    setModel(proxy);
    for (int column = 0; column < RecordTableModel::ColumnCount; ++column) {
        setColumnWidth(column, 300);
    }
    setShowGrid(false);
    QUIHelper::initTableView(this, AppData::TableRowHeight, true, false, true, true);
    horizontalHeader()->setFixedHeight(AppData::TableHeaderHeight);
    verticalHeader()->setVisible(false);
    horizontalHeader()->setVisible(true);
    // Without mouse tracking, entered would be emitted only while a button is held down.
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSortingEnabled(false);
    horizontalHeader()->setSortIndicatorShown(true);
    // Set before the handler is connected, so rows keep their insertion order.
    horizontalHeader()->setSortIndicator(RecordTableModel::ColIp, Qt::DescendingOrder);
    connect(horizontalHeader(), &QHeaderView::sortIndicatorChanged, this, &RecordTableView::onSortIndicatorChanged);

    // The view does not take ownership of its delegates, so they are parented to it. All rows
    // share these four, so none of them may hold anything about a single row.
    notRecording = makeDelegate(false, false, this);
    notRecordingHover = makeDelegate(false, true, this);
    recordingPlain = makeDelegate(true, false, this);
    recordingHover = makeDelegate(true, true, this);
    // Serves the rows that have no delegate of their own yet, so a new row starts with the
    // not-recording icon.
    setItemDelegate(notRecording);

    connect(this, &QTableView::entered, this, &RecordTableView::onEntered, Qt::UniqueConnection);
    connect(IPCEvent::Instance(), &IPCEvent::sig_updateRecordState, this, &RecordTableView::onUpdateRecordState,
            Qt::UniqueConnection);
}

void RecordTableView::onSortIndicatorChanged(int column, Qt::SortOrder order)
{
    proxy->sort(column, order);
    sortByColumn(column, order);
}

void RecordTableView::appendRow(QString sn)
{
    model_->appendRow(IPCHelper::getAddedDevice(sn));
}

void RecordTableView::removeRow(QString sn)
{
    model_->removeRow(sn);
    // Forgetting the state lets a device that is added again start as not recording.
    recordingOf.remove(sn);
}

int RecordTableView::rowCount() const
{
    return model_->rowCount();
}

void RecordTableView::updateRows()
{
    model_->updateRows();
}

QStringList RecordTableView::getSelectedSerialNumbers() const
{
    QStringList serials;
    for (const QModelIndex &index : selectionModel()->selectedRows(RecordTableModel::ColSn)) {
        // The selection holds proxy indexes, while itemFromIndex expects one of the source model.
        serials << model_->itemFromIndex(proxy->mapToSource(index))->text();
    }
    return serials;
}

TableViewBtnDelegate *RecordTableView::delegateFor(bool recording, bool hovered) const
{
    if (recording) {
        return hovered ? recordingHover : recordingPlain;
    }
    return hovered ? notRecordingHover : notRecording;
}

QString RecordTableView::serialAtRow(int proxyRow) const
{
    return proxy->index(proxyRow, RecordTableModel::ColSn).data().toString();
}

void RecordTableView::onEntered(QModelIndex index)
{
    if (!index.isValid()) {
        return;
    }
    for (int row = 0; row < proxy->rowCount(); ++row) {
        const QString sn = serialAtRow(row);
        auto state = recordingOf.find(sn);
        if (state == recordingOf.end()) {
            // A device the worker has not reported on yet counts as not recording.
            state = recordingOf.insert(sn, false);
        }
        // Setting every row, not just the entered one, also takes the hover background off the row
        // the mouse has left.
        setItemDelegateForRow(row, delegateFor(state.value(), row == index.row()));
    }
}

void RecordTableView::onUpdateRecordState(QString sn, bool recording)
{
    // Stored even when no row shows the serial number, so that onEntered can use it for a row
    // added later.
    recordingOf[sn] = recording;
    for (int row = 0; row < proxy->rowCount(); ++row) {
        if (serialAtRow(row) == sn) {
            // Set without hover; the background comes back when the mouse enters another cell of
            // the row.
            setItemDelegateForRow(row, delegateFor(recording, false));
        }
    }
}
