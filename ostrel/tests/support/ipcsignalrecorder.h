#ifndef IPCSIGNALRECORDER_H
#define IPCSIGNALRECORDER_H

// What the device workers post on IPCEvent, heard queued on the test's
// thread in arrival order: the device identity signals and the commands
// sent to the command pool. The device tables are emptied on request.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "app/appdata.h"
#include "ipc/ipcevent.h"
#include "ipc/ipchelper.h"

namespace ostrel_test {

struct SentCommand {
    DaemonCommand cmd;
    QVariant var1;
    QVariant var2;
};

class IpcSignalRecorder : public QObject
{
public:
    IpcSignalRecorder()
    {
        IPCEvent *hub = IPCEvent::Instance();
        const auto q = Qt::QueuedConnection;
        connect(hub, &IPCEvent::sig_deviceSearched, this, [this](const QString &sn) { searched << sn; }, q);
        connect(hub, &IPCEvent::sig_deviceLost, this, [this](const QString &sn) { lost << sn; }, q);
        connect(hub, &IPCEvent::sig_removeDevice, this, [this](const QString &sn) { removed << sn; }, q);
        connect(hub, &IPCEvent::sig_addDevice, this,
                [this](const QString &group, const QString &sn) { added << group + QLatin1Char('/') + sn; }, q);
        connect(hub, &IPCEvent::sig_addGroup, this, [this](const QString &group) { groups << group; }, q);
        connect(hub, &IPCEvent::sig_deviceNameChanged, this,
                [this](const QString &sn, const QString &name) { renamed << sn + QLatin1Char('=') + name; }, q);
        connect(hub, &IPCEvent::sig_deviceProtocolChanged, this, [this](const QString &sn) { protocol << sn; }, q);
        connect(hub, &IPCEvent::sig_sendCommand, this,
                [this](DaemonCommand cmd, const QVariant &a, const QVariant &b, const QVariant &) {
                    commands.append({cmd, a, b});
                },
                q);
    }

    // Commands of one kind for one serial number.
    int commandCount(DaemonCommand cmd, const QString &sn) const
    {
        int n = 0;
        for (const SentCommand &c : commands) {
            n += (c.cmd == cmd && c.var1.toString() == sn) ? 1 : 0;
        }
        return n;
    }

    QStringList searched, lost, removed, added, groups, renamed, protocol;
    QList<SentCommand> commands;
};

// Empties the three device tables and the groups; the lost handles of
// `serials` are dropped as well.
inline void clearDeviceTables(const QStringList &serials = {})
{
    for (DevListIndex index : {DEV_LIST_SEARCHED, DEV_LIST_ADDED, DEV_LIST_MANUAL}) {
        for (const QString &sn : IPCHelper::getDeviceHash(index).keys()) {
            IPCHelper::removeDevice(index, sn);
        }
    }
    for (const QString &sn : serials) {
        while (const auto dev = IPCHelper::getLostDevice(sn)) {
            IPCHelper::removeLostDevice(dev);
        }
    }
    AppData::setGroups({});
}

}  // namespace ostrel_test

#endif  // IPCSIGNALRECORDER_H
