// The firmware commands of the setup worker: check a local image, upgrade
// from a local file, fetch the catalogue, upgrade from the catalogue
// (downloading what the cache lacks) and empty the image cache. The
// catalogue keeper is called by name, blocking, on its own thread.

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include "app/appdata.h"
#include "core_facade/wyvnetdevice.h"
#include "ipc/fwonlineupgrader.h"
#include "ipc/ipcevent.h"
#include "ipc/ipchelper.h"
#include "ipc/ipcsetupworker.h"
#include "ipc/ipcsetupworker_log.h"
#include "ipc/ipcupgradeworker.h"

namespace {

QString text(const char *source)
{
    return QCoreApplication::translate("QObject", source);
}

void result(const QString &sn, int level, const char *source, bool popup)
{
    emit IPCEvent::Instance()->sig_cmdResult(sn, level, text(source), popup);
}

void abortUpgrade(int level, const char *source)
{
    result(QString(), level, source, true);
    emit IPCEvent::Instance()->sig_upgradeAbort();
}

void upgradeDone(const QString &sn, bool ok)
{
    emit IPCEvent::Instance()->sig_upgradeDone(sn, ok);
}

// Checks the image and turns it, in place, into what the device receives.
bool checkInPlace(QByteArray &image)
{
    return WyvNetDevice::checkFirmwareFile(image) == 0;
}

void downloadLine(const QStringList &sns, int percent)
{
    for (const QString &sn : sns) {
        emit IPCEvent::Instance()->sig_cmdResult(sn, 0, text(QT_TRANSLATE_NOOP("QObject", "Download %1%")).arg(percent),
                                                 false);
    }
}

}  // namespace

void IPCSetupWorker::bindFirmwareHandlers()
{
    handlers[CMD_CHECK_LOCAL_UPGRADE_FILE] = [this](const QVariant &var1, const QVariant &, const QVariant &) {
        return checkLocalUpgradeFile(var1);
    };
    handlers[CMD_LOCAL_UPGRADE_FILE] = [this](const QVariant &var1, const QVariant &var2, const QVariant &var3) {
        return localUpgradeFile(var1, var2, var3);
    };
    handlers[CMD_QUERY_LATEST_FIRMWARE] = [this](const QVariant &, const QVariant &, const QVariant &) {
        return queryLatestFirmware();
    };
    handlers[CMD_ONLINE_UPGRADE] = [this](const QVariant &var1, const QVariant &var2, const QVariant &) {
        return onlineUpgrade(var1, var2);
    };
    handlers[CMD_CLEAR_FIRMWARE_CACHE] = [this](const QVariant &, const QVariant &, const QVariant &) {
        imageCache.clear();
        return 0;
    };
}

bool IPCSetupWorker::readLocalFirmware(const QString &path, QByteArray &ba)
{
    if (path.isEmpty()) {
        istuwk::error(QStringLiteral("%1 is empty!").arg(path));
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        istuwk::error(QStringLiteral("open %1 fail!").arg(path));
        return false;
    }
    // No image is that large; reading one would only exhaust memory.
    if (file.size() > FwOnlineUpgrader::kImageMaxBytes) {
        istuwk::error(QStringLiteral("%1 is too large").arg(path));
        return false;
    }
    ba = file.read(FwOnlineUpgrader::kImageMaxBytes + 1);
    if (ba.size() > FwOnlineUpgrader::kImageMaxBytes) {
        ba.clear();
        istuwk::error(QStringLiteral("%1 is too large").arg(path));
        return false;
    }
    return true;
}

int IPCSetupWorker::checkLocalUpgradeFile(const QVariant &var1)
{
    const QString path = var1.toString();
    QByteArray scratch;
    bool ok = readLocalFirmware(path, scratch);
    if (ok && !checkInPlace(scratch)) {
        istuwk::error(QStringLiteral("%1 check failed").arg(path));
        ok = false;
    }
    emit IPCEvent::Instance()->sig_checkLocalUpgradeFileResult(path, ok);
    return ok ? 0 : -1;
}

int IPCSetupWorker::localUpgradeFile(const QVariant &var1, const QVariant &var2, const QVariant &var3)
{
    localImage.clear();
    imageCache.clear();
    const QString path = var3.toString();
    bool ok = readLocalFirmware(path, localImage);
    if (ok && !checkInPlace(localImage)) {
        istuwk::error(QStringLiteral("%1 check failed").arg(path));
        ok = false;
    }
    if (!ok) {
        localImage.clear();
        abortUpgrade(2, QT_TRANSLATE_NOOP("QObject", "FileInvalid"));
        return -1;
    }
    const int reset = var2.toInt();
    for (const QString &sn : var1.toStringList()) {
        if (!sn.isEmpty()) {
            upgradeFirmwareFile(sn, reset, localImage);
        }
    }
    return 0;
}

int IPCSetupWorker::queryLatestFirmware()
{
    bool fetched = false;
    const bool called = upgrader()->invokeBlocking("getFirmwareInfoFromServer", Q_RETURN_ARG(bool, fetched));
    const bool ok = called && fetched;
    emit IPCEvent::Instance()->sig_queryLatestFwInfoResult(ok);
    return ok ? 0 : -1;
}

int IPCSetupWorker::onlineUpgrade(const QVariant &var1, const QVariant &var2)
{
    bool fetched = false;
    if (!upgrader()->invokeBlocking("getFirmwareInfoFromServer", Q_RETURN_ARG(bool, fetched)) || !fetched) {
        abortUpgrade(2, QT_TRANSLATE_NOOP("QObject", "Failed to connect to the server!"));
        return -1;
    }
    const int reset = var2.toInt();
    UpgradePlan plan;
    QStringList without;
    splitSNsByIfNeedUpgrade(var1.toStringList(), plan, without);
    if (plan.isEmpty()) {
        abortUpgrade(0, QT_TRANSLATE_NOOP("QObject", "There is no new firmware to upgrade!"));
        return -1;
    }
    for (const QString &sn : without) {
        result(sn, 0, QT_TRANSLATE_NOOP("QObject", "NoUpgradeVersion"), false);
        upgradeDone(sn, false);
    }
    QStringList toDownload;
    for (auto it = plan.constBegin(); it != plan.constEnd(); ++it) {
        if (upgrader()->isDownload(it.key(), it->version)) {
            downloadLine(it->sns, 100);
            upgradeFirmwares(it->sns, it.key(), it->version, reset);
        } else {
            toDownload << it.key();
        }
    }
    downloadAndUpgrade(plan, toDownload, reset);
    return 0;
}

void IPCSetupWorker::downloadAndUpgrade(const UpgradePlan &plan, const QStringList &models, int reset)
{
    FwOnlineUpgrader *up = upgrader();
    // Runs on the upgrader's thread; it holds its own copy of this command's
    // plan, so a later command's devices never hear these lines.
    const QMetaObject::Connection forwarder = connect(
        up, &FwOnlineUpgrader::sig_downloadFirmwareProgress, up,
        [plan](QString model, double dltotal, double dlnow) {
            const auto it = plan.constFind(model);
            if (it == plan.constEnd() || dltotal <= 0) {
                return;
            }
            downloadLine(it->sns, int(dlnow * 100 / dltotal));
        },
        Qt::DirectConnection);
    bool ran = false;
    QVariant results;
    const bool called = up->invokeBlocking("downloadFirmwares", Q_RETURN_ARG(bool, ran), Q_ARG(QStringList, models),
                                           Q_ARG(QVariant &, results));
    disconnect(forwarder);
    if (!called || !ran) {
        abortUpgrade(2, QT_TRANSLATE_NOOP("QObject", "Download firmware failed!"));
        return;
    }
    const FwDownloadResults done = results.value<FwDownloadResults>();
    for (auto it = done.constBegin(); it != done.constEnd(); ++it) {
        const auto planned = plan.constFind(it.key());
        if (planned == plan.constEnd()) {
            continue;
        }
        if (it.value()) {
            downloadLine(planned->sns, 100);
            upgradeFirmwares(planned->sns, it.key(), planned->version, reset);
            continue;
        }
        for (const QString &sn : planned->sns) {
            result(sn, 0, QT_TRANSLATE_NOOP("QObject", "DownloadFailed"), false);
            upgradeDone(sn, false);
        }
    }
}

void IPCSetupWorker::splitSNsByIfNeedUpgrade(const QStringList &sns, UpgradePlan &plan, QStringList &without)
{
    for (const QString &sn : sns) {
        const DevicePtr dev = IPCHelper::getAddedDevice(sn);
        if (!dev) {
            istuwk::error(QStringLiteral("dev is null"));
            continue;
        }
        const WyvDevSrchUserData record = dev->getUserData();
        const QString model = QString::fromLatin1(record.deviceModel2);
        const QString running = QString::fromLatin1(record.softwareVersion);
        if (record.odm != 0) {
            without << sn;
            continue;
        }
        QString newVersion;
        if (upgrader()->isUpgradeAvailable(model, running, newVersion)) {
            UpgradedFwInfo &info = plan[model];
            info.version = newVersion;
            info.sns << sn;
        } else {
            without << sn;
        }
    }
}

void IPCSetupWorker::upgradeFirmwares(const QStringList &sns, const QString &model, const QString &version, int reset)
{
    QByteArray ba;
    bool read = false;
    if (!upgrader()->invokeBlocking("readFirmware", Q_RETURN_ARG(bool, read), Q_ARG(QString, model),
                                    Q_ARG(QString, version), Q_ARG(QByteArray &, ba))) {
        read = false;
    }
    if (!read) {
        for (const QString &sn : sns) {
            result(sn, 2, QT_TRANSLATE_NOOP("QObject", "FileInvalid!"), true);
            upgradeDone(sn, false);
        }
        upgrader()->invokeBlocking("removeFirmware", QGenericReturnArgument(), Q_ARG(QString, model));
        return;
    }
    QByteArray &cached = imageCache[model];
    cached = ba;
    ba.clear();
    if (!checkInPlace(cached)) {
        imageCache.remove(model);
        istuwk::error(QStringLiteral("%1 file check failed").arg(model));
        abortUpgrade(2, QT_TRANSLATE_NOOP("QObject", "FileInvalid"));
        // Removed so that the next online upgrade downloads it again.
        upgrader()->invokeBlocking("removeFirmware", QGenericReturnArgument(), Q_ARG(QString, model));
        return;
    }
    const QByteArray image = cached;
    for (const QString &sn : sns) {
        upgradeFirmwareFile(sn, reset, image);
    }
}

int IPCSetupWorker::upgradeFirmwareFile(const QString &sn, int reset, const QByteArray &image)
{
    const DevicePtr dev = IPCHelper::getAddedDevice(sn);
    if (!dev) {
        istuwk::notFound(sn);
        upgradeDone(sn, false);
        return -1;
    }
    if (!dev->isFirmwareFileModelMatched(image)) {
        result(sn, 2, QT_TRANSLATE_NOOP("QObject", "FileVersionInvalid"), false);
        upgradeDone(sn, false);
        return -1;
    }
    auto *upload = new QThread;
    auto *worker = new IPCUpgradeWorker;
    worker->setDevice(dev);
    {
        std::lock_guard<std::mutex> lock(uploadsMutex);
        if (stopping) {
            delete worker;
            delete upload;
            istuwk::error(QStringLiteral("%1 not upgraded: stopping").arg(sn));
            upgradeDone(sn, false);
            return -1;
        }
        uploads.push_back(Upload{upload, dev});
    }
    const int noCheckOdm = AppData::NoCheckODM.load();
    connect(upload, &QThread::started, worker,
            [worker, image, reset, noCheckOdm] { worker->slot_upgradeFile(image, reset, 1, noCheckOdm); });
    const QPointer<QThread> guarded(upload);
    connect(worker, &IPCUpgradeWorker::sig_upgradeFirewareDone, this, [dev, reset, sn, guarded](bool ok) {
        if (ok) {
            if (reset != 0) {
                dev->resetDevice(1, 0);
            } else {
                dev->rebootDevice(0);
            }
        }
        if (guarded) {
            guarded->quit();
        }
        upgradeDone(sn, ok);
    });
    connect(upload, &QThread::finished, worker, &QObject::deleteLater);
    connect(upload, &QThread::finished, this, [this, upload] { uploadEnded(upload); });
    worker->moveToThread(upload);
    upload->start(QThread::InheritPriority);
    return 0;
}
