/*
 * Prepares the folder for packages and computes and compares their digests. Failures come back as
 * empty values, and sameDigest refuses empty input, so a file that could not be read never passes
 * for a match.
 */
#include "updatefile.h"

#include <QFile>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include "ostrel/privatefolder.h"

namespace presk {

QString readyUpdateFolder(QString &error)
{
    const std::string folder = ostrel::dataprotect::defaultCacheFolder() + "/Update";
    std::string why;
    if (!ostrel::dataprotect::makePrivateFolders(folder, why) || !ostrel::dataprotect::checkPrivateFolder(folder, why)) {
        error = QString::fromStdString(why);
        return QString();
    }
    return QFile::decodeName(folder.c_str());
}

QByteArray sha256OfFile(const QString &path)
{
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return QByteArray();
    }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    bool ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1;
    char buffer[64 * 1024];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) {
            break;
        }
        // A read error ends the loop with `ok` false, so the result is empty and not the digest of
        // a part of the file.
        ok = n > 0 && EVP_DigestUpdate(ctx.get(), buffer, size_t(n)) == 1;
    }
    ::close(fd);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!ok || EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) {
        return QByteArray();
    }
    return QByteArray(reinterpret_cast<const char *>(digest), int(length));
}

bool sameDigest(const QByteArray &a, const QByteArray &b)
{
    // The sizes must agree first, because CRYPTO_memcmp reads the same count from both.
    return a.size() == b.size() && !a.isEmpty() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

}  // namespace presk
