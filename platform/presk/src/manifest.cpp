/*
 * Turns the bytes of a manifest into a Manifest in stages, and a failed stage ends the read.
 * readManifest checks the key length, the size limit and the signature, and only then hands the
 * same bytes to readManifestFields, which parses them and holds the fields against the
 * expectation. The result is built in a local value and copied out at the end, so a refused
 * manifest leaves the caller's `out` as it was. No state is kept between calls.
 */
#include "presk/manifest.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>

#include <openssl/evp.h>

#include <cmath>
#include <memory>

#include "ostrel/transfer.h"

namespace presk {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct DigestFree {
    void operator()(EVP_MD_CTX *ctx) const { EVP_MD_CTX_free(ctx); }
};

// A missing name yields an undefined value, which is no string either, so absence and a wrong type
// take the same path. `out` is written only on success.
bool textField(const QJsonObject &object, const char *name, QString &out, QString &error)
{
    const QJsonValue value = object.value(QLatin1String(name));
    if (!value.isString()) {
        error = QStringLiteral("manifest \"%1\" missing or not a text").arg(QLatin1String(name));
        return false;
    }
    out = value.toString();
    return true;
}

// QByteArray::fromHex skips characters that are not hex digits, so the text has to be checked
// before it is decoded.
bool isLowerOrUpperHex(const QString &text, int length)
{
    if (text.size() != length) {
        return false;
    }
    for (const QChar c : text) {
        const bool hex = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                         (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
                         (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
        if (!hex) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool verifySignature(const QByteArray &data, const QByteArray &signature, const QByteArray &publicKey)
{
    // Must come before the key is built: the call below reads kPublicKeyBytes from the buffer
    // whatever its real length.
    if (signature.size() != kSignatureBytes || publicKey.size() != kPublicKeyBytes) {
        return false;
    }
    std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char *>(publicKey.constData()), kPublicKeyBytes));
    std::unique_ptr<EVP_MD_CTX, DigestFree> ctx(EVP_MD_CTX_new());
    // Ed25519 hashes internally, so no digest is named here and the data goes through the one-shot
    // EVP_DigestVerify.
    if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        return false;
    }
    // Only 1 means a valid signature; a mismatch and an internal error give other values and both
    // count as refused.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                            size_t(signature.size()), reinterpret_cast<const unsigned char *>(data.constData()),
                            size_t(data.size())) == 1;
}

bool isVersionText(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^V[0-9]{1,9}(\\.[0-9]{1,9}){0,3}$"));
    return pattern.match(text).hasMatch();
}

QString httpsHostOf(const QString &url)
{
    std::string host;
    if (!url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) ||
        !ostrel::transfer::supportedUrl(url.toStdString(), &host)) {
        return QString();
    }
    return QString::fromStdString(host).toLower();
}

bool readManifestFields(const QByteArray &json, const ManifestExpectation &expected, Manifest &out, QString &error)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        error = QStringLiteral("manifest is no JSON object");
        return false;
    }
    const QJsonObject object = document.object();
    Manifest m;
    QString sha;
    if (!textField(object, "product", m.product, error) || !textField(object, "arch", m.arch, error) ||
        !textField(object, "version", m.version, error) || !textField(object, "url", m.url, error) ||
        !textField(object, "sha256", sha, error)) {
        return false;
    }
    // Compared exactly, case included, so a validly signed manifest of another product or
    // architecture is still refused.
    if (m.product != expected.product || m.arch != expected.arch) {
        error = QStringLiteral("manifest is for %1/%2").arg(m.product, m.arch);
        return false;
    }
    // startUpgrade makes a file name from the version, so a text such as "V1/2" must not get
    // through.
    if (!isVersionText(m.version)) {
        error = QStringLiteral("manifest version is not a version text");
        return false;
    }
    const QString host = httpsHostOf(m.url);
    if (host.isEmpty() || host != expected.host.toLower()) {
        error = QStringLiteral("manifest url is not https on the service's host");
        return false;
    }
    const QJsonValue size = object.value(QLatin1String("size"));
    // Anything but a number becomes -1. Every whole number up to 2147483648 is exact in a double,
    // so the later cast loses nothing; 1.5 fails the floor comparison.
    const double bytes = size.toDouble(-1);
    if (!size.isDouble() || bytes < 1 || bytes > double(kPackageMaxBytes) || std::floor(bytes) != bytes) {
        error = QStringLiteral("manifest size is not 1 byte to 2 GiB");
        return false;
    }
    m.size = qint64(bytes);
    if (!isLowerOrUpperHex(sha, 64)) {
        error = QStringLiteral("manifest sha256 is not 64 hex digits");
        return false;
    }
    m.sha256 = QByteArray::fromHex(sha.toLatin1());
    out = m;
    return true;
}

bool readManifest(const QByteArray &json, const QByteArray &signature, const QByteArray &publicKey,
                  const ManifestExpectation &expected, Manifest &out, QString &error)
{
    // Tested apart from the signature so that an unset key gets a reason of its own.
    if (publicKey.size() != kPublicKeyBytes) {
        error = QStringLiteral("no manifest key set");
        return false;
    }
    // The limit comes first: an oversized manifest is refused without being verified, even when
    // its signature is right.
    if (json.size() > kManifestMaxBytes || !verifySignature(json, signature, publicKey)) {
        error = QStringLiteral("manifest signature refused");
        return false;
    }
    return readManifestFields(json, expected, out, error);
}

}  // namespace presk
