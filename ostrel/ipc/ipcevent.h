#ifndef IPCEVENT_H
#define IPCEVENT_H

// The hub between the screens and the device workers: a screen emits a
// command signal, a worker on its own thread hears it queued, does the slow
// work and answers with a result signal that the screens hear on the GUI
// thread. The hub holds no state, so any thread may emit; a signal nobody
// is connected to yet is lost.
//
// The signals' order is the meta-object's and is relied on: the defaults of
// the trailing arguments make the shorter forms that follow signals 2, 15,
// 18 and 21. Every sender passes those arguments; the defaults are what the
// receivers read when one does not.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "ipc/daemoncommand.h"
#include "ipc/setupcommand.h"

class IPCEvent : public QObject
{
    Q_OBJECT

public:
    // Also registers the records that travel in the signals' variants, so
    // they cross threads before any device exists.
    static IPCEvent *Instance();
    IPCEvent() = default;

signals:
    void sig_sendCommand(DaemonCommand cmd, QVariant var1, QVariant var2, QVariant var3);
    void sig_sendCommand2(SetupCommand cmd, QVariant var1, QVariant var2, QVariant var3);
    void sig_cmdResult(QString sn, int lvl, QString result, bool popup = false);
    void sig_execCommandError();
    void sig_sdCardInfo(int total, int free);
    void sig_addGroup(QString group);
    void sig_deleteGroup(QString group);
    void sig_renameGroup(QString oldName, QString newName);
    void sig_switchDevGroup(QString oldGroup, QString newGroup, QString sn);
    void sig_deviceSearched(QString sn);
    void sig_deviceLost(QString sn);
    void sig_addDevice(QString group, QString sn);
    void sig_removeDevice(QString sn);
    void sig_startPreviewAll();
    void sig_stopPreviewAll(bool clearDb = true);
    void sig_startPreviewGroup(QString group);
    void sig_stopPreviewGroup(QString group, bool removeCompletely = true);
    void sig_startPreviewDevice(QString serialNumber, int selectWidgetMethod, int widgetId);
    void sig_stopPreviewDevice(QString serialNumber, bool removeCompletely = true, bool removePatrol = true);
    void sig_startRecordAll();
    void sig_stopRecordAll();
    void sig_startRecordGroup(QString group);
    void sig_stopRecordGroup(QString group);
    void sig_startRecord(QString sn);
    void sig_stopRecord(QString sn);
    void sig_updateRecordState(QString sn, bool recording);
    void sig_startPatrolAll();
    void sig_stopPatrolAll();
    void sig_startPatrolGroup(QString group);
    void sig_startPatrol(QStringList devs);
    void sig_stopPatrol();
    void sig_deviceAlarm(QString sn, int alarmType, int status);
    void sig_addToRecordSchedule(QStringList sn);
    void sig_deleteFromRecordSchedule(QStringList sn);
    void sig_recordScheduleStarted();
    void sig_recordScheduleStopped();
    void sig_checkLocalUpgradeFileResult(QString fileName, bool result);
    void sig_upgradeAbort();
    void sig_upgradeDone(QString sn, bool result);
    void sig_queryLatestFwInfoResult(bool result);
    void sig_deviceReconnect(QString serialNumber);
    void sig_removeFromReconnectTimer(QString sn);
    void sig_deviceNameChanged(QString serialNumber, QString name);
    void sig_deviceProtocolChanged(QString serialNumber);
    void sig_updateDevicesStatus();
    void sig_deviceStatusChaned(QString serialNumber);
    void sig_devicePreviewChanged(QString serialNumber);
    void sig_releaseAudioDevice(QString sn);
    void sig_vodQueryMonth(QString sn, uint queryId, int year, int month, int days);
    void sig_vodQueryDay(QString sn, uint queryId, QVariant var);
};

#endif  // IPCEVENT_H
