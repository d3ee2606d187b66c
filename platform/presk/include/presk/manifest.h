#ifndef PRESK_MANIFEST_H
#define PRESK_MANIFEST_H

// The update service's manifest: a JSON object signed as it stands (its exact
// bytes) with Ed25519. The signature is checked before any field is read;
// then every field must be what the client expects.
//
//   {"product": "Ostrel", "arch": "x64", "version": "V1.2.3.4",
//    "url": "https://<service host>/...", "size": 123, "sha256": "<64 hex>"}

#include <QByteArray>
#include <QString>

#include "presk/presk_global.h"

namespace presk {

constexpr int kManifestMaxBytes = 64 * 1024;
constexpr int kSignatureBytes = 64;
constexpr int kPublicKeyBytes = 32;
constexpr qint64 kPackageMaxBytes = qint64(2) << 30;  // 2 GiB

struct Manifest {
    QString product;
    QString arch;
    QString version;
    QString url;
    qint64 size = 0;
    QByteArray sha256;  // 32 raw bytes
};

// What a manifest must name: open()'s product and architecture, and the host
// of the update service, the only one a package may come from.
struct ManifestExpectation {
    QString product;
    QString arch;
    QString host;
};

// Ed25519 over `data` with the 32-byte public key; false for any other key,
// signature length or a failed check.
PRESK_EXPORT bool verifySignature(const QByteArray &data, const QByteArray &signature, const QByteArray &publicKey);

// "V" and one to four dot-separated decimal numbers of at most nine digits.
PRESK_EXPORT bool isVersionText(const QString &text);

// The fields alone (the signature already checked); false with the reason.
PRESK_EXPORT bool readManifestFields(const QByteArray &json, const ManifestExpectation &expected, Manifest &out,
                                     QString &error);

// The signature first, then the fields.
PRESK_EXPORT bool readManifest(const QByteArray &json, const QByteArray &signature, const QByteArray &publicKey,
                               const ManifestExpectation &expected, Manifest &out, QString &error);

// The host a URL names as the transfers see it, lower case; empty when the
// URL is not "https" or does not parse.
PRESK_EXPORT QString httpsHostOf(const QString &url);

}  // namespace presk

#endif  // PRESK_MANIFEST_H
