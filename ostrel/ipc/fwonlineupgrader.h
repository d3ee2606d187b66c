#ifndef FWONLINEUPGRADER_H
#define FWONLINEUPGRADER_H

// The online camera-firmware catalogue: fetched over FTP with TLS from the
// catalogue server (settings fw_catalogue_*), one entry per model, checked
// against a device's running version; images downloaded in parallel into
// the per-user cache (fwcache.h), handed out and removed; the catalogue
// re-read on a timer. Runs on a thread of its own after start(). Callers on
// other threads use invokeBlocking(), which refuses at once once stop() has
// begun. Every log line carries "(fwolupg)"; the login never does.

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QVariant>

#include <atomic>
#include <shared_mutex>

#include "fwcache.h"
#include "fwcatalogue.h"

using FwDownloadResults = QHash<QString, bool>;
Q_DECLARE_METATYPE(FwDownloadResults)

class FwOnlineUpgrader : public QObject
{
    Q_OBJECT

public:
    static FwOnlineUpgrader *Instance();

    // Reads the catalogue settings; the cache lies under cacheRoot (the
    // per-user cache folder when empty).
    explicit FwOnlineUpgrader(const QString &cacheRoot = QString());
    ~FwOnlineUpgrader() override;

    void start(bool autoCheck, int firstCheckDelayMs, int checkPeriodMs);
    // Ends running transfers and the thread for good; idempotent, also
    // before start().
    void stop();

    // Invokes the named method, blocking until it returns: on the caller's
    // thread when the object lives there, else queued to the object's
    // thread. False at once once stop() has begun, or when the call fails.
    bool invokeBlocking(const char *name, QGenericReturnArgument ret, QGenericArgument a0 = QGenericArgument(),
                        QGenericArgument a1 = QGenericArgument(), QGenericArgument a2 = QGenericArgument());

    const FwCache &cache() const { return fwCache; }

    // Transfer limits; tests shorten them.
    long fetchConnectTimeoutS = 5;
    long fetchTotalTimeoutS = 20;
    long lowSpeedTimeS = 5;
    int pollMs = 1000;
    static constexpr qint64 kCatalogueMaxBytes = 1 << 20;
    static constexpr qint64 kImageMaxBytes = qint64(512) << 20;

signals:
    void sig_downloadFirmwareProgress(QString model, double dltotal, double dlnow);

public slots:
    void onStarted();
    void onFinished();
    void onTimeout();

public:
    Q_INVOKABLE void startAutoCheck();
    Q_INVOKABLE void stopAutoCheck();
    Q_INVOKABLE bool getFirmwareInfoFromServer();
    Q_INVOKABLE bool isUpgradeAvailable(QString model, QString version, QString &newVersion);
    Q_INVOKABLE bool isDownload(QString model, QString newVersion);
    Q_INVOKABLE bool readFirmware(QString model, QString newVersion, QByteArray &ba);
    Q_INVOKABLE void removeFirmware(QString model);
    Q_INVOKABLE void clearOutOfDateDownloadFw();
    Q_INVOKABLE bool downloadFirmwares(QStringList models, QVariant &results);

    // Whether either timer runs; call on the object's thread.
    bool autoCheckRunning() const;

private:
    struct Transfer;

    bool downloadSingleFile(const QString &url, const QString &savePath, long connectTimeoutS, long totalTimeoutS,
                            qint64 maxBytes);
    bool downloadServerFWsImpl(const QList<SrvFwInfo> &entries, FwDownloadResults &results);
    void fetchAndClean();

    QMutex catalogueMutex;
    QHash<QString, SrvFwInfo> catalogue;
    FwCache fwCache;

    QString host;
    int port = 1231;
    QString user;
    QString password;
    QString caFile;

    std::atomic<bool> abortFlag{false};
    std::atomic<bool> stopping{false};
    std::shared_mutex stopLock;  // shared by calls, exclusive by stop()
    bool stopped = false;        // under stopLock

    bool autoCheck = false;
    int firstCheckDelayMs = 180000;
    int checkPeriodMs = 43200000;
    QThread *workerThread = nullptr;
    QSharedPointer<QTimer> firstCheckTimer;
    QSharedPointer<QTimer> periodicTimer;
};

#endif  // FWONLINEUPGRADER_H
