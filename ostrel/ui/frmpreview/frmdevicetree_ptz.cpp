// The PTZ panel's positions and preset commands turned into PTZ commands for
// the current item's device, sent through the setup worker.

#include <QTreeWidget>
#include <QVariant>

#include "frmdevicetree.h"
#include "frmdvtr_log.h"
#include "ipc/devptzpara.h"
#include "ipc/ipcevent.h"
#include "ipc/ipchelper.h"
#include "helper/quihelper.h"

namespace {

constexpr int kPtzSpeed = 128;
constexpr int kPtzStop = 0;

// Press positions of the pad and the buttons to their commands; -1 none.
int pressCommand(int position)
{
    switch (position) {
    case 0: return 2;    // pad bottom: down
    case 1: return 3;    // pad left: left
    case 2: return 1;    // pad top: up
    case 3: return 4;    // pad right: right
    case 4: return 15;   // pad centre
    case 9: return 11;   // zoom in
    case 10: return 12;  // zoom out
    case 11: return 10;  // focus in
    case 12: return 9;   // focus out
    case 13: return 14;  // focus lock
    default: return -1;
    }
}

// The positions whose release stops a move.
bool releaseStops(int position)
{
    return (position >= 0 && position <= 3) || (position >= 9 && position <= 12);
}

// Preset add, delete and call; -1 none.
int presetCommand(int cmd)
{
    switch (cmd) {
    case 0: return 16;
    case 1: return 17;
    case 2: return 18;
    default: return -1;
    }
}

}  // namespace

QString FrmDeviceTree::ptzTarget()
{
    QTreeWidgetItem *item = treeWidget->currentItem();
    if (!item || item == topItem) {
        QUIHelper::showTipBox(tr("PTZ Control"), tr("Please Select Device"), false, true, 5);
        return QString();
    }
    const QString sn = item->data(0, SerialRole).toString();
    if (item->data(0, KindRole).toInt() != KindDevice || IPCHelper::getDeviceConnectStatus(sn) != ConnectSucceed) {
        QUIHelper::showTipBox(tr("PTZ Control"), tr("Device Invalid"), false, true, 5);
        return QString();
    }
    return sn;
}

void FrmDeviceTree::sendPtz(const QString &serialNumber, int cmd, int param)
{
    const DevPtzPara para{cmd, kPtzSpeed, param};
    emit IPCEvent::Instance()->sig_sendCommand2(CMD_PTZ_CONTROL, serialNumber, QVariant::fromValue(para), QVariant());
}

void FrmDeviceTree::slot_ptzMousePressed(int position, const QString &strPosition)
{
    Q_UNUSED(strPosition);
    const QString sn = ptzTarget();
    const int cmd = pressCommand(position);
    if (!sn.isEmpty() && cmd >= 0) {
        sendPtz(sn, cmd, 0);
    }
}

void FrmDeviceTree::slot_ptzMouseReleased(int position, const QString &strPosition)
{
    Q_UNUSED(strPosition);
    QTreeWidgetItem *item = treeWidget->currentItem();
    if (!item) {
        return;
    }
    if (!releaseStops(position)) {
        frmdvtr::warn(QStringLiteral("ptz release position %1 unknown").arg(position));
        return;
    }
    // No online check: a stop must reach the device whatever its last state.
    sendPtz(item->data(0, SerialRole).toString(), kPtzStop, 0);
}

void FrmDeviceTree::slot_ptzPresetPostionCmd(int cmd, int preset)
{
    const QString sn = ptzTarget();
    const int command = presetCommand(cmd);
    if (!sn.isEmpty() && command >= 0) {
        sendPtz(sn, command, preset);
    }
}
