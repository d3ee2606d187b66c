#include "fwonlineupgrader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <mutex>

#include "helper/sharedinstance.h"
#include "ostrel/settings.h"
#include "tarvlog/logger.h"

namespace {

const char kTag[] = "(fwolupg)";

QString setting(const char *key)
{
    return QString::fromStdString(ostrel::settings::text(key));
}

}  // namespace

FwOnlineUpgrader *FwOnlineUpgrader::Instance()
{
    return varnel::SharedInstance<FwOnlineUpgrader>::get();
}

FwOnlineUpgrader::FwOnlineUpgrader(const QString &cacheRoot)
    : fwCache(cacheRoot),
      host(setting("fw_catalogue_host")),
      port(int(ostrel::settings::integer("fw_catalogue_port"))),
      user(setting("fw_catalogue_user")),
      password(setting("fw_catalogue_password")),
      caFile(setting("fw_ca_file"))
{
    qRegisterMetaType<FwDownloadResults>("FwDownloadResults");
    qRegisterMetaType<SrvFwInfo>("SrvFwInfo");
    QString error;
    if (!fwCache.ready(error)) {
        LOG_CERROR("main").noquote() << kTag << error;
    }
}

FwOnlineUpgrader::~FwOnlineUpgrader()
{
    stop();
}

// ---- thread and timers ----

void FwOnlineUpgrader::start(bool autoCheckOn, int firstCheckDelay, int checkPeriod)
{
    std::shared_lock<std::shared_mutex> guard(stopLock);
    if (stopped || workerThread) {
        return;
    }
    autoCheck = autoCheckOn;
    firstCheckDelayMs = firstCheckDelay;
    checkPeriodMs = checkPeriod;
    workerThread = new QThread;
    moveToThread(workerThread);
    connect(workerThread, &QThread::started, this, &FwOnlineUpgrader::onStarted);
    connect(workerThread, &QThread::finished, this, &FwOnlineUpgrader::onFinished, Qt::DirectConnection);
    workerThread->start(QThread::InheritPriority);
}

void FwOnlineUpgrader::stop()
{
    // The abort ends running transfers (their progress functions see it)
    // before the exclusive lock waits for the calls in flight.
    stopping = true;
    abortFlag = true;
    {
        std::unique_lock<std::shared_mutex> guard(stopLock);
        if (stopped) {
            return;
        }
        stopped = true;
    }
    if (workerThread) {
        workerThread->quit();
        workerThread->wait();
        delete workerThread;
        workerThread = nullptr;
    }
}

bool FwOnlineUpgrader::invokeBlocking(const char *name, QGenericReturnArgument ret, QGenericArgument a0,
                                      QGenericArgument a1, QGenericArgument a2)
{
    std::shared_lock<std::shared_mutex> guard(stopLock);
    if (stopped || stopping) {
        return false;
    }
    const Qt::ConnectionType type =
        QThread::currentThread() == thread() ? Qt::DirectConnection : Qt::BlockingQueuedConnection;
    return QMetaObject::invokeMethod(this, name, type, ret, a0, a1, a2);
}

void FwOnlineUpgrader::onStarted()
{
    firstCheckTimer.reset(new QTimer);
    firstCheckTimer->setInterval(firstCheckDelayMs);
    connect(firstCheckTimer.data(), &QTimer::timeout, this, [this] {
        firstCheckTimer->stop();
        fetchAndClean();
        if (periodicTimer && !periodicTimer->isActive()) {
            periodicTimer->start();
        }
    });
    periodicTimer.reset(new QTimer);
    connect(periodicTimer.data(), &QTimer::timeout, this, &FwOnlineUpgrader::onTimeout, Qt::UniqueConnection);
    periodicTimer->setInterval(checkPeriodMs);
    if (autoCheck) {
        firstCheckTimer->start();
    }
}

void FwOnlineUpgrader::onFinished()
{
    stopAutoCheck();
    firstCheckTimer.reset();
    periodicTimer.reset();
}

void FwOnlineUpgrader::onTimeout()
{
    fetchAndClean();
}

void FwOnlineUpgrader::fetchAndClean()
{
    if (getFirmwareInfoFromServer()) {
        clearOutOfDateDownloadFw();
    }
}

void FwOnlineUpgrader::startAutoCheck()
{
    if (firstCheckTimer) {
        firstCheckTimer->stop();
        firstCheckTimer->start();
    }
}

void FwOnlineUpgrader::stopAutoCheck()
{
    for (const auto &timer : {firstCheckTimer, periodicTimer}) {
        if (timer && timer->isActive()) {
            timer->stop();
        }
    }
}

bool FwOnlineUpgrader::autoCheckRunning() const
{
    return (firstCheckTimer && firstCheckTimer->isActive()) || (periodicTimer && periodicTimer->isActive());
}

// ---- the catalogue ----

bool FwOnlineUpgrader::getFirmwareInfoFromServer()
{
    QString error;
    if (!fwCache.ready(error)) {
        LOG_CERROR("main").noquote() << kTag << error;
        return false;
    }
    if (host.isEmpty()) {
        LOG_CWARNING("main").noquote() << kTag << "no catalogue: setting fw_catalogue_host is empty";
        return false;
    }
    const QString url = QStringLiteral("ftp://%1:%2/ipc/version.ini").arg(host).arg(port);
    if (!downloadSingleFile(url, fwCache.catalogueCopy(), fetchConnectTimeoutS, fetchTotalTimeoutS,
                            kCatalogueMaxBytes)) {
        LOG_CWARNING("main").noquote() << kTag << "download firmware version ini failed";
        return false;
    }
    const QList<SrvFwInfo> entries = fwcatalogue::read(fwCache.catalogueCopy());
    QMutexLocker locker(&catalogueMutex);
    catalogue.clear();
    for (const SrvFwInfo &info : entries) {
        catalogue.insert(info.model, info);
    }
    return true;
}

bool FwOnlineUpgrader::isUpgradeAvailable(QString model, QString version, QString &newVersion)
{
    QMutexLocker locker(&catalogueMutex);
    const auto found = catalogue.constFind(model);
    if (found == catalogue.constEnd()) {
        return false;
    }
    newVersion = found->version;
    return fwcatalogue::isNewer(found->version, version);
}

// ---- the cache ----

bool FwOnlineUpgrader::isDownload(QString model, QString newVersion)
{
    if (!fwcatalogue::isPlainName(model) || !fwcatalogue::isPlainName(newVersion)) {
        return false;
    }
    const QFileInfo info(fwCache.imagePath(model, newVersion));
    return info.isFile() && !info.isSymLink();
}

bool FwOnlineUpgrader::readFirmware(QString model, QString newVersion, QByteArray &ba)
{
    QString error;
    if (!fwcatalogue::isPlainName(model) || !fwcatalogue::isPlainName(newVersion)) {
        LOG_CWARNING("main").noquote() << kTag << "refused firmware name";
        return false;
    }
    if (!fwCache.ready(error)) {
        LOG_CERROR("main").noquote() << kTag << error;
        return false;
    }
    QFile file(fwCache.imagePath(model, newVersion));
    if (!file.open(QIODevice::ReadOnly)) {
        LOG_CERROR("main").noquote() << kTag << QStringLiteral("open %1 fail: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    if (file.size() > kImageMaxBytes) {
        LOG_CERROR("main").noquote() << kTag << QStringLiteral("%1 is larger than %2 bytes").arg(file.fileName()).arg(kImageMaxBytes);
        return false;
    }
    ba = file.readAll();
    return true;
}

void FwOnlineUpgrader::removeFirmware(QString model)
{
    QString error;
    if (!fwcatalogue::isPlainName(model)) {
        LOG_CWARNING("main").noquote() << kTag << "refused firmware name";
        return;
    }
    if (!fwCache.ready(error) || !fwCache.removeInside(fwCache.firmwareDir() + QLatin1Char('/') + model, error)) {
        LOG_CERROR("main").noquote() << kTag << error;
    }
}

void FwOnlineUpgrader::clearOutOfDateDownloadFw()
{
    QString error;
    if (!fwCache.ready(error)) {
        LOG_CERROR("main").noquote() << kTag << error;
        return;
    }
    const QDir firmware(fwCache.firmwareDir());
    // Links are listed too, so that they are removed as links.
    const QFileInfoList entries = firmware.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        bool keep = false;
        if (!entry.isSymLink()) {
            QMutexLocker locker(&catalogueMutex);
            const auto found = catalogue.constFind(entry.fileName());
            if (found != catalogue.constEnd()) {
                const QFileInfo image(entry.filePath() + QLatin1Char('/') + found->version);
                keep = image.isFile() && !image.isSymLink();
            }
        }
        if (!keep && !fwCache.removeInside(entry.filePath(), error)) {
            LOG_CERROR("main").noquote() << kTag << error;
        }
    }
}
