#ifndef ADDEDTABLEVIEW_H
#define ADDEDTABLEVIEW_H

// The added-device table: ticks in column 0 with a check-all header box
// over the shown rows, "Edit", "Network" and "Delete" per row that can be
// switched off as a whole, and the row under the mouse highlighted.

#include <QSharedPointer>
#include <QStringList>
#include <QTableView>

class AddedProxyModel;
class AddedTableModel;
class CheckBoxHeaderView;
class TableViewBtnDelegate;
class WyvNetDevice;

class AddedTableView : public QTableView
{
    Q_OBJECT

public:
    explicit AddedTableView(QWidget *parent = nullptr);
    ~AddedTableView() override;

    void appendRow(QSharedPointer<WyvNetDevice> device);
    void removeRow(QString sn);
    void updateRows();
    QStringList getCheckedSerialNumbers() const;
    void uncheckAll();
    void resetSortIndicator();
    void setFilterText(QString text);
    void setButtonsEnabled(bool enabled);
    void setUpgradeState(QString sn, int state, QString text);

    AddedTableModel *tableModel() const { return sourceRows; }

signals:
    void sig_checkedRowCountChanged(uint rows);
    void sig_rowCountChanged(uint rows);
    void sig_btnEditDevClicked(QString sn);
    void sig_btnNetConfigClicked(QString sn);
    void sig_btnRemoveDevClicked(QString sn);

public slots:
    void onClicked(const QModelIndex &index);
    void onHeaderViewCheckBoxStateChanged(int state);
    void onTableOperationBtnClick(const QModelIndex &index, int btnIndex);
    void onEntered(const QModelIndex &index);

protected:
    void leaveEvent(QEvent *event) override;

private:
    void initTable();
    void onSortIndicatorChanged(int column, Qt::SortOrder order);
    void updateHeaderCheckState();
    void updateCheckedRowCount();
    TableViewBtnDelegate *plainDelegate() const { return buttonsEnabled ? plain : plainDisabled; }
    TableViewBtnDelegate *hoverDelegate() const { return buttonsEnabled ? hover : hoverDisabled; }

    AddedProxyModel *shownProxy = nullptr;
    AddedProxyModel *orderProxy = nullptr;
    AddedTableModel *sourceRows = nullptr;
    CheckBoxHeaderView *header = nullptr;
    TableViewBtnDelegate *plain = nullptr;
    TableViewBtnDelegate *hover = nullptr;
    TableViewBtnDelegate *plainDisabled = nullptr;
    TableViewBtnDelegate *hoverDisabled = nullptr;
    bool buttonsEnabled = true;
};

#endif  // ADDEDTABLEVIEW_H
