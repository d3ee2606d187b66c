#ifndef CHECKTABLEVIEW_H
#define CHECKTABLEVIEW_H

// What the device tables share: ticks in one column with a check-all header
// box over the shown rows and a count over all rows, a shown proxy that
// filters and remembers its sort steps, a second proxy sorted like it but
// never filtered (the ticked serial numbers are read from it in the shown
// order), and the table's look.

#include <QStringList>
#include <QTableView>

class CheckBoxHeaderView;
class QStandardItemModel;
class SrchProxyModel;

class CheckTableView : public QTableView
{
    Q_OBJECT

public:
    QStringList getCheckedSerialNumbers() const;
    void uncheckAll();
    void resetSortIndicator();
    void setFilterText(QString text);

signals:
    void sig_checkedRowCountChanged(uint rows);
    void sig_rowCountChanged(uint rows);

public slots:
    void onClicked(const QModelIndex &index);
    void onHeaderViewCheckBoxStateChanged(int state);

protected:
    // The proxies become children of the view; the tick column is 0.
    CheckTableView(QStandardItemModel *rows, SrchProxyModel *shown, SrchProxyModel *order, int serialColumn,
                   QWidget *parent);

    // Grid, heights, header box and sort indicator; `small` widths on a
    // 1920 x 1080 screen at 125 % scaling, `large` ones elsewhere.
    void initTable(const QList<int> &small, const QList<int> &large);
    void updateHeaderCheckState();
    void updateCheckedRowCount();
    QString serialAt(const QModelIndex &shownIndex) const;

    QStandardItemModel *rows = nullptr;
    SrchProxyModel *shownProxy = nullptr;
    CheckBoxHeaderView *header = nullptr;

private:
    void onSortIndicatorChanged(int column, Qt::SortOrder order);

    SrchProxyModel *orderProxy = nullptr;
    int serialColumn = 0;
};

#endif  // CHECKTABLEVIEW_H
