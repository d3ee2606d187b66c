#ifndef SETUPWORKERHARNESS_H
#define SETUPWORKERHARNESS_H

// What the setup worker's tests share: a started worker of the case's own
// (on the hub like the process-wide one), scripted devices put into the
// device tables and taken out again, everything the worker answers on the
// hub in arrival order, and a marker command whose answer says that every
// command sent before it has run.

#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

#include "core_facade/wyvnetdevice.h"
#include "ipc/ipchelper.h"
#include "ipc/ipcsetupworker.h"
#include "scripted_device/scriptedstreamdevice.h"

namespace ostrel_test {

// One answer on the hub.
struct HubAnswer {
    enum Kind { CmdResult, UpgradeDone, UpgradeAbort, CheckFileResult, QueryResult, SendCommand } kind;
    QString sn;  // also the file name of CheckFileResult
    int level = 0;
    QString text;
    bool popup = false;
    bool ok = false;  // UpgradeDone, CheckFileResult, QueryResult
    int command = -1;  // SendCommand's
};

class HubRecorder : public QObject
{
    Q_OBJECT

public:
    HubRecorder();
    std::vector<HubAnswer> answers() const { return got; }
    // The answers of one kind; CmdResult lines of one device.
    std::vector<HubAnswer> of(HubAnswer::Kind kind) const;
    QStringList linesOf(const QString &sn) const;
    void clear() { got.clear(); }

private:
    std::vector<HubAnswer> got;
};

struct ScriptedHandle {
    QSharedPointer<WyvNetDevice> handle;
    ScriptedStreamDevice *device = nullptr;  // owned by the handle
};

struct DeviceTraits {
    QString sn;
    QString model = QStringLiteral("IPC-M1");  // the second model text
    QString version = QStringLiteral("V1.0.0");
    int odm = 0;
    QString ip = QStringLiteral("192.168.1.20");
    WyvTransportProtocol transport = TransDrevik;
    int channels = 1;
    int streams = 2;
};

class SetupWorkerHarness
{
public:
    SetupWorkerHarness();
    ~SetupWorkerHarness();

    IPCSetupWorker &worker() { return *setup; }
    HubRecorder &hub() { return recorder; }
    const HubRecorder &hubConst() const { return recorder; }

    // A scripted device in table `index`, removed when the harness ends.
    ScriptedHandle add(DevListIndex index, const DeviceTraits &traits);

    void send(SetupCommand cmd, const QVariant &var1 = QVariant(), const QVariant &var2 = QVariant(),
              const QVariant &var3 = QVariant());
    // Sends the marker and pumps events until its answer arrived; false
    // (a hang) when it never does.
    bool drain();
    // Pumps events until the condition holds.
    bool until(const std::function<bool()> &done);

    // Stops the worker (as shut-down does); the harness's end does it too.
    void stop();

private:
    HubRecorder recorder;
    std::unique_ptr<IPCSetupWorker> setup;
    std::vector<std::pair<DevListIndex, QString>> added;
    int markers = 0;
};

}  // namespace ostrel_test

#endif  // SETUPWORKERHARNESS_H
