// The device tree's mouse handling, its three menus and the group edits the
// list and group menus start: adding, renaming (committed or reverted when
// the editor closes), sorting and deleting.

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QTreeWidget>

#include "app/appdata.h"
#include "app/appevent.h"
#include "frmdevicetree.h"
#include "ipc/ipcevent.h"
#include "ipc/ipchelper.h"
#include "helper/quihelper.h"

namespace {

// Turns mouse input on the device tree into menus, hub signals and group edits. A press first
// makes the item under the mouse current, and the group entries then act on that current item,
// while the device entries use the serial number kept in menuSerial. Adding or renaming a group
// passes through an editor opened from a zero-delay timer, and onTreeItemCloseEditor decides
// whether the typed name is kept. initAction has to run before a menu opens, because setMenuTexts
// addresses the entries by index.
QList<QAction *> blankActions(QMenu *menu, int count)
{
    QList<QAction *> actions;
    for (int i = 0; i < count; ++i) {
        actions << menu->addAction(QString());
    }
    return actions;
}

}  // namespace

// The entries are created without text, and the index in each list is their only identity. Counts
// and order here must match the text lists in setMenuTexts.
void FrmDeviceTree::initAction()
{
    listMenu = new QMenu(this);
    groupMenu = new QMenu(this);
    deviceMenu = new QMenu(this);
    listActions = blankActions(listMenu, 5);
    groupActions = blankActions(groupMenu, 8);
    deviceActions = blankActions(deviceMenu, 3);

    IPCEvent *ipc = IPCEvent::Instance();
    // Evaluated when an entry is triggered, not when it is connected, so it gives the group that
    // is current at that moment, or an empty string when there is none.
    auto groupName = [this] { return treeWidget->currentItem() ? treeWidget->currentItem()->text(0) : QString(); };

    connect(listActions[0], &QAction::triggered, this, [this] { addGroupItem(); });
    connect(listActions[1], &QAction::triggered, this, [this, ipc] {
        if (patrolIsOff()) {
            emit ipc->sig_startPreviewAll();
        }
    });
    connect(listActions[2], &QAction::triggered, this, [this, ipc] {
        if (patrolIsOff()) {
            emit ipc->sig_stopPreviewAll(true);
        }
    });
    // Recording is not held back by a running patrol; only the entries that start or stop previews
    // ask patrolIsOff.
    connect(listActions[3], &QAction::triggered, this, [ipc] { emit ipc->sig_startRecordAll(); });
    connect(listActions[4], &QAction::triggered, this, [ipc] { emit ipc->sig_stopRecordAll(); });

    connect(groupActions[0], &QAction::triggered, this, [this, ipc, groupName] {
        if (patrolIsOff()) {
            emit ipc->sig_startPreviewGroup(groupName());
        }
    });
    connect(groupActions[1], &QAction::triggered, this, [this, ipc, groupName] {
        if (patrolIsOff()) {
            emit ipc->sig_stopPreviewGroup(groupName(), true);
        }
    });
    connect(groupActions[2], &QAction::triggered, this,
            [ipc, groupName] { emit ipc->sig_startRecordGroup(groupName()); });
    connect(groupActions[3], &QAction::triggered, this,
            [ipc, groupName] { emit ipc->sig_stopRecordGroup(groupName()); });
    connect(groupActions[4], &QAction::triggered, this, [this] { sortGroup(Qt::DescendingOrder); });
    connect(groupActions[5], &QAction::triggered, this, [this] { sortGroup(Qt::AscendingOrder); });
    connect(groupActions[6], &QAction::triggered, this, [this] { renameGroupItem(); });
    connect(groupActions[7], &QAction::triggered, this, [this, groupName] { deleteGroup(groupName()); });

    connect(deviceActions[0], &QAction::triggered, this, [this, ipc] { emit ipc->sig_removeDevice(menuSerial); });
    connect(deviceActions[1], &QAction::triggered, this,
            [this, ipc] { emit ipc->sig_sendCommand2(CMD_REBOOT, menuSerial, QVariant(), QVariant()); });
    connect(deviceActions[2], &QAction::triggered, this,
            [this, ipc] { emit ipc->sig_sendCommand2(CMD_FULL_RECOVERY, menuSerial, QVariant(), QVariant()); });

    // Any login method but 0 loses the entries that add, rename or delete groups and the whole set
    // for devices. They are hidden rather than removed, so the indexes used by setMenuTexts stay
    // valid.
    if (AppData::LoginMethod != 0) {
        listActions[0]->setVisible(false);
        groupActions[6]->setVisible(false);
        groupActions[7]->setVisible(false);
        for (QAction *action : qAsConst(deviceActions)) {
            action->setVisible(false);
        }
    }
}

// Runs at each opening, so the texts follow the translation installed at that time. The loops are
// bounded by the text lists, so a text without a matching action would index past the end.
void FrmDeviceTree::setMenuTexts()
{
    const QStringList list{tr("Add Group"), tr("Start All Preview"), tr("Stop All Preview"), tr("Start All Record"),
                           tr("Stop All Record")};
    const QStringList group{tr("Start Group Preview"), tr("Stop Group Preview"), tr("Start Group Record"),
                            tr("Stop Group Record"),   tr("Descending Order"),   tr("Ascending Order"),
                            tr("Rename Group"),        tr("Delete Group")};
    const QStringList device{tr("Delete Device"), tr("Reboot"), tr("Factory Reset")};
    for (int i = 0; i < list.size(); ++i) {
        listActions[i]->setText(list.at(i));
    }
    for (int i = 0; i < group.size(); ++i) {
        groupActions[i]->setText(group.at(i));
    }
    for (int i = 0; i < device.size(); ++i) {
        deviceActions[i]->setText(device.at(i));
    }
}

void FrmDeviceTree::openMenu(QMenu *menu)
{
    setMenuTexts();
    // exec returns only after the menu has closed, and the chosen entry's handler has run by then.
    menu->exec(QCursor::pos());
}

bool FrmDeviceTree::patrolIsOff()
{
    if (AppData::patrolPara().State == 0) {
        return true;
    }
    QUIHelper::showSplashInfo(tr("Please turn off the patrol first"), AppData::FontPixelSize + 2, 0, 3, false, false);
    return false;
}

// ---- mouse ----

bool FrmDeviceTree::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == treeWidget->viewport()) {
        if (event->type() == QEvent::MouseButtonPress && viewportPress(static_cast<QMouseEvent *>(event))) {
            return true;
        }
        if (event->type() == QEvent::MouseButtonDblClick && viewportDoubleClick(static_cast<QMouseEvent *>(event))) {
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Runs before the tree handles the press itself and returns false on every path, so the tree's own
// selection and drag start still take place.
bool FrmDeviceTree::viewportPress(QMouseEvent *event)
{
    QTreeWidgetItem *item = treeWidget->itemAt(event->pos());
    // A press on empty space gives a null item and clears the current one, which also leaves the
    // PTZ slots without a target.
    treeWidget->setCurrentItem(item);
    if (!item) {
        return false;
    }
    const int kind = item->data(0, KindRole).toInt();
    if (event->button() == Qt::LeftButton && item != topItem) {
        if (kind == KindDevice) {
            emit AppEvent::Instance()->sig_focusDeviceWidget(item->data(0, SerialRole).toString());
        }
    } else if (event->button() == Qt::RightButton) {
        // The item must not be touched after openMenu returns: the delete entry of the group menu
        // may have destroyed it meanwhile.
        if (kind == KindRoot) {
            openMenu(listMenu);
        } else if (kind == KindGroup) {
            openMenu(groupMenu);
        } else {
            menuSerial = item->data(0, SerialRole).toString();
            openMenu(deviceMenu);
        }
    }
    return false;
}

// Only a device consumes the double click. On the root or a group it goes on to the tree, which
// can expand or collapse the item as usual.
bool FrmDeviceTree::viewportDoubleClick(QMouseEvent *event)
{
    QTreeWidgetItem *item = treeWidget->itemAt(event->pos());
    if (!item || item->data(0, KindRole).toInt() != KindDevice) {
        return false;
    }
    emit IPCEvent::Instance()->sig_startPreviewDevice(item->data(0, SerialRole).toString(), 0, -1);
    return true;
}

// ---- groups ----

void FrmDeviceTree::addGroupItem()
{
    // Passing the parent puts the item into the tree at once, but the group tables hear of it only
    // when the editor closes. No old name is stored, which marks this edit as an add.
    auto *item = new QTreeWidgetItem(getTopItem(), QStringList{tr("NewGroupName")});
    item->setIcon(0, QUIHelper::svg2ico(QStringLiteral(":/primary/dev_group.svg"), QSize(20, 20)));
    item->setData(0, KindRole, KindGroup);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    openEditorSoon(item);
}

void FrmDeviceTree::openEditorSoon(QTreeWidgetItem *item)
{
    // One pending item is enough: a second request before the timer fires replaces the first, the
    // first timer edits it and the second finds null.
    pendingEdit = item;
    // After the menu and the press that opened it are done with the focus,
    // or the editor would close at once.
    QTimer::singleShot(0, this, [this] {
        if (!pendingEdit) {
            return;
        }
        QTreeWidgetItem *edited = pendingEdit;
        pendingEdit = nullptr;
        // Going through null makes the next call a real change even if the item was already
        // current. It has to be current, since onTreeItemCloseEditor takes the edited item from
        // currentItem.
        treeWidget->setCurrentItem(nullptr);
        treeWidget->setCurrentItem(edited);
        treeWidget->editItem(edited);
    });
}

void FrmDeviceTree::renameGroupItem()
{
    QTreeWidgetItem *item = treeWidget->currentItem();
    if (!item) {
        return;
    }
    // A stored old name is what tells a rename from an add when the editor closes, and it is the
    // text to go back to.
    item->setData(0, OldNameRole, item->text(0));
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    openEditorSoon(item);
}

void FrmDeviceTree::sortGroup(Qt::SortOrder order)
{
    if (QTreeWidgetItem *item = treeWidget->currentItem()) {
        item->sortChildren(0, order);
    }
}

void FrmDeviceTree::deleteGroup(const QString &name)
{
    // Collected first, because the device items are deleted together with their group item and the
    // serial numbers could not be read from the tree afterwards.
    const QStringList serials = groupSerials(name);
    discardItem(findGroupItem(name));
    IPCHelper::removeGroup(name);
    emit IPCEvent::Instance()->sig_deleteGroup(name);
    for (const QString &sn : serials) {
        emit IPCEvent::Instance()->sig_removeDevice(sn);
    }
    // Deleting the last group creates a default one, so the list does not stay without a group to
    // hold devices.
    if (IPCHelper::getGroups().isEmpty()) {
        const QString fallback = tr("Default");
        IPCHelper::addGroup(fallback, true);
        emit IPCEvent::Instance()->sig_addGroup(fallback);
    }
}

// The hint is ignored, and the outcome is judged by the item's text alone. An add cancelled with
// its initial name untouched is therefore caught by the check for that name below.
void FrmDeviceTree::onTreeItemCloseEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    Q_UNUSED(editor);
    Q_UNUSED(hint);
    QTreeWidgetItem *item = treeWidget->currentItem();
    if (!item) {
        return;
    }
    const QString oldName = item->data(0, OldNameRole).toString();
    const QString newName = item->text(0);
    const bool rename = !oldName.isEmpty();
    // The stash serves this one edit; a later one stores its own.
    item->setData(0, OldNameRole, QVariant());

    // With a group "A" present, adding another "A" removes the new item silently, while renaming
    // "Lab" to "A" restores "Lab" and warns. Renaming "Lab" to an empty text restores it without a
    // message.
    if (newName.isEmpty() || IPCHelper::isGroupExist(newName)) {
        if (!rename) {
            discardItem(item);
            return;
        }
        item->setText(0, oldName);
        if (!newName.isEmpty()) {
            QUIHelper::showMessageBoxWarning(tr("Alert"), tr("The group has been added!"), 0, true);
        }
        return;
    }
    if (newName == tr("NewGroupName")) {
        if (!rename) {
            discardItem(item);
            return;
        }
        item->setText(0, oldName);
        QUIHelper::showMessageBoxWarning(tr("Alert"), tr("Invalid group name!"), 0, true);
        return;
    }
    // The tables are changed before the signal goes out, so a directly connected receiver already
    // finds the new name there.
    if (rename) {
        IPCHelper::renameGroup(oldName, newName);
        emit IPCEvent::Instance()->sig_renameGroup(oldName, newName);
    } else {
        IPCHelper::addGroup(newName, true);
        emit IPCEvent::Instance()->sig_addGroup(newName);
    }
}
