#ifndef FRMADDRECORDDEV_H
#define FRMADDRECORDDEV_H

// The sheet over the record schedule page that lists the added devices not
// yet scheduled; "Add" hands the ticked ones to the schedule.

#include <QWidget>

class AddRecordTableView;
class QLabel;
class QPushButton;

class FrmAddRecordDev : public QWidget
{
    Q_OBJECT

public:
    explicit FrmAddRecordDev(QWidget *parent = nullptr);

    AddRecordTableView *getTableView() const { return tableView; }

public slots:
    void initForm();
    void on_btnAdd_clicked();
    void on_btnCancel_clicked();

private:
    void buildWidgets();

    QWidget *widgetWork = nullptr;
    QWidget *widget = nullptr;
    QLabel *labTitle = nullptr;
    AddRecordTableView *tableView = nullptr;
    QPushButton *btnAdd = nullptr;
    QPushButton *btnCancel = nullptr;
};

#endif  // FRMADDRECORDDEV_H
