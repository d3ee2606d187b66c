#ifndef SRCHTABLEVIEW_H
#define SRCHTABLEVIEW_H

// The search-result table: ticks in column 0 with a check-all header box
// over the shown rows, a "Network" button per row, the row under the mouse
// highlighted, and a double click that adds the device to a chosen group.

#include <QStringList>
#include <QTableView>

class CheckBoxHeaderView;
class SrchProxyModel;
class SrchTableModel;
class TableViewBtnDelegate;

class SrchTableView : public QTableView
{
    Q_OBJECT

public:
    explicit SrchTableView(QWidget *parent = nullptr);
    ~SrchTableView() override;

    void appendRow(QString sn);
    void removeRow(QString sn);
    void updateRows();
    QStringList getCheckedSerialNumbers() const;
    void uncheckAll();
    void resetSortIndicator();
    void setFilterText(QString text);

    SrchTableModel *tableModel() const { return sourceRows; }
    TableViewBtnDelegate *plainDelegate() const { return plain; }
    TableViewBtnDelegate *hoverDelegate() const { return hover; }

signals:
    void sig_checkedRowCountChanged(uint rows);
    void sig_rowCountChanged(uint rows);
    void sig_btnNetConfigClicked(QString sn);

public slots:
    void onClicked(const QModelIndex &index);
    void onDoubleClicked(const QModelIndex &index);
    void onHeaderViewCheckBoxStateChanged(int state);
    void onTableOperationBtnClick(const QModelIndex &index, int btnIndex);
    void onEntered(const QModelIndex &index);

protected:
    void leaveEvent(QEvent *event) override;

private:
    void initTable();
    void onSortIndicatorChanged(int column, Qt::SortOrder order);
    // The chosen group, or empty when the chooser was cancelled.
    QString selectGroup();
    void updateHeaderCheckState();
    void updateCheckedRowCount();

    SrchProxyModel *shownProxy = nullptr;
    SrchProxyModel *orderProxy = nullptr;
    SrchTableModel *sourceRows = nullptr;
    CheckBoxHeaderView *header = nullptr;
    TableViewBtnDelegate *plain = nullptr;
    TableViewBtnDelegate *hover = nullptr;
};

#endif  // SRCHTABLEVIEW_H
