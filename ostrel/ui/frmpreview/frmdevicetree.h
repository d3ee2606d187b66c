#ifndef FRMDEVICETREE_H
#define FRMDEVICETREE_H

// The live view's device column: a search box over a tree of the groups and
// the added devices. It shows each device's state by its icon, offers the
// menus of the whole list, a group and a device, is the drag source of
// devices for the live cells, and turns the PTZ panel's input into PTZ
// commands for the selected device. It reaches the rest of the client only
// through the hubs, the device tables and the patrol record.
//
// Items: the root (kind 0), groups under it (kind 1, found by text) and
// devices under the groups (kind 2, the serial number in the user role,
// found by it: the first match in group and then child order).

#include <QAbstractItemDelegate>
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QAction;
class QLineEdit;
class QMenu;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

class FrmDeviceTree : public QWidget
{
    Q_OBJECT

public:
    // The item roles beside the text.
    static constexpr int SerialRole = Qt::UserRole;
    static constexpr int KindRole = Qt::UserRole + 1;
    static constexpr int OldNameRole = Qt::UserRole + 2;  // while a group is renamed
    enum ItemKind { KindRoot = 0, KindGroup = 1, KindDevice = 2 };

    explicit FrmDeviceTree(QWidget *parent = nullptr);
    ~FrmDeviceTree() override;

    QTreeWidgetItem *getTopItem();
    // The first group item of that text; with create, one is appended under
    // the root when there is none.
    QTreeWidgetItem *getTreeGroupItem(const QString &group, bool create);
    static QIcon getDeviceIcon(const QString &serialNumber);

public slots:
    void initForm();
    void initWidget();
    void initSignalSlots();
    void initAction();
    void initOthers();
    void on_lEditSearch_textChanged(const QString &text);
    void slot_tBtnSearchClose_clicked();
    void onAddDevice(const QString &group, const QString &serialNumber);
    void onRemoveDevice(const QString &serialNumber);
    void slot_deviceStatusChaned(const QString &serialNumber);
    void slot_deviceNameChaned(const QString &serialNumber, const QString &devName);
    void slot_videoWidgetFocusIn(const QString &serialNumber);
    void slot_ptzMousePressed(int position, const QString &strPosition);
    void slot_ptzMouseReleased(int position, const QString &strPosition);
    void slot_ptzPresetPostionCmd(int cmd, int preset);
    void onStartPreviewAll();
    void onStopPreviewAll(bool clearDb);
    void onStopPreviewAll();
    void onStartPreviewGroup(const QString &group);
    void onStopPreviewGroup(const QString &group, bool removeCompletely);
    void onStopPreviewGroup(const QString &group);
    void onStartPatrolAll();
    void onStopPatrolAll();
    void onStartPatrolGroup(const QString &group);
    void onStartRecordAll();
    void onStopRecordAll();
    void onStartRecordGroup(const QString &group);
    void onStopRecordGroup(const QString &group);
    void onSwitchDevGroup(const QString &oldGroup, const QString &newGroup, const QString &sn);
    void onAddGroup(const QString &group);
    void onTreeItemCloseEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildForm();
    // The press handling of the viewport; true when the event is consumed.
    bool viewportPress(QMouseEvent *event);
    bool viewportDoubleClick(QMouseEvent *event);
    void openMenu(QMenu *menu);
    void setMenuTexts();

    // List, group and device menu entries.
    void addGroupItem();
    void renameGroupItem();
    // Opens the item's editor from a zero-delay timer.
    void openEditorSoon(QTreeWidgetItem *item);
    void deleteGroup(const QString &name);
    void sortGroup(Qt::SortOrder order);
    // False, with the splash shown, while a patrol runs.
    bool patrolIsOff();

    QTreeWidgetItem *findDeviceItem(const QString &serialNumber) const;
    QTreeWidgetItem *findDeviceItemIn(QTreeWidgetItem *group, const QString &serialNumber) const;
    QTreeWidgetItem *findGroupItem(const QString &group) const;
    QTreeWidgetItem *appendDeviceItem(QTreeWidgetItem *group, const QString &serialNumber, const QString &text);
    // The serial numbers of all device items, or of one group's.
    QStringList allSerials() const;
    QStringList groupSerials(const QString &group) const;
    // Takes the item out of the tree and deletes it.
    void discardItem(QTreeWidgetItem *item);
    void savePatrol(int state, const QString *group);

    // The target of a PTZ press or preset: the current item when it is an
    // online device, else empty with the tip box shown.
    QString ptzTarget();
    void sendPtz(const QString &serialNumber, int cmd, int param);

    QLineEdit *lEditSearch = nullptr;
    QToolButton *tbtnFilterClose = nullptr;
    QTreeWidget *treeWidget = nullptr;
    QTreeWidgetItem *topItem = nullptr;
    // The group whose editor opens from the zero-delay timer; cleared when
    // that item goes first.
    QTreeWidgetItem *pendingEdit = nullptr;

    QMenu *listMenu = nullptr;
    QMenu *groupMenu = nullptr;
    QMenu *deviceMenu = nullptr;
    QList<QAction *> listActions;
    QList<QAction *> groupActions;
    QList<QAction *> deviceActions;
    QString menuSerial;  // the device last right-clicked
};

#endif  // FRMDEVICETREE_H
