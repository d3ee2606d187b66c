/*
 * Builds two small certificate trees in memory, one under the test CA and one under a foreign CA,
 * and writes them as PEM files to a fresh temporary folder. The first call of Pki does all the
 * work; later calls return the same paths. The folder is deleted when the process ends, so the
 * paths must not be used after that.
 */
#include "support/test_pki.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace pellwin::testsupport {
namespace {

namespace fs = std::filesystem;

// Holds plain OpenSSL pointers with no destructor: copies share them, and release must run once
// per pair.
struct Issued {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
};

EVP_PKEY* newKey() { return EVP_EC_gen("P-256"); }

// The issuer goes into the context for extensions that draw on it; for a self-signed certificate
// it is the certificate itself.
void addExt(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) throw std::runtime_error("bad extension");
    // X509_add_ext stores a copy, so the extension is still freed here. The -1 appends it.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A certificate for `cn`, signed by `issuer` (self-signed when null).
Issued issue(const char* cn, const Issued* issuer, bool ca, const char* san, long serial) {
    Issued out;
    out.key = newKey();
    out.cert = X509_new();
    // The field counts from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(out.cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(out.cert), serial);
    // Starting an hour back keeps the certificate valid for a clock that runs slightly behind.
    X509_gmtime_adj(X509_getm_notBefore(out.cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(out.cert), 7 * 24 * 3600);
    X509_NAME* name = X509_get_subject_name(out.cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    // A self-signed certificate names itself as issuer, so the subject must be filled in before
    // this.
    X509_set_issuer_name(out.cert, issuer ? X509_get_subject_name(issuer->cert) : name);
    X509_set_pubkey(out.cert, out.key);
    X509* issuerCert = issuer ? issuer->cert : out.cert;
    if (ca) {
        addExt(out.cert, issuerCert, NID_basic_constraints, "critical,CA:TRUE");
        addExt(out.cert, issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExt(out.cert, issuerCert, NID_basic_constraints, "CA:FALSE");
        addExt(out.cert, issuerCert, NID_ext_key_usage, "serverAuth,clientAuth");
        if (san) addExt(out.cert, issuerCert, NID_subject_alt_name, san);
    }
    // The signature covers all the fields above, so it comes last. Without an issuer, the
    // certificate's own key signs.
    X509_sign(out.cert, issuer ? issuer->key : out.key, EVP_sha256());
    return out;
}

void writeCert(const std::string& path, X509* cert) {
    FILE* f = std::fopen(path.c_str(), "w");
    PEM_write_X509(f, cert);
    std::fclose(f);
}

void writeKey(const std::string& path, EVP_PKEY* key) {
    FILE* f = std::fopen(path.c_str(), "w");
    PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
}

void release(Issued& i) {
    EVP_PKEY_free(i.key);
    X509_free(i.cert);
}

TestPki make() {
    TestPki p;
    char tmpl[] = "/tmp/pellwin-pki-XXXXXX";
    // mkdtemp overwrites the X characters in place, which is why the template is a writable array.
    p.dir = ::mkdtemp(tmpl);
    auto at = [&](const char* n) { return p.dir + "/" + n; };

    // Serial numbers differ between all certificates, as one CA must not issue the same number
    // twice. Each CA comes before the certificates it signs.
    Issued ca = issue("Ostrel Test CA", nullptr, true, nullptr, 1);
    Issued server = issue("127.0.0.1", &ca, false, "IP:127.0.0.1,DNS:localhost", 2);
    Issued other = issue("other.test", &ca, false, "DNS:other.test", 3);
    Issued client = issue("test client", &ca, false, nullptr, 4);
    Issued storage = issue("oss.test", &ca, false, "DNS:oss.test,DNS:*.oss.test,DNS:sts.test,DNS:*.cos.ap-x.tcos.test", 7);
    Issued foreignCa = issue("Foreign CA", nullptr, true, nullptr, 5);
    Issued foreignClient = issue("foreign client", &foreignCa, false, nullptr, 6);

    // The assignment inside the argument records the path in p and passes it on to the writer.
    writeCert(p.caCert = at("ca.pem"), ca.cert);
    writeCert(p.serverCert = at("server.pem"), server.cert);
    writeKey(p.serverKey = at("server.key"), server.key);
    writeCert(p.otherHostCert = at("other.pem"), other.cert);
    writeKey(p.otherHostKey = at("other.key"), other.key);
    writeCert(p.clientCert = at("client.pem"), client.cert);
    writeKey(p.clientKey = at("client.key"), client.key);
    writeCert(p.storageCert = at("storage.pem"), storage.cert);
    writeKey(p.storageKey = at("storage.key"), storage.key);
    writeCert(p.foreignCaCert = at("foreign-ca.pem"), foreignCa.cert);
    writeCert(p.foreignClientCert = at("foreign-client.pem"), foreignClient.cert);
    writeKey(p.foreignClientKey = at("foreign-client.key"), foreignClient.key);
    FILE* f = std::fopen((p.notPem = at("not.pem")).c_str(), "w");
    std::fputs("this is no certificate\n", f);
    std::fclose(f);

    // The files now hold everything the tests need, so the in-memory keys and certificates can go.
    for (Issued* i : {&ca, &server, &other, &client, &storage, &foreignCa, &foreignClient}) release(*i);
    return p;
}

struct Holder {
    TestPki pki = make();
    ~Holder() {
        std::error_code ec;
        // The error code form reports a failed removal without throwing, which would end the
        // program inside a destructor.
        fs::remove_all(pki.dir, ec);
    }
};

}  // namespace

const TestPki& Pki() {
    // Initialisation of a local static is thread-safe, so parallel first calls still build a
    // single set.
    static Holder h;
    return h.pki;
}

}  // namespace pellwin::testsupport
