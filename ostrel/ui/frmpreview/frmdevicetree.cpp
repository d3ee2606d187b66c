// The device tree's items and the hub's requests it answers: devices and
// groups coming and going, their icons and names, the search filter and the
// whole-list and group requests turned into per-device ones.

#include "frmdevicetree.h"

#include <QLineEdit>

#include <algorithm>
#include <QToolButton>
#include <QTreeWidget>

#include "app/appdata.h"
#include "app/appevent.h"
#include "core_facade/wyvnetdevice.h"
#include "db/userdbv2.h"
#include "frmdvtr_log.h"
#include "ipc/ipcevent.h"
#include "ipc/ipchelper.h"
#include "helper/quihelper.h"

namespace {

const QSize kIconSize(20, 20);

QIcon svgIcon(const char *file)
{
    return QUIHelper::svg2ico(QLatin1String(file), kIconSize);
}

}  // namespace

// The order matters: initSignalSlots uses the tree widget and its delegate, and initOthers comes
// last because the tree receives the group it announces through the connections made just before.
FrmDeviceTree::FrmDeviceTree(QWidget *parent) : QWidget(parent)
{
    buildForm();
    initForm();
    initWidget();
    initAction();
    initSignalSlots();
    if (AppData::LoginMethod != 0) {
        initOthers();
    }
}

FrmDeviceTree::~FrmDeviceTree() = default;

// Call this once: the unique connections would refuse a repeat, but the queued ones are made
// without that flag and would deliver each signal twice.
void FrmDeviceTree::initSignalSlots()
{
    IPCEvent *ipc = IPCEvent::Instance();
    AppEvent *app = AppEvent::Instance();
    const auto unique = Qt::UniqueConnection;
    const auto queued = Qt::QueuedConnection;
    connect(ipc, &IPCEvent::sig_addDevice, this, &FrmDeviceTree::onAddDevice, unique);
    connect(ipc, &IPCEvent::sig_removeDevice, this, &FrmDeviceTree::onRemoveDevice, unique);
    // Status and preview changes share one slot, because the icon is worked out afresh from both.
    // Being queued, the slot may run after the device has left the tree, so it looks the item up
    // again.
    connect(ipc, &IPCEvent::sig_deviceStatusChaned, this, &FrmDeviceTree::slot_deviceStatusChaned, queued);
    connect(ipc, &IPCEvent::sig_devicePreviewChanged, this, &FrmDeviceTree::slot_deviceStatusChaned, queued);
    connect(app, &AppEvent::sig_videoWidgetFocusIn, this, &FrmDeviceTree::slot_videoWidgetFocusIn, queued);
    connect(app, &AppEvent::sig_ptzMousePressed, this, &FrmDeviceTree::slot_ptzMousePressed, queued);
    connect(app, &AppEvent::sig_ptzMouseReleased, this, &FrmDeviceTree::slot_ptzMouseReleased, queued);
    connect(app, &AppEvent::sig_ptzPresetPostionCmd, this, &FrmDeviceTree::slot_ptzPresetPostionCmd, queued);
    connect(ipc, &IPCEvent::sig_switchDevGroup, this, &FrmDeviceTree::onSwitchDevGroup, unique);
    connect(ipc, &IPCEvent::sig_deviceNameChanged, this, &FrmDeviceTree::slot_deviceNameChaned, queued);
    connect(ipc, &IPCEvent::sig_startPreviewAll, this, &FrmDeviceTree::onStartPreviewAll, unique);
    // onStopPreviewAll and onStopPreviewGroup each have two overloads, so the one meant has to be
    // named.
    connect(ipc, &IPCEvent::sig_stopPreviewAll, this, QOverload<bool>::of(&FrmDeviceTree::onStopPreviewAll), unique);
    connect(ipc, &IPCEvent::sig_startPreviewGroup, this, &FrmDeviceTree::onStartPreviewGroup, unique);
    connect(ipc, &IPCEvent::sig_stopPreviewGroup, this,
            QOverload<const QString &, bool>::of(&FrmDeviceTree::onStopPreviewGroup), unique);
    connect(ipc, &IPCEvent::sig_addGroup, this, &FrmDeviceTree::onAddGroup, unique);
    connect(ipc, &IPCEvent::sig_startPatrolAll, this, &FrmDeviceTree::onStartPatrolAll, unique);
    connect(ipc, &IPCEvent::sig_stopPatrolAll, this, &FrmDeviceTree::onStopPatrolAll, unique);
    connect(ipc, &IPCEvent::sig_startPatrolGroup, this, &FrmDeviceTree::onStartPatrolGroup, unique);
    connect(ipc, &IPCEvent::sig_startRecordAll, this, &FrmDeviceTree::onStartRecordAll, unique);
    connect(ipc, &IPCEvent::sig_stopRecordAll, this, &FrmDeviceTree::onStopRecordAll, unique);
    connect(ipc, &IPCEvent::sig_startRecordGroup, this, &FrmDeviceTree::onStartRecordGroup, unique);
    connect(ipc, &IPCEvent::sig_stopRecordGroup, this, &FrmDeviceTree::onStopRecordGroup, unique);
    // The connection belongs to the delegate installed at this moment; a delegate set later would
    // need its own.
    connect(treeWidget->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
            &FrmDeviceTree::onTreeItemCloseEditor, unique);
    // This ties on_lEditSearch_textChanged to the child whose object name is lEditSearch, so that
    // child must be built and named by now.
    QMetaObject::connectSlotsByName(this);
}

// Runs for login methods other than 0. The group is registered with IPCHelper before the signal
// goes out, so listeners can already find it; the tree adds its own item in onAddGroup.
void FrmDeviceTree::initOthers()
{
    const QString name = tr("Default");
    IPCHelper::addGroup(name, false);
    emit IPCEvent::Instance()->sig_addGroup(name);
}

// ---- items ----

QTreeWidgetItem *FrmDeviceTree::getTopItem()
{
    // The root is made on first need. Until then topItem is null, which the lookups below treat as
    // an empty tree.
    if (!topItem) {
        topItem = new QTreeWidgetItem(treeWidget, QStringList{tr("Device List")});
        topItem->setIcon(0, svgIcon(":/primary/dev_list.svg"));
        topItem->setData(0, KindRole, KindRoot);
    }
    return topItem;
}

QTreeWidgetItem *FrmDeviceTree::findGroupItem(const QString &group) const
{
    if (!topItem) {
        return nullptr;
    }
    for (int i = 0; i < topItem->childCount(); ++i) {
        // A group is known by its shown text alone, so the comparison is exact and case counts.
        if (topItem->child(i)->text(0) == group) {
            return topItem->child(i);
        }
    }
    return nullptr;
}

// Returns the existing item if there is one, so asking twice for a group does not double it. With
// create false, a missing group gives null and the tree stays as it is.
QTreeWidgetItem *FrmDeviceTree::getTreeGroupItem(const QString &group, bool create)
{
    QTreeWidgetItem *item = findGroupItem(group);
    if (item || !create) {
        return item;
    }
    item = new QTreeWidgetItem(getTopItem(), QStringList{group});
    item->setIcon(0, svgIcon(":/primary/dev_group.svg"));
    item->setData(0, KindRole, KindGroup);
    return item;
}

QIcon FrmDeviceTree::getDeviceIcon(const QString &serialNumber)
{
    // The connection is checked first: a device that is not connected gets the abnormal icon even
    // while its preview flag is set.
    if (IPCHelper::getDeviceConnectStatus(serialNumber) != ConnectSucceed) {
        return svgIcon(":/primary/ipc_abnormal.svg");
    }
    if (IPCHelper::getDeviceFlags(serialNumber) & DEV_FLAG_PREVIEW) {
        return svgIcon(":/primary/ipc_preview.svg");
    }
    return svgIcon(":/primary/ipc_idle.svg");
}

QTreeWidgetItem *FrmDeviceTree::findDeviceItemIn(QTreeWidgetItem *group, const QString &serialNumber) const
{
    // A null group gives null, so the result of findGroupItem can be passed in unchecked.
    for (int i = 0; group && i < group->childCount(); ++i) {
        if (group->child(i)->data(0, SerialRole).toString() == serialNumber) {
            return group->child(i);
        }
    }
    return nullptr;
}

QTreeWidgetItem *FrmDeviceTree::findDeviceItem(const QString &serialNumber) const
{
    for (int g = 0; topItem && g < topItem->childCount(); ++g) {
        if (QTreeWidgetItem *item = findDeviceItemIn(topItem->child(g), serialNumber)) {
            return item;
        }
    }
    return nullptr;
}

QTreeWidgetItem *FrmDeviceTree::appendDeviceItem(QTreeWidgetItem *group, const QString &serialNumber,
                                                 const QString &text)
{
    auto *item = new QTreeWidgetItem(group, QStringList{text});
    // The serial number is the device's identity in the tree; the text is only its name and may
    // change or repeat.
    item->setData(0, SerialRole, serialNumber);
    item->setToolTip(0, text);
    item->setData(0, KindRole, KindDevice);
    item->setIcon(0, getDeviceIcon(serialNumber));
    // Items in a collapsed group would stay out of sight. This opens every group, including those
    // the user had closed.
    treeWidget->expandAll();
    return item;
}

// Returns a copy of the serials, so the loops that emit requests do not walk live items while a
// handler adds or deletes some.
QStringList FrmDeviceTree::allSerials() const
{
    QStringList serials;
    for (int g = 0; topItem && g < topItem->childCount(); ++g) {
        QTreeWidgetItem *group = topItem->child(g);
        for (int i = 0; i < group->childCount(); ++i) {
            serials << group->child(i)->data(0, SerialRole).toString();
        }
    }
    return serials;
}

// An unknown group gives an empty list, so the preview and record requests for it send nothing.
QStringList FrmDeviceTree::groupSerials(const QString &group) const
{
    QStringList serials;
    QTreeWidgetItem *item = findGroupItem(group);
    for (int i = 0; item && i < item->childCount(); ++i) {
        serials << item->child(i)->data(0, SerialRole).toString();
    }
    return serials;
}

void FrmDeviceTree::discardItem(QTreeWidgetItem *item)
{
    // pendingEdit must not outlive its item, or it would point at freed memory. topItem is not
    // reset here, so the root is not to be passed in.
    if (item == pendingEdit) {
        pendingEdit = nullptr;
    }
    // Deleting an item takes it out of its parent or the tree first.
    delete item;
}

void FrmDeviceTree::onAddDevice(const QString &group, const QString &serialNumber)
{
    QTreeWidgetItem *groupItem = getTreeGroupItem(group, true);
    const IPCHelper::DevicePtr device = IPCHelper::getAddedDevice(serialNumber);
    if (device.isNull()) {
        frmdvtr::error(QStringLiteral("%1 not find").arg(serialNumber));
        return;
    }
    appendDeviceItem(groupItem, serialNumber, device->getAlias());
    // Only login method 0 keeps devices in the database through this slot; for the others the tree
    // item is all that is added.
    if (AppData::LoginMethod != 0) {
        return;
    }
    const QList<DbDevice> rows = IPCHelper::getDbDevices();
    // A serial that already has a row is updated instead of inserted, so adding a stored device
    // again makes no second row.
    const bool stored = std::any_of(rows.begin(), rows.end(),
                                    [&](const DbDevice &row) { return row.basic.SN == serialNumber; });
    if (stored) {
        IPCHelper::updateDeviceInfoInDb(device);
    } else {
        IPCHelper::addDeviceToDb(device);
    }
}

void FrmDeviceTree::onRemoveDevice(const QString &serialNumber)
{
    frmdvtr::info(QStringLiteral("del dev tree ") + serialNumber);
    if (QTreeWidgetItem *item = findDeviceItem(serialNumber)) {
        discardItem(item);
    }
    // The row is removed even when the tree held no item for the serial.
    if (AppData::LoginMethod == 0) {
        IPCHelper::removeDeviceFromDb(serialNumber);
    }
}

void FrmDeviceTree::slot_deviceStatusChaned(const QString &serialNumber)
{
    if (QTreeWidgetItem *item = findDeviceItem(serialNumber)) {
        item->setIcon(0, getDeviceIcon(serialNumber));
    }
}

void FrmDeviceTree::slot_deviceNameChaned(const QString &serialNumber, const QString &devName)
{
    // The tooltip repeats the name, so both are set together, as appendDeviceItem does.
    if (QTreeWidgetItem *item = findDeviceItem(serialNumber)) {
        item->setText(0, devName);
        item->setToolTip(0, devName);
    }
}

void FrmDeviceTree::slot_videoWidgetFocusIn(const QString &serialNumber)
{
    if (serialNumber.isEmpty()) {
        // Current item and selection are separate in Qt, so both are cleared when the focused
        // video has no device. A serial that is not in the tree leaves the selection as it was.
        treeWidget->setCurrentItem(nullptr);
        treeWidget->clearSelection();
        return;
    }
    if (QTreeWidgetItem *item = findDeviceItem(serialNumber)) {
        treeWidget->setCurrentItem(item);
    }
}

void FrmDeviceTree::onSwitchDevGroup(const QString &oldGroup, const QString &newGroup, const QString &sn)
{
    if (!topItem) {
        return;
    }
    // Only the old group is searched; a device that is not there is left alone, and the new group
    // is not created for it.
    QTreeWidgetItem *item = findDeviceItemIn(findGroupItem(oldGroup), sn);
    if (!item) {
        return;
    }
    // The name is copied before discardItem deletes the item that holds it. The device gets a new
    // item at the end of the new group, with a freshly chosen icon; the old group stays even when
    // it is now empty.
    const QString text = item->text(0);
    discardItem(item);
    appendDeviceItem(getTreeGroupItem(newGroup, true), sn, text);
}

void FrmDeviceTree::onAddGroup(const QString &group)
{
    getTreeGroupItem(group, true);
    treeWidget->expandAll();
}

// ---- search ----

void FrmDeviceTree::on_lEditSearch_textChanged(const QString &text)
{
    tbtnFilterClose->setVisible(!text.isEmpty());
    for (int g = 0; topItem && g < topItem->childCount(); ++g) {
        QTreeWidgetItem *group = topItem->child(g);
        for (int i = 0; i < group->childCount(); ++i) {
            QTreeWidgetItem *device = group->child(i);
            // Every name contains the empty text, so clearing the search shows all devices again.
            // "cam" keeps "FrontCam" and hides "Door"; the group items themselves are not hidden.
            device->setHidden(!device->text(0).contains(text, Qt::CaseInsensitive));
        }
    }
}

void FrmDeviceTree::slot_tBtnSearchClose_clicked()
{
    // Clearing the field emits textChanged, which lifts the filter and hides this button.
    lEditSearch->clear();
}

// ---- whole-list and group requests ----

void FrmDeviceTree::onStartPreviewAll()
{
    for (const QString &sn : allSerials()) {
        emit IPCEvent::Instance()->sig_startPreviewDevice(sn, 2, -1);
    }
}

void FrmDeviceTree::onStopPreviewAll(bool clearDb)
{
    // The list is walked here and each device gets its own request; clearDb goes along unchanged
    // to each of them.
    for (const QString &sn : allSerials()) {
        emit IPCEvent::Instance()->sig_stopPreviewDevice(sn, clearDb, true);
    }
}

void FrmDeviceTree::onStopPreviewAll()
{
    // The form without an argument stands for clearDb true.
    onStopPreviewAll(true);
}

void FrmDeviceTree::onStartPreviewGroup(const QString &group)
{
    for (const QString &sn : groupSerials(group)) {
        emit IPCEvent::Instance()->sig_startPreviewDevice(sn, 2, -1);
    }
}

void FrmDeviceTree::onStopPreviewGroup(const QString &group, bool removeCompletely)
{
    for (const QString &sn : groupSerials(group)) {
        emit IPCEvent::Instance()->sig_stopPreviewDevice(sn, removeCompletely, true);
    }
}

void FrmDeviceTree::onStopPreviewGroup(const QString &group)
{
    onStopPreviewGroup(group, true);
}

// The states as the callers use them are 0 for stopped, 1 for all devices and 2 for one group. A
// null group keeps the stored name: after patrolling "Yard" (2, "Yard"), a stop saves 0 and still
// "Yard".
void FrmDeviceTree::savePatrol(int state, const QString *group)
{
    // The whole record is read, changed and written back, so its other fields survive. Memory and
    // database get the same copy and must stay in step.
    PatrolPara patrol = AppData::patrolPara();
    patrol.State = state;
    if (group) {
        patrol.Group = *group;
    }
    AppData::setPatrolPara(patrol);
    UserDBV2::Instance()->updatePatrolPara(patrol);
}

void FrmDeviceTree::onStartPatrolAll()
{
    // The request goes out before the state is saved, so a handler that runs at once still reads
    // the previous patrol state.
    emit IPCEvent::Instance()->sig_startPatrol(allSerials());
    savePatrol(1, nullptr);
}

void FrmDeviceTree::onStopPatrolAll()
{
    emit IPCEvent::Instance()->sig_stopPatrol();
    savePatrol(0, nullptr);
}

void FrmDeviceTree::onStartPatrolGroup(const QString &group)
{
    // Patrol takes the serials as one list in a single signal, unlike preview and recording, which
    // send one signal per device.
    emit IPCEvent::Instance()->sig_startPatrol(groupSerials(group));
    savePatrol(2, &group);
}

void FrmDeviceTree::onStartRecordAll()
{
    for (const QString &sn : allSerials()) {
        emit IPCEvent::Instance()->sig_startRecord(sn);
    }
}

void FrmDeviceTree::onStopRecordAll()
{
    for (const QString &sn : allSerials()) {
        emit IPCEvent::Instance()->sig_stopRecord(sn);
    }
}

void FrmDeviceTree::onStartRecordGroup(const QString &group)
{
    // The group is resolved to its devices at the moment of the request; a device that joins the
    // group afterwards is not included.
    for (const QString &sn : groupSerials(group)) {
        emit IPCEvent::Instance()->sig_startRecord(sn);
    }
}

void FrmDeviceTree::onStopRecordGroup(const QString &group)
{
    for (const QString &sn : groupSerials(group)) {
        emit IPCEvent::Instance()->sig_stopRecord(sn);
    }
}
