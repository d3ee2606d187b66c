#ifndef FRMDEVMGR_H
#define FRMDEVMGR_H

// The device manager page: the added devices above, the LAN search results
// below in a panel shown on request, and the overlays and the upgrade
// window that act on one or several of them. The page talks to no device:
// it reads and writes the process-wide device tables and speaks to the
// workers through the signal hub.

#include <QSharedPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

class AddedTableView;
class FrmAddDevice;
class FrmDevEdit;
class FrmDevUpgrade;
class FrmNetConf;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTableView;
class QTimer;
class QToolButton;
class SrchTableView;

class FrmDevMgr : public QWidget
{
    Q_OBJECT

public:
    explicit FrmDevMgr(QWidget *parent = nullptr);
    ~FrmDevMgr() override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void initForm();
    void initWidget();
    void initSignalSlots();
    void onTableViewUpdate();
    void onSrchTableRowCountChanged(uint rows);
    void onAddedTableRowCountChanged(uint rows);
    void on_btnSearch_clicked();
    void on_btnBatchAdd_clicked();
    void onSrchTableNetConfig(QString sn);
    void on_btnOnlineDevice_clicked();
    void on_btnBatchDelete_clicked();
    void on_btnAddManually_clicked();
    void on_btnRefreshAdd_clicked();
    void on_btnUpgrade_clicked();
    void on_btnOneClickIPSetup_clicked();
    void onAddedTableNetConfig(QString sn);
    void onAddedTableEditDev(QString sn);
    void onAddedTableRemoveDev(QString sn);
    void onDeviceSearched(QString sn);
    void onDeviceLost(QString sn);
    void onAddDevice(QString group, QString sn);
    void onRemoveDevice(QString sn);
    void onAddDeviceManually(QVariant var);
    void onRenameGroup(QString oldName, QString newName);
    void onSubWidgetUpgradeBtnClicked(int devCount);

private:
    void buildForm();
    QToolButton *addClearButton(QLineEdit *edit);
    bool selectGroup(QString &group);
    // Disables `table` under the busy indicator for one search cycle.
    void runSearchCycle(QTableView *table);
    void onCmdResult(const QString &sn, int lvl, const QString &result, bool popup);
    void onUpgradeDone();
    void onUpgradeAbort();
    void setOperationsEnabled(bool enabled);
    void releaseAfterUpgrade();
    // Whether another device fits under the limit; tells the user when not.
    bool roomForMore();

    // The form.
    QSplitter *splitter = nullptr;
    QWidget *widgetAdded = nullptr;
    QLabel *labelAddedCount = nullptr;
    QPushButton *btnOnlineDevice = nullptr;
    QPushButton *btnBatchDelete = nullptr;
    QPushButton *btnAddManually = nullptr;
    QPushButton *btnRefreshAdd = nullptr;
    QPushButton *btnUpgrade = nullptr;
    QPushButton *btnOneClickIPSetup = nullptr;
    QLineEdit *lEditAddedTabFilter = nullptr;
    QFrame *addedGridFrame = nullptr;
    QWidget *widgetSearched = nullptr;
    QLabel *labelSearchedCount = nullptr;
    QPushButton *btnSearch = nullptr;
    QPushButton *btnBatchAdd = nullptr;
    QPushButton *btnCloseSearchTable = nullptr;
    QLineEdit *lEditSearchTabFilter = nullptr;
    QFrame *srchGridFrame = nullptr;

    QToolButton *tbtnSearchFilterClose = nullptr;
    QToolButton *tbtnAddedFilterClose = nullptr;
    FrmNetConf *frmNetConf = nullptr;
    FrmDevEdit *frmDevEdit = nullptr;
    FrmAddDevice *frmAddDevice = nullptr;
    QSharedPointer<QTimer> refreshTimer;
    SrchTableView *srchTableView = nullptr;
    AddedTableView *addedTableView = nullptr;
    FrmDevUpgrade *frmDevUpgrade = nullptr;
    int pendingUpgrades = 0;
};

#endif  // FRMDEVMGR_H
