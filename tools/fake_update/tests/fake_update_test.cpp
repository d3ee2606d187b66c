// The fake update service as a client sees it: a manifest signed as
// scripted, the package in each delivery mode, and the records.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>

#include "fake_update/fake_update.h"

namespace {

using fake_update::Delivery;
using fake_update::FakeUpdate;
using fake_update::Script;
using fake_update::Signature;

// `code` tells how the transfer ended and `status` what the server said; a body cut short shows up
// in `code`, even when a status line has arrived.
struct Reply {
    long status = 0;
    CURLcode code = CURLE_OK;
    std::string body;
    std::string headers;
};

// libcurl may call this many times per transfer, so it appends. Returning anything but size *
// count would make libcurl abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// Redirects are not followed, which is libcurl's default, so a test sees the 302 and its Location
// header itself. The service's CA file is given as the trust root; without it the handshake would
// fail on the test certificate.
Reply get(const std::string& url, const std::string& caFile) {
    Reply r;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), curl_easy_cleanup);
    curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &r.body);
    curl_easy_setopt(easy.get(), CURLOPT_HEADERFUNCTION, collect);
    curl_easy_setopt(easy.get(), CURLOPT_HEADERDATA, &r.headers);
    curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
    r.code = curl_easy_perform(easy.get());
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &r.status);
    return r;
}

// Ed25519 hashes internally, so the digest argument must be null and the data goes in with one
// call. A key of the wrong length yields a null key, and the result is false just as for a wrong
// signature.
bool verifies(const std::string& publicKey, const std::string& data, const std::string& signature) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.data()),
                                    publicKey.size()),
        EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    return key && ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
           EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
}

// Each test gets a fresh key pair and its own running service, so scripts and records do not leak
// from one test to the next.
class FakeUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        keys = fake_update::makeKeyPair();
        FakeUpdate::Config cfg;
        cfg.privateKey = keys.privateKey;
        fake = std::make_unique<FakeUpdate>(cfg);
        // A fatal assertion in SetUp keeps the test body from running against a service that did
        // not start.
        ASSERT_TRUE(fake->start());
    }
    Reply getPath(const std::string& path) { return get(fake->baseUrl() + path, fake->caFile()); }

    fake_update::KeyPair keys;
    std::unique_ptr<FakeUpdate> fake;
};

// The manifest is fetched once and reused for all signature rows. That works because the scripts
// in the loop differ only in `signature`, which leaves the manifest text unchanged.
TEST_F(FakeUpdateTest, ManifestSignedAsScripted) {
    fake->setPackage("abc");
    const Reply manifest = getPath("/Ostrel/x64/manifest.json");
    ASSERT_EQ(manifest.status, 200);
    EXPECT_EQ(manifest.body, fake->manifestText());
    EXPECT_NE(manifest.body.find("\"size\":3"), std::string::npos);
    EXPECT_NE(manifest.body.find(fake_update::sha256Hex("abc")), std::string::npos);
    EXPECT_NE(manifest.body.find("\"url\":\"" + fake->packageUrl() + "\""), std::string::npos);
    struct Row {
        Signature signature;
        bool valid;
    };
    for (const Row row : {Row{Signature::Good, true}, Row{Signature::Bad, false}, Row{Signature::OtherKey, false}}) {
        Script s;
        s.signature = row.signature;
        fake->setScript(s);
        const Reply sig = getPath("/Ostrel/x64/manifest.sig");
        // A wrong signature is still served with 200 and 64 bytes, so a client can reject it only
        // by verifying it.
        ASSERT_EQ(sig.status, 200);
        EXPECT_EQ(sig.body.size(), 64u);
        EXPECT_EQ(verifies(keys.publicKey, manifest.body, sig.body), row.valid) << int(row.signature);
    }
    Script missing;
    missing.signature = Signature::Missing;
    // Both faults are scripted at once to show that the two routes fail independently: 404 for the
    // signature, 500 for the manifest.
    missing.manifestStatus = 500;
    fake->setScript(missing);
    EXPECT_EQ(getPath("/Ostrel/x64/manifest.sig").status, 404);
    EXPECT_EQ(getPath("/Ostrel/x64/manifest.json").status, 500);
    EXPECT_EQ(getPath("/Other/x64/manifest.json").status, 404);
    // One manifest, three scripted signatures, then the missing signature, the refused manifest
    // and the unknown product make 7; refused requests are recorded too. Of these, 3 + 1 asked for
    // manifest.sig.
    EXPECT_EQ(fake->requests().size(), 7u);
    EXPECT_EQ(fake->requests("manifest.sig").size(), 4u);
}

// One Script object is reused throughout, so the throttle values set midway stay in it; they have
// no effect once the delivery is another mode.
TEST_F(FakeUpdateTest, PackageDeliveries) {
    const std::string package(1000, 'z');
    fake->setPackage(package);
    Script s;
    s.delivery = Delivery::Whole;
    fake->setScript(s);
    Reply r = getPath("/packages/ostrel.pkg");
    EXPECT_EQ(r.body, package);
    EXPECT_NE(r.headers.find("Content-Length: 1000"), std::string::npos);

    s.delivery = Delivery::NoLength;
    fake->setScript(s);
    r = getPath("/packages/ostrel.pkg");
    // Without a length the end of the connection marks the end of the body, and curl must accept
    // that as a complete transfer.
    EXPECT_EQ(r.code, CURLE_OK);
    EXPECT_EQ(r.body, package);
    EXPECT_EQ(r.headers.find("Content-Length"), std::string::npos);

    s.delivery = Delivery::Throttled;
    // 1000 bytes in pieces of 300 take four pieces, the last of 100, so a short final piece is
    // covered as well.
    s.throttleBytes = 300;
    s.throttleMs = 1;
    fake->setScript(s);
    r = getPath("/packages/ostrel.pkg");
    EXPECT_EQ(r.code, CURLE_OK);
    EXPECT_EQ(r.body, package);

    s.delivery = Delivery::Truncated;
    fake->setScript(s);
    r = getPath("/packages/ostrel.pkg");
    // The announced length is not reached, so curl reports an error but has already handed over
    // the first 500 bytes.
    EXPECT_NE(r.code, CURLE_OK);
    EXPECT_EQ(r.body.size(), 500u);

    s.delivery = Delivery::Oversized;
    fake->setScript(s);
    // The length covers the doubled body, so the transfer itself succeeds; only a comparison with
    // the manifest's size or digest shows the excess.
    EXPECT_EQ(getPath("/packages/ostrel.pkg").body.size(), 2000u);

    s.delivery = Delivery::NotFound;
    fake->setScript(s);
    EXPECT_EQ(getPath("/packages/ostrel.pkg").status, 404);
    s.delivery = Delivery::ServerError;
    fake->setScript(s);
    EXPECT_EQ(getPath("/packages/ostrel.pkg").status, 500);

    s.delivery = Delivery::OffHostRedirect;
    fake->setScript(s);
    r = getPath("/packages/ostrel.pkg");
    EXPECT_EQ(r.status, 302);
    EXPECT_NE(r.headers.find("Location: https://localhost:" + std::to_string(fake->port()) + "/packages/ostrel.pkg"),
              std::string::npos);
    s.delivery = Delivery::SameHostRedirect;
    fake->setScript(s);
    r = getPath("/packages/ostrel.pkg");
    EXPECT_EQ(r.status, 302);
    EXPECT_NE(r.headers.find("Location: " + fake->baseUrl() + "/packages/moved.pkg"), std::string::npos);
    // The script still says SameHostRedirect, yet the moved path returns the package instead of
    // redirecting again.
    EXPECT_EQ(getPath("/packages/moved.pkg").body, package);
}

}  // namespace
