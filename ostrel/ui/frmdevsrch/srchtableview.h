#ifndef SRCHTABLEVIEW_H
#define SRCHTABLEVIEW_H

// The search-result table: a "Network" button per row, the row under the
// mouse highlighted, and a double click that adds the device to a chosen
// group.

#include "checktableview.h"

class SrchTableModel;
class TableViewBtnDelegate;

class SrchTableView : public CheckTableView
{
    Q_OBJECT

public:
    explicit SrchTableView(QWidget *parent = nullptr);
    ~SrchTableView() override;

    void appendRow(QString sn);
    void removeRow(QString sn);
    void updateRows();

    SrchTableModel *tableModel() const { return sourceRows; }
    TableViewBtnDelegate *plainDelegate() const { return plain; }
    TableViewBtnDelegate *hoverDelegate() const { return hover; }

signals:
    void sig_btnNetConfigClicked(QString sn);

public slots:
    void onDoubleClicked(const QModelIndex &index);
    void onTableOperationBtnClick(const QModelIndex &index, int btnIndex);
    void onEntered(const QModelIndex &index);

protected:
    void leaveEvent(QEvent *event) override;

private:
    // The chosen group, or empty when the chooser was cancelled.
    QString selectGroup();

    SrchTableModel *sourceRows = nullptr;
    TableViewBtnDelegate *plain = nullptr;
    TableViewBtnDelegate *hover = nullptr;
};

#endif  // SRCHTABLEVIEW_H
