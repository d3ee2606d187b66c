#ifndef ADDEDTABLEVIEW_H
#define ADDEDTABLEVIEW_H

// The added-device table: "Edit", "Network" and "Delete" per row that can
// be switched off as a whole, and the row under the mouse highlighted.

#include <QSharedPointer>

#include "ui/frmdevsrch/checktableview.h"

class AddedTableModel;
class TableViewBtnDelegate;
class WyvNetDevice;

class AddedTableView : public CheckTableView
{
    Q_OBJECT

public:
    explicit AddedTableView(QWidget *parent = nullptr);
    ~AddedTableView() override;

    void appendRow(QSharedPointer<WyvNetDevice> device);
    void removeRow(QString sn);
    void updateRows();
    void setButtonsEnabled(bool enabled);
    void setUpgradeState(QString sn, int state, QString text);

    AddedTableModel *tableModel() const { return sourceRows; }

signals:
    void sig_btnEditDevClicked(QString sn);
    void sig_btnNetConfigClicked(QString sn);
    void sig_btnRemoveDevClicked(QString sn);

public slots:
    void onTableOperationBtnClick(const QModelIndex &index, int btnIndex);
    void onEntered(const QModelIndex &index);

protected:
    void leaveEvent(QEvent *event) override;

private:
    TableViewBtnDelegate *plainDelegate() const { return buttonsEnabled ? plain : plainDisabled; }
    TableViewBtnDelegate *hoverDelegate() const { return buttonsEnabled ? hover : hoverDisabled; }

    AddedTableModel *sourceRows = nullptr;
    TableViewBtnDelegate *plain = nullptr;
    TableViewBtnDelegate *hover = nullptr;
    TableViewBtnDelegate *plainDisabled = nullptr;
    TableViewBtnDelegate *hoverDisabled = nullptr;
    bool buttonsEnabled = true;
};

#endif  // ADDEDTABLEVIEW_H
