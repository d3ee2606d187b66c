#include "cloud_tls.h"

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace fake_cloud {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

bool addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) return false;
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

// A certificate of `key` named `cn`, signed by `issuerKey` (self-signed
// when `issuer` is null).
Cert makeCert(EVP_PKEY* key, const char* cn, long serial, X509* issuer, EVP_PKEY* issuerKey, bool ca) {
    Cert cert(X509_new());
    if (!cert) return nullptr;
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7 * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Ostrel tests"), -1, -1,
                               0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    bool ok = true;
    if (ca) {
        ok = addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE") &&
             addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        ok = addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE") &&
             addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature") &&
             addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth") &&
             addExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost,DNS:127.0.0.1");
    }
    if (!ok || X509_sign(cert.get(), issuerKey, EVP_sha256()) <= 0) return nullptr;
    return cert;
}

std::string pemOf(X509* cert) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    std::string out(data, static_cast<size_t>(n));
    BIO_free(bio);
    return out;
}

}  // namespace

TlsMaterial makeTlsMaterial() {
    TlsMaterial m;
    Key caKey(EVP_EC_gen("P-256"));
    Key serverKey(EVP_EC_gen("P-256"));
    if (!caKey || !serverKey) {
        std::fprintf(stderr, "fake_cloud: key generation failed\n");
        return m;
    }
    // A name of its own: a client that trusted an earlier fake's CA must
    // not take that one for this.
    unsigned char raw[8];
    RAND_bytes(raw, sizeof raw);
    char caName[64];
    std::snprintf(caName, sizeof caName, "Ostrel test CA %02x%02x%02x%02x%02x%02x%02x%02x", raw[0], raw[1], raw[2],
                  raw[3], raw[4], raw[5], raw[6], raw[7]);
    Cert ca = makeCert(caKey.get(), caName, 1, nullptr, caKey.get(), true);
    Cert server = ca ? makeCert(serverKey.get(), "127.0.0.1", 2, ca.get(), caKey.get(), false) : nullptr;
    if (!server) {
        std::fprintf(stderr, "fake_cloud: certificate generation failed\n");
        return m;
    }
    auto ctx = std::make_shared<boost::asio::ssl::context>(boost::asio::ssl::context::tls_server);
    SSL_CTX* native = ctx->native_handle();
    SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION);
    if (SSL_CTX_use_certificate(native, server.get()) != 1 || SSL_CTX_use_PrivateKey(native, serverKey.get()) != 1 ||
        SSL_CTX_add1_chain_cert(native, ca.get()) != 1) {
        std::fprintf(stderr, "fake_cloud: TLS context set-up failed\n");
        return m;
    }
    m.context = std::move(ctx);
    m.caPem = pemOf(ca.get());
    return m;
}

bool writeCaFile(const std::string& caPem, std::string& path, bool& owned) {
    if (path.empty()) {
        std::string pattern = "/tmp/fake_cloud_ca_XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) {
            std::fprintf(stderr, "fake_cloud: no temporary CA file\n");
            return false;
        }
        ::close(fd);
        path = pattern;
        owned = true;
    }
    std::ofstream out(path, std::ios::trunc);
    out << caPem;
    out.close();
    if (!out) {
        std::fprintf(stderr, "fake_cloud: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

bool startHttps(fake_http::Server& server, const std::string& address, int port, std::string& caPath, bool& caOwned,
                fake_http::Server::AnswerFn answer) {
    if (server.running()) return true;
    TlsMaterial tls = makeTlsMaterial();
    if (!tls.context || !writeCaFile(tls.caPem, caPath, caOwned)) return false;
    fake_http::Server::Options o;
    o.address = address;
    o.port = port;
    o.tls = tls.context;
    o.answer = std::move(answer);
    return server.start(std::move(o));
}

}  // namespace fake_cloud
