// Alarm popups: the cell of each device with open alarms shown alone over
// the grid in turn, with the patrol paused meanwhile.

#include "frmvideopanel.h"

#include <QTimer>

#include "app/appdata.h"
#include "frmvdpn_log.h"

namespace {

bool alarmPopupOn()
{
    return AppData::systemConfig().others.AlarmPopup;
}

}  // namespace

void FrmVideoPanel::onDeviceAlarm(QString sn, int alarmType, int status)
{
    Q_UNUSED(alarmType)
    if (!alarmPopupOn()) {
        return;
    }
    int &count = alarmCounts[sn];
    if (status != 0) {
        ++count;
    } else if (count > 0) {
        --count;
    }
    if (status != 0 && !alarmPopupTimer->isActive()) {
        frmvdpn::info(QStringLiteral("alarm popup begin..."));
        alarmSerialNumber.clear();
        onAlarmPopupTimeout();
        alarmPopupTimer->start();
    }
}

bool FrmVideoPanel::chooseAlarmDevice(QString &sn) const
{
    // The devices after the last one shown, wrapping round and stopping
    // before it.
    const auto last = alarmSerialNumber.isEmpty() ? alarmCounts.cend() : alarmCounts.constFind(alarmSerialNumber);
    if (last != alarmCounts.cend()) {
        for (auto it = std::next(last);; ++it) {
            if (it == alarmCounts.cend()) {
                it = alarmCounts.cbegin();
            }
            if (it == last) {
                break;
            }
            if (it.value() > 0) {
                sn = it.key();
                return true;
            }
        }
    }
    for (auto it = alarmCounts.cbegin(); it != alarmCounts.cend(); ++it) {
        if (it.value() > 0) {
            sn = it.key();
            return true;
        }
    }
    return false;
}

void FrmVideoPanel::onAlarmPopupTimeout()
{
    while (!alarmCounts.isEmpty()) {
        QString sn;
        const bool chosen = chooseAlarmDevice(sn);
        alarmSerialNumber.clear();
        for (auto it = alarmCounts.begin(); it != alarmCounts.end();) {
            it = it.value() < 1 ? alarmCounts.erase(it) : std::next(it);
        }
        if (!chosen) {
            continue;
        }
        // Kept even without a cell, so the next step moves on to another.
        alarmSerialNumber = sn;
        FrmVideoWidget *wgt = getVideoWidget(sn);
        if (!wgt) {
            frmvdpn::error(QStringLiteral("failed to find %1").arg(sn));
            return;
        }
        if (patrolTimer->isActive()) {
            patrolTimer->stop();
        }
        enlargeWidget(wgt);
        wgt->setFocus();
        return;
    }
    endAlarmPopups();
}

void FrmVideoPanel::endAlarmPopups()
{
    frmvdpn::info(QStringLiteral("stop alarm popup timer..."));
    alarmSerialNumber.clear();
    alarmPopupTimer->stop();
    isMaximized = false;
    if (isPatrolling) {
        AppData::LayoutFirst = patrolIndex;
        handlePatrolTimeout(AppData::LayoutCount, patrolIndex, AppData::LayoutFirst);
        if (!patrolTimer->isActive()) {
            patrolTimer->start();
        }
    } else {
        showCurrentPage();
        updateWidgetsStreamType();
        updateWidgetsPreview(true);
    }
    frmvdpn::info(QStringLiteral("alarm popup end..."));
}

void FrmVideoPanel::doStopAlarmPopupTimer()
{
    if (alarmPopupTimer->isActive()) {
        frmvdpn::info(QStringLiteral("stop alarm popup timer..."));
        alarmPopupTimer->stop();
    }
    if (isPatrolling && !patrolTimer->isActive()) {
        patrolTimer->start();
    }
}

void FrmVideoPanel::onAlarmPopupRemoved(QString sn)
{
    if (alarmPopupOn()) {
        alarmCounts.remove(sn);
    }
}

void FrmVideoPanel::onNotifyAlarmPopup(bool enable)
{
    if (!enable) {
        alarmCounts.clear();
    }
}
