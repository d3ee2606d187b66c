#ifndef DEVUPTABLEVIEW_H
#define DEVUPTABLEVIEW_H

// The firmware upgrade table: ticks in column 0, a check-all header box over
// the shown rows, and a second proxy sorted like the shown one from which
// the ticked serial numbers are read in the shown order.

#include <QSharedPointer>
#include <QStringList>
#include <QTableView>

class CheckBoxHeaderView;
class DevUpProxyModel;
class DevUpTableModel;
class WyvNetDevice;

class DevUpTableView : public QTableView
{
    Q_OBJECT

public:
    explicit DevUpTableView(QWidget *parent = nullptr);

    void appendRow(QSharedPointer<WyvNetDevice> device);
    void removeRow(QString sn);
    // Recomputes every row from its device; returns the row count.
    int updateRows();
    QStringList getCheckedSerialNumbers() const;
    // Some ticked row's device has a newer catalogue firmware, asked afresh.
    bool hasCheckedUpgradable() const;

    DevUpTableModel *tableModel() const { return sourceRows; }

signals:
    void sig_checkedRowCountChanged(uint rows);
    void sig_rowCountChanged(uint rows);

public slots:
    void onClicked(const QModelIndex &index);
    void onHeaderViewCheckBoxStateChanged(int state);

private:
    void initTable();
    void onSortIndicatorChanged(int column, Qt::SortOrder order);
    void updateHeaderCheckState();
    void updateCheckedRowCount();

    DevUpTableModel *sourceRows = nullptr;
    DevUpProxyModel *shownProxy = nullptr;
    DevUpProxyModel *orderProxy = nullptr;
    CheckBoxHeaderView *header = nullptr;
};

#endif  // DEVUPTABLEVIEW_H
