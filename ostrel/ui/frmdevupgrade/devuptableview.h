#ifndef DEVUPTABLEVIEW_H
#define DEVUPTABLEVIEW_H

// The firmware upgrade table: ticks in column 0, a check-all header box over
// the shown rows, and a second proxy sorted like the shown one from which
// the ticked serial numbers are read in the shown order.

#include <QSharedPointer>

#include "ui/frmdevsrch/checktableview.h"

class DevUpTableModel;
class WyvNetDevice;

class DevUpTableView : public CheckTableView
{
    Q_OBJECT

public:
    explicit DevUpTableView(QWidget *parent = nullptr);

    void appendRow(QSharedPointer<WyvNetDevice> device);
    void removeRow(QString sn);
    // Recomputes every row from its device; returns the row count.
    int updateRows();
    // Some ticked row's device has a newer catalogue firmware, asked afresh.
    bool hasCheckedUpgradable() const;

    DevUpTableModel *tableModel() const { return sourceRows; }

private:
    DevUpTableModel *sourceRows = nullptr;
};

#endif  // DEVUPTABLEVIEW_H
