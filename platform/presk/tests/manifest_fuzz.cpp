// The manifest reader on any bytes: the first 64 are taken as the
// signature, the rest as the manifest. No random input may pass the
// signature check; the field reader alone must give a defined answer.
#include <cstdint>
#include <cstdlib>

#include "presk/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The public key of a private key nobody holds.
    static const QByteArray key = QByteArray::fromHex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
    const presk::ManifestExpectation expected{QStringLiteral("Ostrel"), QStringLiteral("x64"),
                                              QStringLiteral("127.0.0.1")};
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    const QByteArray signature = input.left(presk::kSignatureBytes);
    const QByteArray json = input.mid(presk::kSignatureBytes);
    presk::Manifest manifest;
    QString error;
    if (presk::readManifest(json, signature, key, expected, manifest, error)) {
        std::abort();
    }
    if (presk::readManifestFields(json, expected, manifest, error)) {
        if (manifest.size < 1 || manifest.size > presk::kPackageMaxBytes || manifest.sha256.size() != 32 ||
            !presk::isVersionText(manifest.version)) {
            std::abort();
        }
    } else if (error.isEmpty()) {
        std::abort();
    }
    return 0;
}
