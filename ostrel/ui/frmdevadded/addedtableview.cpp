#include "addedtableview.h"

#include <QHeaderView>

#include "addedtablemodel.h"
#include "app/appdata.h"
#include "checkboxheaderview.h"
#include "core_facade/wyvnetdevice.h"
#include "helper/quihelper.h"
#include "ipc/ipchelper.h"
#include "tableviewbtndelegate.h"
#include "ui/frmdevsrch/checkedrows.h"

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

AddedTableView::AddedTableView(QWidget *parent) : QTableView(parent)
{
    shownProxy = new AddedProxyModel(this);
    orderProxy = new AddedProxyModel(this);
    sourceRows = new AddedTableModel(this);
    header = new CheckBoxHeaderView(Qt::Horizontal, this);
    plain = makeDelegate(false, true);
    hover = makeDelegate(true, true);
    plainDisabled = makeDelegate(false, false);
    hoverDisabled = makeDelegate(true, false);
    initTable();
    connect(header, &CheckBoxHeaderView::sig_checkBoxChanged, this,
            &AddedTableView::onHeaderViewCheckBoxStateChanged);
    connect(header, &QHeaderView::sortIndicatorChanged, this, &AddedTableView::onSortIndicatorChanged);
    connect(this, &QTableView::entered, this, &AddedTableView::onEntered);
    connect(this, &QTableView::clicked, this, &AddedTableView::onClicked);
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

void AddedTableView::initTable()
{
    setMouseTracking(true);
    shownProxy->setSourceModel(sourceRows);
    orderProxy->setSourceModel(sourceRows);
    setModel(shownProxy);
    setHorizontalHeader(header);
    int width = 0;
    int height = 0;
    QUIHelper::getScreenResolution(width, height);
    const bool smallScreen = QUIHelper::getWindowsScalingFactor() == 1.25 && width == 1920 && height == 1080;
    static const int kSmall[] = {30, 135, 135, 85, 70, 135, 180, 180, 150, 135, 135, 100};
    static const int kLarge[] = {30, 170, 170, 120, 100, 160, 210, 210, 170, 180, 170, 170};
    for (int column = 0; column < AddedTableModel::ColumnCount; ++column) {
        setColumnWidth(column, smallScreen ? kSmall[column] : kLarge[column]);
    }
    setShowGrid(false);
    QUIHelper::initTableView(this, AppData::TableRowHeight, true, false, true, true);
    header->setFixedHeight(AppData::TableHeaderHeight);
    header->moveCheckBox(AddedTableModel::ColCheck, 6, 10);
    header->setSectionResizeMode(AddedTableModel::ColCheck, QHeaderView::Fixed);
    verticalHeader()->setVisible(false);
    header->setVisible(true);
    setSortingEnabled(false);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(AddedTableModel::ColCheck, Qt::DescendingOrder);
    setItemDelegate(plain);
}

void AddedTableView::onSortIndicatorChanged(int column, Qt::SortOrder order)
{
    shownProxy->addSortColumn(column, order);
    orderProxy->sort(column, order);
    sortByColumn(column, order);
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

QStringList AddedTableView::getCheckedSerialNumbers() const
{
    QStringList serials;
    for (int row = 0; row < orderProxy->rowCount(); ++row) {
        if (checkedrows::isChecked(orderProxy, row, AddedTableModel::ColCheck)) {
            serials << orderProxy->index(row, AddedTableModel::ColSerial).data().toString();
        }
    }
    return serials;
}

void AddedTableView::uncheckAll()
{
    emit header->sig_checkBoxChanged(Qt::Unchecked);
}

void AddedTableView::resetSortIndicator()
{
    header->setSortIndicator(-1, Qt::AscendingOrder);
}

void AddedTableView::setFilterText(QString text)
{
    shownProxy->setFilterText(text);
    updateHeaderCheckState();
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

void AddedTableView::updateHeaderCheckState()
{
    header->updateCheckBoxState(checkedrows::headerState(shownProxy, AddedTableModel::ColCheck));
}

void AddedTableView::updateCheckedRowCount()
{
    emit sig_checkedRowCountChanged(checkedrows::checkedCount(sourceRows, AddedTableModel::ColCheck));
}

void AddedTableView::onClicked(const QModelIndex &index)
{
    if (index.isValid() && index.column() == AddedTableModel::ColCheck) {
        updateHeaderCheckState();
        updateCheckedRowCount();
    }
}

void AddedTableView::onHeaderViewCheckBoxStateChanged(int state)
{
    checkedrows::setAll(shownProxy, AddedTableModel::ColCheck, state != Qt::Unchecked);
    updateHeaderCheckState();
    updateCheckedRowCount();
}

void AddedTableView::onTableOperationBtnClick(const QModelIndex &index, int btnIndex)
{
    const QString sn = shownProxy->index(index.row(), AddedTableModel::ColSerial).data().toString();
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
