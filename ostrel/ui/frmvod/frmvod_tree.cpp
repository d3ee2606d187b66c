// The playback page's device tree: groups and devices from the worker hub,
// the single checked device and the search filter.

#include <QIcon>
#include <QLineEdit>
#include <QToolButton>
#include <QTreeWidget>

#include "core_facade/wyvnetdevice.h"
#include "frmvod.h"
#include "frmvod_log.h"
#include "frmvodform.h"
#include "ipc/ipchelper.h"

namespace {

constexpr int SerialRole = Qt::UserRole;
constexpr int LevelRole = Qt::UserRole + 1;
enum Level { TopLevel = 0, GroupLevel = 1, DeviceLevel = 2 };

QIcon twoStateIcon(const QString &file)
{
    QIcon icon;
    icon.addFile(QStringLiteral(":/primary/%1").arg(file), QSize(), QIcon::Normal);
    icon.addFile(QStringLiteral(":/disabled/%1").arg(file), QSize(), QIcon::Disabled);
    return icon;
}

int levelOf(const QTreeWidgetItem *item)
{
    return item->data(0, LevelRole).toInt();
}

}  // namespace

QTreeWidgetItem *FrmVod::topItem() const
{
    return ui->treeWidget->topLevelItem(0);
}

QList<QTreeWidgetItem *> FrmVod::deviceItems() const
{
    QList<QTreeWidgetItem *> items;
    QTreeWidgetItem *top = topItem();
    if (top == nullptr) {
        return items;
    }
    for (int g = 0; g < top->childCount(); ++g) {
        QTreeWidgetItem *group = top->child(g);
        for (int d = 0; d < group->childCount(); ++d) {
            if (levelOf(group->child(d)) == DeviceLevel) {
                items << group->child(d);
            }
        }
    }
    return items;
}

bool FrmVod::getCheckedDevice(QString *sn) const
{
    for (QTreeWidgetItem *item : deviceItems()) {
        if (item->checkState(0) == Qt::Checked) {
            *sn = item->data(0, SerialRole).toString();
            return true;
        }
    }
    return false;
}

QTreeWidgetItem *FrmVod::findDeviceItem(const QString &sn, QTreeWidgetItem **group) const
{
    for (QTreeWidgetItem *item : deviceItems()) {
        if (item->data(0, SerialRole).toString() == sn) {
            if (group != nullptr) {
                *group = item->parent();
            }
            return item;
        }
    }
    return nullptr;
}

QTreeWidgetItem *FrmVod::getTreeGroupItem(const QString &name)
{
    QTreeWidgetItem *top = topItem();
    if (top == nullptr) {
        top = new QTreeWidgetItem(ui->treeWidget, QStringList{tr("Device List")});
        top->setData(0, LevelRole, TopLevel);
        top->setIcon(0, twoStateIcon(QStringLiteral("dev_list.svg")));
    }
    for (int g = 0; g < top->childCount(); ++g) {
        if (top->child(g)->text(0) == name) {
            return top->child(g);
        }
    }
    auto *group = new QTreeWidgetItem(top, QStringList{name});
    group->setData(0, LevelRole, GroupLevel);
    group->setIcon(0, twoStateIcon(QStringLiteral("dev_group.svg")));
    return group;
}

void FrmVod::setStatusIcon(QTreeWidgetItem *item, const QString &sn)
{
    const bool online = IPCHelper::getDeviceConnectStatus(sn) == WyvChannelStatus::ConnectSucceed;
    item->setIcon(0, twoStateIcon(online ? QStringLiteral("ipc_idle.svg") : QStringLiteral("ipc_abnormal.svg")));
}

QTreeWidgetItem *FrmVod::addDeviceItem(QTreeWidgetItem *group, const QString &alias, const QString &sn)
{
    // Built detached and appended whole, so the tree reports no change for
    // a half-made item.
    auto *item = new QTreeWidgetItem(QStringList{alias});
    item->setToolTip(0, alias.toHtmlEscaped());
    item->setData(0, SerialRole, sn);
    item->setData(0, LevelRole, DeviceLevel);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
    setStatusIcon(item, sn);
    group->addChild(item);
    return item;
}

void FrmVod::onAddGroup(QString name)
{
    getTreeGroupItem(name);
    ui->treeWidget->expandAll();
}

void FrmVod::onDeleteGroup(QString name)
{
    QTreeWidgetItem *top = topItem();
    if (top == nullptr) {
        frmvod::error(QStringLiteral("top item is null"));
        return;
    }
    for (int g = 0; g < top->childCount(); ++g) {
        QTreeWidgetItem *group = top->child(g);
        if (group->text(0) != name) {
            continue;
        }
        if (name == QObject::tr("Default")) {
            qDeleteAll(group->takeChildren());
        } else {
            delete top->takeChild(g);
        }
        return;
    }
}

void FrmVod::onRenameGroup(QString oldName, QString newName)
{
    QTreeWidgetItem *top = topItem();
    if (top == nullptr) {
        frmvod::error(QStringLiteral("top item is null"));
        return;
    }
    for (int g = 0; g < top->childCount(); ++g) {
        if (top->child(g)->text(0) == oldName) {
            top->child(g)->setText(0, newName);
            return;
        }
    }
}

void FrmVod::onAddDeviceListTree(QString group, QString serialNumber)
{
    QTreeWidgetItem *groupItem = getTreeGroupItem(group);
    const IPCHelper::DevicePtr dev = IPCHelper::getAddedDevice(serialNumber);
    if (dev.isNull()) {
        frmvod::error(serialNumber + QStringLiteral(" not find"));
        return;
    }
    addDeviceItem(groupItem, dev->getAlias(), serialNumber);
    ui->treeWidget->expandAll();
}

void FrmVod::onDeleteDeviceListTree(QString serialNumber)
{
    frmvod::info(QStringLiteral("delete device tree ") + serialNumber);
    QTreeWidgetItem *item = findDeviceItem(serialNumber);
    if (item == nullptr) {
        return;
    }
    if (item->checkState(0) == Qt::Checked) {
        resetVod();
    }
    delete item;
}

void FrmVod::onDeviceStatusChaned(QString serialNumber)
{
    QTreeWidgetItem *item = findDeviceItem(serialNumber);
    if (item == nullptr) {
        return;
    }
    setStatusIcon(item, serialNumber);
    if (item->checkState(0) == Qt::Checked
        && IPCHelper::getDeviceConnectStatus(serialNumber) != WyvChannelStatus::ConnectSucceed) {
        resetVod();
    }
}

void FrmVod::onDeviceNameChaned(QString sn, QString devName)
{
    QTreeWidgetItem *item = findDeviceItem(sn);
    if (item != nullptr) {
        item->setText(0, devName);
        item->setToolTip(0, devName.toHtmlEscaped());
    }
}

void FrmVod::onSwitchDevGroup(QString oldGroup, QString newGroup, QString sn)
{
    if (topItem() == nullptr) {
        frmvod::error(QStringLiteral("top item is null"));
        return;
    }
    QTreeWidgetItem *group = nullptr;
    QTreeWidgetItem *item = findDeviceItem(sn, &group);
    if (item == nullptr || group->text(0) != oldGroup) {
        return;
    }
    const QString text = item->text(0);
    const Qt::CheckState state = item->checkState(0);
    delete item;
    // Blocked while the copy is made, so that its check state is not taken
    // for the user checking a second device.
    const bool blocked = ui->treeWidget->blockSignals(true);
    QTreeWidgetItem *moved = addDeviceItem(getTreeGroupItem(newGroup), text, sn);
    moved->setCheckState(0, state);
    ui->treeWidget->blockSignals(blocked);
    ui->treeWidget->expandAll();
}

void FrmVod::onTreeItemChanged(QTreeWidgetItem *item, int column)
{
    if (column != 0 || item == nullptr) {
        return;
    }
    const QString sn = item->data(0, SerialRole).toString();
    if (item->checkState(0) == Qt::Checked) {
        if (sn != currentSn) {
            resetVod();
            currentSn = sn;
        }
        for (QTreeWidgetItem *other : deviceItems()) {
            if (other != item && other->checkState(0) != Qt::Unchecked) {
                other->setCheckState(0, Qt::Unchecked);
            }
        }
        return;
    }
    if (sn == currentSn) {
        resetVod();
        currentSn.clear();
    }
}

void FrmVod::on_lineEditSrch_textChanged(QString text)
{
    btnClearSearch->setVisible(!text.isEmpty());
    const QList<QTreeWidgetItem *> matches =
        ui->treeWidget->findItems(text, Qt::MatchContains | Qt::MatchRecursive, 0);
    for (QTreeWidgetItem *item : deviceItems()) {
        item->setHidden(!matches.contains(item));
    }
}

void FrmVod::onBtnClearSearch()
{
    ui->lineEditSrch->clear();
}
