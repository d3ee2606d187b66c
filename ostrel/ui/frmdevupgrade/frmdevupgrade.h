#ifndef FRMDEVUPGRADE_H
#define FRMDEVUPGRADE_H

// The firmware upgrade window of the device manager page: ticked added
// devices upgraded online from the catalogue or from a local file. It only
// validates the choice and sends one command to the setup worker; the
// outcome goes to the page.

#include <QSharedPointer>

#include "ui/frmlogin/dialogshell.h"
#include "wyvframelessdialog.h"

class DevUpTableView;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class WyvNetDevice;

class FrmDevUpgrade : public WyvFramelessDialog
{
    Q_OBJECT

public:
    explicit FrmDevUpgrade(QWidget *parent = nullptr);

    void appendDevice(QSharedPointer<WyvNetDevice> device);
    void removeDevice(QString sn);
    void updateDevices();

signals:
    void sig_upgradeClicked(int devCount);

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void initForm();
    void initWidgets();
    void initSignalSlots();
    void on_btnMenuClose_clicked();
    void on_btnOnlineCheck_clicked();
    void on_btnOnlineUpgrade_clicked();
    void on_btnBrowseFile_clicked();
    void on_btnLocalUpgrade_clicked();
    void on_comboBoxMethod_currentIndexChanged(int index);
    void onQueryLatestFwInfoResult(bool result);
    void onCheckedRowCountChanged(uint rows);
    void onCheckLocalUpgradeFileResult(QString file, bool ok);

private:
    void buildForm();
    void applyEnablingRule();
    // The ticked serial numbers when all are added and online, else empty
    // (after telling why).
    QStringList checkedOnlineSelection();

    DialogShell shell;
    DevUpTableView *tableView = nullptr;
    QComboBox *comboBoxMethod = nullptr;
    QGroupBox *groupBoxOnline = nullptr;
    QGroupBox *groupBoxLocal = nullptr;
    QPushButton *btnOnlineCheck = nullptr;
    QPushButton *btnOnlineUpgrade = nullptr;
    QLineEdit *lineEditLocalFile = nullptr;
    QPushButton *btnBrowseFile = nullptr;
    QPushButton *btnLocalUpgrade = nullptr;
};

#endif  // FRMDEVUPGRADE_H
