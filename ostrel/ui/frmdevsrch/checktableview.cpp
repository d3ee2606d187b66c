#include "checktableview.h"

#include <QHeaderView>
#include <QStandardItemModel>

#include "app/appdata.h"
#include "checkboxheaderview.h"
#include "helper/quihelper.h"
#include "srchtablemodel.h"

namespace {

constexpr int kCheckColumn = 0;

bool isChecked(const QAbstractItemModel *model, int row)
{
    return model->index(row, kCheckColumn).data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

}  // namespace

CheckTableView::CheckTableView(QStandardItemModel *rows, SrchProxyModel *shown, SrchProxyModel *order,
                               int serialColumn, QWidget *parent)
    : QTableView(parent), rows(rows), shownProxy(shown), orderProxy(order), serialColumn(serialColumn)
{
    rows->setParent(this);
    shown->setParent(this);
    order->setParent(this);
    header = new CheckBoxHeaderView(Qt::Horizontal, this);
    setMouseTracking(true);
    shownProxy->setSourceModel(rows);
    orderProxy->setSourceModel(rows);
    setModel(shownProxy);
    setHorizontalHeader(header);
}

void CheckTableView::initTable(const QList<int> &small, const QList<int> &large)
{
    int width = 0;
    int height = 0;
    QUIHelper::getScreenResolution(width, height);
    const bool smallScreen = QUIHelper::getWindowsScalingFactor() == 1.25 && width == 1920 && height == 1080;
    const QList<int> &widths = smallScreen ? small : large;
    for (int column = 0; column < widths.size(); ++column) {
        setColumnWidth(column, widths.at(column));
    }
    setShowGrid(false);
    QUIHelper::initTableView(this, AppData::TableRowHeight, true, false, true, true);
    header->setFixedHeight(AppData::TableHeaderHeight);
    header->moveCheckBox(kCheckColumn, 6, 10);
    header->setSectionResizeMode(kCheckColumn, QHeaderView::Fixed);
    verticalHeader()->setVisible(false);
    header->setVisible(true);
    setInputMethodHints(Qt::ImhHiddenText);
    setSortingEnabled(false);
    header->setSortIndicatorShown(true);
    // Set before the handler is connected, so it sorts nothing.
    header->setSortIndicator(kCheckColumn, Qt::DescendingOrder);
    connect(header, &CheckBoxHeaderView::sig_checkBoxChanged, this,
            &CheckTableView::onHeaderViewCheckBoxStateChanged);
    connect(header, &QHeaderView::sortIndicatorChanged, this, &CheckTableView::onSortIndicatorChanged);
    connect(this, &QTableView::clicked, this, &CheckTableView::onClicked);
}

void CheckTableView::onSortIndicatorChanged(int column, Qt::SortOrder order)
{
    shownProxy->addSortColumn(column, order);
    orderProxy->sort(column, order);
    sortByColumn(column, order);
}

QStringList CheckTableView::getCheckedSerialNumbers() const
{
    QStringList serials;
    for (int row = 0; row < orderProxy->rowCount(); ++row) {
        if (isChecked(orderProxy, row)) {
            serials << orderProxy->index(row, serialColumn).data().toString();
        }
    }
    return serials;
}

QString CheckTableView::serialAt(const QModelIndex &shownIndex) const
{
    return shownProxy->index(shownIndex.row(), serialColumn).data().toString();
}

void CheckTableView::uncheckAll()
{
    emit header->sig_checkBoxChanged(Qt::Unchecked);
}

void CheckTableView::resetSortIndicator()
{
    header->setSortIndicator(-1, Qt::AscendingOrder);
}

void CheckTableView::setFilterText(QString text)
{
    shownProxy->setFilterText(text);
    updateHeaderCheckState();
}

void CheckTableView::updateHeaderCheckState()
{
    const int shown = shownProxy->rowCount();
    int checked = 0;
    for (int row = 0; row < shown; ++row) {
        checked += isChecked(shownProxy, row) ? 1 : 0;
    }
    int state = Qt::PartiallyChecked;
    if (checked == 0) {
        state = Qt::Unchecked;
    } else if (checked == shown) {
        state = Qt::Checked;
    }
    header->updateCheckBoxState(state);
}

void CheckTableView::updateCheckedRowCount()
{
    uint count = 0;
    for (int row = 0; row < rows->rowCount(); ++row) {
        count += isChecked(rows, row) ? 1 : 0;
    }
    emit sig_checkedRowCountChanged(count);
}

void CheckTableView::onClicked(const QModelIndex &index)
{
    if (index.isValid() && index.column() == kCheckColumn) {
        updateHeaderCheckState();
        updateCheckedRowCount();
    }
}

void CheckTableView::onHeaderViewCheckBoxStateChanged(int state)
{
    const Qt::CheckState to = state == Qt::Unchecked ? Qt::Unchecked : Qt::Checked;
    for (int row = 0; row < shownProxy->rowCount(); ++row) {
        shownProxy->setData(shownProxy->index(row, kCheckColumn), to, Qt::CheckStateRole);
    }
    updateHeaderCheckState();
    updateCheckedRowCount();
}
