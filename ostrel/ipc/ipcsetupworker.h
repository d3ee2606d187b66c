#ifndef IPCSETUPWORKER_H
#define IPCSETUPWORKER_H

// Carries out the set-up commands that screens send on the hub
// (IPCEvent::sig_sendCommand2) on a thread of its own, one at a time in the
// order they were sent: PTZ moves, clock, reboot and resets, credentials,
// network settings, free-address scans and the firmware commands. Device
// failures go to the log tagged "(istuwk)"; only the firmware commands
// answer on the hub.
//
// Every device upgrade runs in a thread of its own (IPCUpgradeWorker); stop()
// ends running uploads through the devices' work status and waits for their
// threads, so none outlives the worker's thread.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariant>

#include <mutex>
#include <vector>

#include "ipc/ipcworkerbase.h"
#include "ipc/setupcommand.h"

class FwOnlineUpgrader;
class WyvNetDevice;

class IPCSetupWorker : public IPCWorkerBase
{
    Q_OBJECT

public:
    struct UpgradedFwInfo {
        QString version;
        QStringList sns;
    };
    using UpgradePlan = QHash<QString, UpgradedFwInfo>;
    using DevicePtr = QSharedPointer<WyvNetDevice>;

    // Made on first use with its handlers bound and the hub connected.
    static IPCSetupWorker *Instance();

    // Binds the handlers and connects the hub's set-up command (queued).
    IPCSetupWorker();
    ~IPCSetupWorker() override;

    bool start();
    void stop();

    // The catalogue keeper the firmware commands call (the process-wide one
    // unless set; tests give their own).
    void setUpgrader(FwOnlineUpgrader *upgrader) { upgraderOverride = upgrader; }

    // Upgrade threads started and not yet deleted.
    int runningUpgrades() const;

    // The firmware helpers; run on the worker's thread.
    bool readLocalFirmware(const QString &path, QByteArray &ba);
    void splitSNsByIfNeedUpgrade(const QStringList &sns, UpgradePlan &plan, QStringList &without);
    void upgradeFirmwares(const QStringList &sns, const QString &model, const QString &version, int reset);
    int upgradeFirmwareFile(const QString &sn, int reset, const QByteArray &image);

    // What the firmware commands keep between commands; read them only
    // while no command runs.
    QByteArray localFirmware() const { return localImage; }
    QHash<QString, QByteArray> firmwareCache() const { return imageCache; }

public slots:
    void handleCommand(SetupCommand cmd, QVariant var1, QVariant var2, QVariant var3);

private:
    struct Upload {
        QThread *thread;
        DevicePtr device;
    };

    void bindDeviceHandlers();
    void bindNetworkHandlers();
    void bindFirmwareHandlers();

    int resetConnectParam(const QVariant &var1, const QVariant &var2, const QVariant &var3);
    int networkAdaption(const QString &sn);
    int oneClickSetupIp(const QString &sn);
    int setFreeAddress(const DevicePtr &dev);

    int checkLocalUpgradeFile(const QVariant &var1);
    int localUpgradeFile(const QVariant &var1, const QVariant &var2, const QVariant &var3);
    int queryLatestFirmware();
    int onlineUpgrade(const QVariant &var1, const QVariant &var2);
    void downloadAndUpgrade(const UpgradePlan &plan, const QStringList &models, int reset);

    FwOnlineUpgrader *upgrader() const;
    // On this worker's thread once an upload thread has ended.
    void uploadEnded(QThread *ended);

    QThread thread;
    QByteArray localImage;
    QHash<QString, QByteArray> imageCache;
    FwOnlineUpgrader *upgraderOverride = nullptr;  // set before start()

    mutable std::mutex uploadsMutex;
    std::vector<Upload> uploads;
    bool stopping = false;  // under uploadsMutex
};

#endif  // IPCSETUPWORKER_H
