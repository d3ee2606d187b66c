/*
 * Runs an update as three steps on one worker thread: a query verifies the manifest and keeps it,
 * an upgrade downloads the package it names and keeps path and digest, an install hashes the file
 * again and starts the installer. Each step needs the result of the one before and fails without
 * it. open() moves the object to the worker and close() brings it back. A transfer blocks the
 * worker's event loop, so it is ended through atomic flags set from other threads, not through
 * queued calls.
 */
#include "presk/toolota.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <unistd.h>

#include <atomic>
#include <mutex>
#include <optional>

#include "ostrel/privatefolder.h"
#include "ostrel/settings.h"
#include "presk/manifest.h"
#include "tarvlog/logger.h"
#include "toolota_fetch.h"
#include "updatefile.h"

namespace {

const char kTag[] = "(toolota)";

QString settingText(const char *name)
{
    return QString::fromStdString(ostrel::settings::text(name));
}

}  // namespace

// Three kinds of state: the settings of open() under configMutex, flags that any thread may set,
// and the worker's own data, which needs no lock because the invokables run there one after
// another.
struct ToolOTA::Private {
    QThread worker;

    // Guards the four fields below: open() writes them on its caller's thread while the worker may
    // be reading them.
    std::mutex configMutex;
    QString product;
    QString arch;
    int first = 0;
    int period = 0;

    // Set from any thread: `closing` ends every transfer and keeps new work
    // from starting, `stopDownload` ends a download.
    std::atomic<bool> closing{false};
    std::atomic<bool> stopDownload{false};
    // Held while a progress report is emitted: once stopUpgrade returns, no
    // report follows.
    std::mutex progressMutex;

    // Worker thread only.
    QTimer *firstTimer = nullptr;
    QTimer *periodTimer = nullptr;
    std::optional<presk::Manifest> manifest;  // the one last verified
    QString downloaded;                       // checked package, until replaced
    // The signed SHA-256 that belongs to `downloaded`; both are set together and cleared together.
    QByteArray downloadedDigest;
};

ToolOTA *ToolOTA::Instance()
{
    // Built on the first call, so the thread that makes this call owns the object and is the one
    // that must call open() first.
    static ToolOTA instance;
    return &instance;
}

ToolOTA::ToolOTA() : d(std::make_unique<Private>())
{
    d->worker.setObjectName(QStringLiteral("ToolOTA"));
}

ToolOTA::~ToolOTA()
{
    close();
}

QString ToolOTA::appVersionText()
{
    return QStringLiteral("V") + QCoreApplication::applicationVersion();
}

bool ToolOTA::open(const QString &product, const QString &arch, bool autoCheck, int first, int period)
{
    {
        std::lock_guard<std::mutex> lock(d->configMutex);
        d->product = product;
        d->arch = arch;
        // A negative delay becomes 0, a check as soon as the event loop gets to it. The period is
        // at least 1 ms, because a QTimer with interval 0 fires whenever the loop is idle.
        d->first = qMax(0, first);
        d->period = qMax(1, period);
    }
    // A former close() left the flag set, and check() and startUpgrade() return at once while it
    // is. It is cleared before beginWork is queued.
    d->closing = false;
    if (!d->worker.isRunning()) {
        // An object can only be moved away by the thread it lives in. With the worker not running,
        // that is the thread that made it or the one that last called close().
        if (thread() != QThread::currentThread()) {
            LOG_CERROR("main").noquote() << kTag << "open from a thread that does not own the updater";
            return false;
        }
        moveToThread(&d->worker);
        d->worker.start();
    }
    // Queued so that the timers are made and started on the worker. With the worker already
    // running, a second open() just takes the new settings and starts or stops the timers by them.
    QMetaObject::invokeMethod(this, "beginWork", Qt::QueuedConnection, Q_ARG(bool, autoCheck));
    LOG_CINFO("main").noquote() << kTag
                                << QStringLiteral("open %1 %2 auto check %3").arg(product, arch).arg(autoCheck);
    return true;
}

void ToolOTA::close()
{
    // A blocking call to a thread without a running event loop would never return. This also lets
    // the destructor run after an explicit close().
    if (!d->worker.isRunning()) {
        return;
    }
    // The flags go up before the blocking call: endWork gets its turn only when the current
    // transfer has returned. The caller must not be the worker itself, which would wait for its
    // own event loop.
    d->closing = true;
    d->stopDownload = true;
    // The object goes back to the caller's thread before its own ends, so
    // that a later open can move it again.
    QMetaObject::invokeMethod(this, "endWork", Qt::BlockingQueuedConnection,
                              Q_ARG(QThread *, QThread::currentThread()));
    d->worker.quit();
    d->worker.wait();
}

void ToolOTA::beginWork(bool autoCheck)
{
    // The timers are made once. As children of this object they move with it, so they survive a
    // close() and serve the next open().
    if (!d->firstTimer) {
        d->firstTimer = new QTimer(this);
        d->firstTimer->setSingleShot(true);
        d->periodTimer = new QTimer(this);
        // The period starts after the first check has returned, so a slow first query delays the
        // periodic ones instead of overlapping them.
        connect(d->firstTimer, &QTimer::timeout, this, [this] {
            check(false);
            std::lock_guard<std::mutex> lock(d->configMutex);
            d->periodTimer->start(d->period);
        });
        connect(d->periodTimer, &QTimer::timeout, this, [this] { check(false); });
    }
    if (autoCheck) {
        startAutoCheck();
    } else {
        stopAutoCheck();
    }
}

void ToolOTA::endWork(QThread *home)
{
    // Timers have to be stopped on the thread they run in, so this comes before the move.
    stopAutoCheck();
    moveToThread(home);
}

void ToolOTA::queryLastestVersion()
{
    check(true);
}

void ToolOTA::startAutoCheck()
{
    // No timers exist until beginWork has run once.
    if (!d->firstTimer) {
        return;
    }
    std::lock_guard<std::mutex> lock(d->configMutex);
    // Starting again falls back to the first delay; a period still running from before would add
    // checks of its own.
    d->periodTimer->stop();
    d->firstTimer->start(d->first);
}

void ToolOTA::stopAutoCheck()
{
    if (!d->firstTimer) {
        return;
    }
    // Either timer may be the active one, depending on whether the first check has happened yet.
    d->firstTimer->stop();
    d->periodTimer->stop();
}

void ToolOTA::check(bool active)
{
    if (d->closing) {
        return;
    }
    const QString version = queryVersion();
    LOG_CINFO("main").noquote() << kTag << QStringLiteral("latest version [%1] active %2").arg(version).arg(active);
    emit sig_lastestVersionNotify(version, active);
}

QString ToolOTA::queryVersion()
{
    // Dropped before anything can fail, so after a failed query, or one without a service,
    // startUpgrade finds no older manifest to work from.
    d->manifest.reset();
    const QString service = settingText("ota_service_url");
    if (service.isEmpty()) {
        return appVersionText();
    }
    const QString host = presk::httpsHostOf(service);
    if (host.isEmpty()) {
        LOG_CERROR("main").noquote() << kTag << "ota_service_url is not an https url";
        return QString();
    }
    const std::vector<uint8_t> keyBytes = ostrel::settings::bytes("ota_manifest_key");
    const QByteArray key(reinterpret_cast<const char *>(keyBytes.data()), int(keyBytes.size()));
    if (key.size() != presk::kPublicKeyBytes) {
        LOG_CERROR("main").noquote() << kTag << "ota_manifest_key is not a 32-byte key; no manifest is taken";
        return QString();
    }
    presk::ManifestExpectation expected;
    {
        std::lock_guard<std::mutex> lock(d->configMutex);
        expected.product = d->product;
        expected.arch = d->arch;
    }
    expected.host = host;
    QString base = service;
    // Trailing slashes are cut so that exactly one separates the service from the product.
    // Percent-encoding turns a slash inside product or arch into %2F, which keeps each of them one
    // path segment.
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    base += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(expected.product)) + QLatin1Char('/') +
            QString::fromLatin1(QUrl::toPercentEncoding(expected.arch)) + QLatin1Char('/');
    presk::FetchOptions options;
    options.caFile = settingText("ota_ca_file");
    // Queries watch `closing` only, so stopUpgrade() does not end a running query.
    options.abort = &d->closing;
    options.totalTimeoutS = 30;
    QByteArray json;
    QByteArray signature;
    QString error;
    presk::Manifest manifest;
    if (!presk::fetchSmall(base + QStringLiteral("manifest.json"), presk::kManifestMaxBytes, options, json, error) ||
        !presk::fetchSmall(base + QStringLiteral("manifest.sig"), presk::kSignatureBytes, options, signature, error) ||
        !presk::readManifest(json, signature, key, expected, manifest, error)) {
        LOG_CERROR("main").noquote() << kTag << QStringLiteral("query fail: %1").arg(error);
        return QString();
    }
    // Kept only after signature and fields have passed; startUpgrade takes URL, size and digest
    // from here.
    d->manifest = manifest;
    return manifest.version;
}

void ToolOTA::removeDownload()
{
    if (!d->downloaded.isEmpty()) {
        QFile::remove(d->downloaded);
    }
    d->downloaded.clear();
    d->downloadedDigest.clear();
}

void ToolOTA::startUpgrade()
{
    if (d->closing) {
        return;
    }
    d->stopDownload = false;
    if (!d->manifest) {
        LOG_CERROR("main").noquote() << kTag << "upgrade without a verified manifest";
        emit sig_abortUpgrade();
        return;
    }
    const presk::Manifest manifest = *d->manifest;
    // The former package goes first: until the new one has passed its checks, install() finds
    // nothing to start.
    removeDownload();
    QString error;
    const QString folder = presk::readyUpdateFolder(error);
    if (folder.isEmpty()) {
        LOG_CERROR("main").noquote() << kTag << error;
        emit sig_abortUpgrade();
        return;
    }
    // The version passed isVersionText: a plain name.
    const QString path = folder + QStringLiteral("/package-") + manifest.version;
    std::string why;
    const int fd = ostrel::dataprotect::createPrivateFile(QFile::encodeName(path).toStdString(), why);
    if (fd < 0) {
        LOG_CERROR("main").noquote() << kTag << QStringLiteral("open %1 fail: %2").arg(path, QString::fromStdString(why));
        emit sig_abortUpgrade();
        return;
    }
    presk::FetchOptions options;
    options.caFile = settingText("ota_ca_file");
    options.abort = &d->stopDownload;
    double reported = 0;
    // The last byte is reported only after the checks below.
    const auto progress = [this, &reported](double total, double now) {
        std::lock_guard<std::mutex> lock(d->progressMutex);
        // Reports only ever rise and stay below the total. With 1000 bytes, 400 is reported once,
        // a repeated 400 is dropped, and 1000 is held back until the digest has matched.
        if (d->stopDownload || d->closing || now >= total || now <= reported) {
            return;
        }
        reported = now;
        emit sig_downloadProgress(total, now);
    };
    qint64 written = 0;
    bool ok = presk::fetchToFile(manifest.url, fd, manifest.size, options, progress, written, error);
    ::close(fd);
    // Looked at before `ok`, so a stop counts as a stop and not as a failure: the file goes, even
    // a complete one, and sig_abortUpgrade is not emitted.
    if (d->stopDownload || d->closing) {
        QFile::remove(path);
        LOG_CINFO("main").noquote() << kTag << "upgrade stopped";
        return;
    }
    if (ok && written != manifest.size) {
        ok = false;
        error = QStringLiteral("%1 of %2 bytes").arg(written).arg(manifest.size);
    }
    // Hashes the file as read back from disk, not the bytes as they arrived. An unreadable file
    // gives an empty digest, which never matches.
    if (ok && !presk::sameDigest(presk::sha256OfFile(path), manifest.sha256)) {
        ok = false;
        error = QStringLiteral("sha256 mismatch");
    }
    if (!ok) {
        QFile::remove(path);
        LOG_CERROR("main").noquote() << kTag << QStringLiteral("download fail: %1").arg(error);
        emit sig_abortUpgrade();
        return;
    }
    d->downloaded = path;
    d->downloadedDigest = manifest.sha256;
    LOG_CINFO("main").noquote() << kTag << QStringLiteral("downloaded %1").arg(manifest.version);
    emit sig_downloadProgress(double(manifest.size), double(manifest.size));
}

void ToolOTA::stopUpgrade()
{
    // Waits for a report that is being emitted; a later one sees the flag under the same lock and
    // is dropped.
    std::lock_guard<std::mutex> lock(d->progressMutex);
    d->stopDownload = true;
}

bool ToolOTA::install()
{
    if (d->downloaded.isEmpty()) {
        LOG_CERROR("main").noquote() << kTag << "install without a downloaded package";
        return false;
    }
    const QString installer = settingText("ota_installer");
    if (installer.isEmpty() || !QDir::isAbsolutePath(installer)) {
        LOG_CERROR("main").noquote() << kTag << "ota_installer is not set to an absolute path; nothing installed";
        return false;
    }
    // Any time may have passed since the download, so the file is hashed again right before the
    // start. A mismatch also forgets the package, and a new startUpgrade is needed.
    if (!presk::sameDigest(presk::sha256OfFile(d->downloaded), d->downloadedDigest)) {
        LOG_CERROR("main").noquote() << kTag << "downloaded package changed; removed";
        removeDownload();
        return false;
    }
    const bool started = QProcess::startDetached(installer, {d->downloaded});
    LOG_CINFO("main").noquote() << kTag << QStringLiteral("installer %1 started %2").arg(installer).arg(started);
    return started;
}
