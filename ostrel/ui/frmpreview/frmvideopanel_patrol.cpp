// The patrol: a list of devices shown page by page at a fixed interval, and
// the upkeep of that list while devices and groups change.

#include "frmvideopanel.h"

#include <QTimer>

#include <climits>

#include "app/appdata.h"
#include "app/appevent.h"
#include "db/userdbv2.h"
#include "frmvdpn_log.h"
#include "ipc/ipcevent.h"

namespace {

enum PatrolState { PATROL_OFF = 0, PATROL_ALL = 1, PATROL_GROUP = 2 };

constexpr int kPositionMethod = 1;

// A stored interval of 0 or less would patrol on every pass of the event
// loop, so the patrol waits at least a second between steps.
int patrolIntervalMs()
{
    const int seconds = AppData::systemConfig().time.PatrolInterval;
    return qBound(1, seconds, INT_MAX / 1000) * 1000;
}

int pagesOf(int items, int perPage)
{
    return (items + perPage - 1) / perPage;
}

}  // namespace

void FrmVideoPanel::onStartPatrol(QStringList devs)
{
    if (isPatrolling) {
        return;
    }
    isPatrolling = true;
    patrolDevices = devs;
    frmvdpn::info(QStringLiteral("start patrol..."));
    patrolIndex = AppData::LayoutFirst;
    // Set before the first step, whose page change already restarts the timer.
    patrolTimer->setInterval(patrolIntervalMs());
    handlePatrolTimeout(AppData::LayoutCount, AppData::LayoutFirst, AppData::LayoutFirst);
    patrolTimer->start();
}

void FrmVideoPanel::slot_handlePatrolTimeout()
{
    patrolIndex = AppData::LayoutFirst;
    handlePatrolTimeout(AppData::LayoutCount, AppData::LayoutFirst, AppData::LayoutFirst);
}

void FrmVideoPanel::handlePatrolTimeout(int screen, int index, int &next)
{
    const int windows = qMax(screen, 1);

    // Each cell that began the step at one of the 64 positions is looked at
    // once, however the moves reorder the list meanwhile.
    const QList<FrmVideoWidget *> shown = videoWidgets.mid(0, kPositions);
    for (FrmVideoWidget *wgt : shown) {
        if (wgt->hasDevice() && !patrolDevices.contains(wgt->serialNumber(), Qt::CaseSensitive)) {
            wgt->stop();
            wgt->unbind();
            moveVideoWidgetToEnd(wgt);
        }
    }

    // A copy: the start requests below re-enter the panel, whose removals
    // may edit the list.
    const QStringList devices = patrolDevices;
    for (int j = 0; j < devices.size(); ++j) {
        FrmVideoWidget *wgt = getVideoWidget(devices.at(j));
        if (wgt) {
            if (j < videoWidgets.size() && positionOf(wgt) != j) {
                exchangeVideoWidgets(videoWidgets.at(j), wgt);
            }
        } else {
            // Positions from 64 on are refused there, so at most 64 devices
            // are patrolled.
            emit IPCEvent::Instance()->sig_startPreviewDevice(devices.at(j), kPositionMethod, j);
        }
    }

    refreshVideoBox();
    emit AppEvent::Instance()->sig_changeVideoPanel(screen, qMax(index - 1, 0));
    frmvdpn::info(QStringLiteral("patrol [screen:%1][index:%2]").arg(screen).arg(index));

    AppData::CurrentPage = next;
    const int count = qMax(AppData::LayoutCount, 1);
    const int page = count == 1 ? next : next / count + 1;
    emit AppEvent::Instance()->sig_updatePageNumber(page, pagesOf(kPositions, count));

    next += windows;
    if (pagesOf(next + windows - 1, windows) > pagesOf(patrolDevices.size(), windows) || next > kPositions) {
        next = 1;
    }
}

void FrmVideoPanel::onStopPatrol()
{
    frmvdpn::info(QStringLiteral("stop patrol..."));
    isPatrolling = false;
    patrolTimer->stop();
    PatrolPara patrol = AppData::patrolPara();
    patrol.State = PATROL_OFF;
    AppData::setPatrolPara(patrol);
    UserDBV2::Instance()->updatePatrolPara(patrol);
}

// ---- the patrol list while devices and groups change ----

void FrmVideoPanel::onAddDevice(QString group, QString sn)
{
    if (!isPatrolling) {
        return;
    }
    const PatrolPara patrol = AppData::patrolPara();
    const bool patrolled =
        patrol.State == PATROL_ALL || (patrol.State == PATROL_GROUP && group == patrol.Group);
    if (patrolled && !patrolDevices.contains(sn)) {
        patrolDevices.append(sn);
    }
}

void FrmVideoPanel::onRemoveDevice(QString sn)
{
    if (patrolTimer->isActive()) {
        patrolDevices.removeAll(sn);
    }
}

void FrmVideoPanel::onSwitchDevGroup(QString oldGroup, QString newGroup, QString sn)
{
    const PatrolPara patrol = AppData::patrolPara();
    if (!patrolTimer->isActive() || patrol.State != PATROL_GROUP) {
        return;
    }
    if (oldGroup == patrol.Group) {
        patrolDevices.removeAll(sn);
    } else if (newGroup == patrol.Group && !patrolDevices.contains(sn)) {
        patrolDevices.append(sn);
    }
}

void FrmVideoPanel::onRenameGroup(QString oldName, QString newName)
{
    PatrolPara patrol = AppData::patrolPara();
    if (patrolTimer->isActive() && patrol.State == PATROL_GROUP && oldName == patrol.Group) {
        patrol.Group = newName;
        AppData::setPatrolPara(patrol);
    }
}
