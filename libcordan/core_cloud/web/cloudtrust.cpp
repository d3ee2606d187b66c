/*
 * Builds the TLS settings for cloud requests, first adding the certificates of a configured PEM
 * file to Qt's defaults. A static record of the file last seen, shared by all calling threads,
 * keeps an unchanged file from being added again.
 */
#include "core_cloud/web/cloudtrust.h"

#include <QDateTime>
#include <QFileInfo>
#include <QList>
#include <QSslCertificate>
#include <QSslSocket>

#include <mutex>

#include <ostrel/settings.h>

#include "core_base/cordanlog.h"

namespace {

// The CA file as last added.
struct CaFileSeen {
    std::mutex mutex;
    QString path;
    QDateTime modified;
    qint64 size = -1;
};

void trustCaFile() {
    static CaFileSeen seen;
    const QString path = QString::fromStdString(ostrel::settings::text("cloud_ca_file"));
    if (path.isEmpty()) return;
    // Held until the certificates are added, so a second thread cannot go on without them.
    std::lock_guard<std::mutex> lock(seen.mutex);
    const QFileInfo info(path);
    if (path == seen.path && info.lastModified() == seen.modified && info.size() == seen.size) return;
    // Noted before parsing, so a file without certificates is logged once per version, not on each
    // request.
    seen.path = path;
    seen.modified = info.lastModified();
    seen.size = info.size();
    const QList<QSslCertificate> certificates =
        QSslCertificate::fromPath(path, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
    if (certificates.isEmpty()) {
        CORDAN_ERROR("(htphp)") << QStringLiteral("cloud_ca_file %1 holds no certificate").arg(path);
        return;
    }
    // Listing the system's CAs ourselves would load them all on every
    // start; this call keeps Qt loading them on demand beside ours.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    QSslSocket::addDefaultCaCertificates(certificates);
#pragma GCC diagnostic pop
}

}  // namespace

QSslConfiguration cloudTlsConfiguration() {
    // Comes first, because defaultConfiguration() returns the defaults as they stand at that
    // moment.
    trustCaFile();
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return tls;
}
