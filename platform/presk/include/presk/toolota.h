#ifndef PRESK_TOOLOTA_H
#define PRESK_TOOLOTA_H

// The client's self-update: one process-wide object on a thread of its own
// that asks the update service for the latest client version (on request or
// on a timer), downloads the package of the version it last reported and
// hands it to the configured installer. The client calls the invokables by
// name, queued ("install" blocking queued, "stopUpgrade" direct from any
// thread); the signals reach it through automatic connections.
//
// The service is <ota_service_url>/<product>/<arch>/manifest.json with its
// Ed25519 signature manifest.sig, checked against ota_manifest_key before
// any field is read. Without a service every answer is the own version.

#include <QObject>
#include <QString>

#include <memory>

#include "presk/presk_global.h"

class QThread;

class PRESK_EXPORT ToolOTA : public QObject
{
    Q_OBJECT

public:
    static ToolOTA *Instance();
    ~ToolOTA() override;

    // Starts the object's thread. With autoCheck a timed check runs `first`
    // ms after this call and then every `period` ms. Called from the thread
    // that made the object.
    bool open(const QString &product, const QString &arch, bool autoCheck, int first, int period);
    // Stops the timers and any transfer and ends the thread.
    void close();

    // "V" and the application version.
    static QString appVersionText();

    // Answers with sig_lastestVersionNotify(version, true); an empty version
    // when the query failed.
    Q_INVOKABLE void queryLastestVersion();
    Q_INVOKABLE void startAutoCheck();
    Q_INVOKABLE void stopAutoCheck();
    // Downloads the package of the manifest last verified: progress against
    // its signed size, the final (size, size) only once size and SHA-256
    // matched; sig_abortUpgrade on any failure, and the file is gone.
    Q_INVOKABLE void startUpgrade();
    // Safe from any thread, also when nothing runs; the transfer ends
    // promptly and no progress follows.
    Q_INVOKABLE void stopUpgrade();
    // Checks the downloaded file again and starts ota_installer detached with
    // its path as the one argument. True when the installer started.
    Q_INVOKABLE bool install();

signals:
    void sig_lastestVersionNotify(QString version, bool active);
    void sig_downloadProgress(double dltotal, double dlnow);
    void sig_abortUpgrade();

private:
    ToolOTA();
    Q_INVOKABLE void beginWork(bool autoCheck);
    Q_INVOKABLE void endWork(QThread *home);
    void check(bool active);
    QString queryVersion();
    void removeDownload();

    struct Private;
    std::unique_ptr<Private> d;
};

#endif  // PRESK_TOOLOTA_H
