// The manifest reader: the signature is checked over the exact bytes with the
// pinned key, then every field against what the client expects.
#include <gtest/gtest.h>

#include "fake_update/update_keys.h"
#include "presk/manifest.h"

namespace {

// The host carries no port, while manifest() below writes port 9 into its URL: the port takes no
// part in the comparison.
const presk::ManifestExpectation kExpected{QStringLiteral("Ostrel"), QStringLiteral("x64"), QStringLiteral("127.0.0.1")};
// 64 times 'a' decodes to 32 bytes of 0xaa, the value the first test expects.
const std::string kSha(64, 'a');

// Takes the length explicitly, so keys and signatures with zero bytes inside stay whole.
QByteArray bytes(const std::string &s) { return QByteArray(s.data(), int(s.size())); }

// Supplies four valid fields; the caller adds size and digest, or leaves one out, so a refusal
// comes from what the caller passed.
std::string manifest(const std::string &fields)
{
    return "{\"product\":\"Ostrel\",\"arch\":\"x64\",\"version\":\"V1.2.3.4\",\"url\":\"https://127.0.0.1:9/p\"," +
           fields + "}";
}

// Starts from one manifest that is accepted and then changes a single input at a time, so each
// refusal has one cause.
TEST(Manifest, SignatureOverTheExactBytesWithThePinnedKey)
{
    const fake_update::KeyPair pair = fake_update::makeKeyPair();
    const fake_update::KeyPair other = fake_update::makeKeyPair();
    // Any other length would make every check below fail for the wrong reason, so the test stops
    // here.
    ASSERT_EQ(pair.publicKey.size(), 32u);
    const std::string text = manifest("\"size\":10,\"sha256\":\"" + kSha + "\"");
    const QByteArray signature = bytes(fake_update::sign(pair.privateKey, text));
    EXPECT_TRUE(presk::verifySignature(bytes(text), signature, bytes(pair.publicKey)));

    presk::Manifest m;
    QString error;
    ASSERT_TRUE(presk::readManifest(bytes(text), signature, bytes(pair.publicKey), kExpected, m, error)) << qPrintable(error);
    EXPECT_EQ(m.version, QStringLiteral("V1.2.3.4"));
    EXPECT_EQ(m.size, 10);
    EXPECT_EQ(m.sha256, QByteArray(32, char(0xaa)));

    // One more space, a flipped bit, another key, no key, a short signature.
    EXPECT_FALSE(presk::readManifest(bytes(text + " "), signature, bytes(pair.publicKey), kExpected, m, error));
    QByteArray flipped = signature;
    // Flips the lowest bit of the eleventh byte. The length stays 64, so the refusal comes from
    // the Ed25519 check and not from the length test.
    flipped[10] = char(flipped[10] ^ 1);
    EXPECT_FALSE(presk::readManifest(bytes(text), flipped, bytes(pair.publicKey), kExpected, m, error));
    EXPECT_FALSE(presk::readManifest(bytes(text), signature, bytes(other.publicKey), kExpected, m, error));
    EXPECT_FALSE(presk::readManifest(bytes(text), signature, QByteArray(), kExpected, m, error));
    // The text tells a client without a key apart from one that was given a bad signature.
    EXPECT_EQ(error, QStringLiteral("no manifest key set"));
    EXPECT_FALSE(presk::readManifest(bytes(text), signature.left(63), bytes(pair.publicKey), kExpected, m, error));
    // Longer than the manifest limit: refused even when signed.
    const std::string huge = text + std::string(presk::kManifestMaxBytes, ' ');
    // The padding is 65536 spaces, which JSON allows after the object, and the signature covers
    // them. That leaves the size limit as the only ground for refusal.
    EXPECT_FALSE(presk::readManifest(bytes(huge), bytes(fake_update::sign(pair.privateKey, huge)),
                                     bytes(pair.publicKey), kExpected, m, error));
}

// Calls readManifestFields directly, so the rows need no signature. The refused objects have one
// wrong or missing field each, with the others valid.
TEST(Manifest, FieldsMustBeWhatTheClientExpects)
{
    const std::string sha = "\"sha256\":\"" + kSha + "\"";
    struct Row {
        const char *name;
        std::string json;
        bool ok;
    };
    const Row rows[] = {
        {"plain", manifest("\"size\":1," + sha), true},
        {"largest size", manifest("\"size\":2147483648," + sha), true},
        {"upper-case digest", manifest("\"size\":1,\"sha256\":\"" + std::string(64, 'F') + "\""), true},
        {"short version", "{\"product\":\"Ostrel\",\"arch\":\"x64\",\"version\":\"V2\",\"url\":\"https://127.0.0.1/p\",\"size\":1," + sha + "}", true},
        {"size 0", manifest("\"size\":0," + sha), false},
        {"size above 2 GiB", manifest("\"size\":2147483649," + sha), false},
        {"fractional size", manifest("\"size\":1.5," + sha), false},
        {"size as text", manifest("\"size\":\"1\"," + sha), false},
        {"no size", manifest(sha), false},
        {"digest too short", manifest("\"size\":1,\"sha256\":\"" + std::string(63, 'a') + "\""), false},
        {"digest not hex", manifest("\"size\":1,\"sha256\":\"" + std::string(63, 'a') + "g\""), false},
        {"not an object", "[1,2]", false},
        {"not JSON", "manifest", false},
        {"other product", "{\"product\":\"Other\",\"arch\":\"x64\",\"version\":\"V1\",\"url\":\"https://127.0.0.1/p\",\"size\":1," + sha + "}", false},
        {"other arch", "{\"product\":\"Ostrel\",\"arch\":\"arm64\",\"version\":\"V1\",\"url\":\"https://127.0.0.1/p\",\"size\":1," + sha + "}", false},
        {"http url", "{\"product\":\"Ostrel\",\"arch\":\"x64\",\"version\":\"V1\",\"url\":\"http://127.0.0.1/p\",\"size\":1," + sha + "}", false},
        {"other host", "{\"product\":\"Ostrel\",\"arch\":\"x64\",\"version\":\"V1\",\"url\":\"https://localhost/p\",\"size\":1," + sha + "}", false},
        {"login in url", "{\"product\":\"Ostrel\",\"arch\":\"x64\",\"version\":\"V1\",\"url\":\"https://localhost@127.0.0.2/p\",\"size\":1," + sha + "}", false},
        {"version without V", "{\"product\":\"Ostrel\",\"arch\":\"x64\",\"version\":\"1.2\",\"url\":\"https://127.0.0.1/p\",\"size\":1," + sha + "}", false},
        {"five numbers", "{\"product\":\"Ostrel\",\"arch\":\"x64\",\"version\":\"V1.2.3.4.5\",\"url\":\"https://127.0.0.1/p\",\"size\":1," + sha + "}", false},
        {"version as number", "{\"product\":\"Ostrel\",\"arch\":\"x64\",\"version\":1,\"url\":\"https://127.0.0.1/p\",\"size\":1," + sha + "}", false},
    };
    // Manifest and error are new for each row, so a reason left by an earlier row cannot satisfy
    // the check for a non-empty error.
    for (const Row &row : rows) {
        presk::Manifest m;
        QString error;
        EXPECT_EQ(presk::readManifestFields(bytes(row.json), kExpected, m, error), row.ok) << row.name;
        if (!row.ok) {
            EXPECT_FALSE(error.isEmpty()) << row.name;
        }
    }
}

// The good texts reach the limits of one and four numbers and of nine digits. The bad ones break
// one rule each, such as a lower-case v, an empty number between dots, a fifth number, a tenth
// digit, or a character that is neither digit nor dot.
TEST(Manifest, VersionTexts)
{
    for (const char *good : {"V1", "V1.2", "V1.2.3.4", "V999999999.0.0.0"}) {
        EXPECT_TRUE(presk::isVersionText(QString::fromLatin1(good))) << good;
    }
    for (const char *bad : {"", "V", "v1.2", "V1.", "V.1", "V1..2", "V1.2.3.4.5", "V1234567890", "V1 ", "V-1", "V1/2"}) {
        EXPECT_FALSE(presk::isVersionText(QString::fromLatin1(bad))) << bad;
    }
}

}  // namespace
