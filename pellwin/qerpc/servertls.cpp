#include "qerpc/servertls.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "baselib/common/files.h"

namespace pellwin::qerpc {
namespace {

namespace ssl = boost::asio::ssl;

bool hasPemBlock(const Bytes& data, const char* label) {
    std::string begin = std::string("-----BEGIN ") + label;
    return AsView(data).find(begin) != std::string_view::npos;
}

bool hasPrivateKeyBlock(const Bytes& data) {
    auto v = AsView(data);
    for (auto pos = v.find("-----BEGIN "); pos != std::string_view::npos; pos = v.find("-----BEGIN ", pos + 1)) {
        auto end = v.find("-----", pos + 11);
        if (end == std::string_view::npos) break;
        auto label = v.substr(pos + 11, end - pos - 11);
        if (label.size() >= 11 && label.substr(label.size() - 11) == "PRIVATE KEY") return true;
    }
    return false;
}

// Every certificate of the PEM data; none when there is no parsable one.
std::vector<X509*> readCerts(const Bytes& pem) {
    std::vector<X509*> out;
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (!bio) return out;
    while (X509* x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) out.push_back(x);
    BIO_free(bio);
    ERR_clear_error();  // the end of the data is reported as an error
    return out;
}

}  // namespace

Result<qetcp::TLSServerConfig> GetTLSConfig(const std::string& certFile, const std::string& keyFile) {
    auto cert = common::LoadFileToByte(certFile);
    if (!cert) return cert.error();
    auto key = common::LoadFileToByte(keyFile);
    if (!key) return key.error();
    if (!hasPemBlock(cert.value(), "CERTIFICATE")) return Error("tls: failed to find any PEM data in certificate input");
    if (!hasPrivateKeyBlock(key.value())) return Error("tls: failed to find any PEM data in key input");

    auto ctx = std::make_shared<ssl::context>(ssl::context::tls_server);
    qetcp::ApplyTLSDefaults(*ctx);
    boost::system::error_code ec;
    ctx->use_certificate_chain(boost::asio::buffer(cert.value()), ec);
    if (ec) return Error::Format("tls: failed to parse certificate: %s", ec.message());
    BIO* bio = BIO_new_mem_buf(key.value().data(), static_cast<int>(key.value().size()));
    EVP_PKEY* pkey = bio ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    ERR_clear_error();
    if (!pkey) return Error("tls: failed to parse private key");
    bool matches = X509_check_private_key(SSL_CTX_get0_certificate(ctx->native_handle()), pkey) == 1;
    bool used = matches && SSL_CTX_use_PrivateKey(ctx->native_handle(), pkey) == 1;
    EVP_PKEY_free(pkey);
    ERR_clear_error();
    if (!matches) return Error("tls: private key does not match public key");
    if (!used) return Error("tls: failed to use private key");
    ctx->set_verify_mode(ssl::verify_none, ec);
    return ctx;
}

Result<qetcp::TLSServerConfig> GetTLSConfigAdv(const std::string& certFile, const std::string& keyFile,
                                               const std::vector<std::string>& caFiles) {
    auto base = GetTLSConfig(certFile, keyFile);
    if (!base) return base.error();
    X509_STORE* store = X509_STORE_new();
    for (const auto& file : caFiles) {
        auto pem = common::LoadFileToByte(file);
        if (!pem) {
            X509_STORE_free(store);
            return Error::Format("ioutil.ReadFile(%s), %s", file, pem.error());
        }
        auto certs = readCerts(pem.value());
        if (certs.empty()) {
            X509_STORE_free(store);
            return Error("clientCertPool.AppendCertsFromPEM(), failed to parse root certificate");
        }
        for (X509* x : certs) {
            X509_STORE_add_cert(store, x);
            X509_free(x);
        }
    }
    SSL_CTX* ctx = base.value()->native_handle();
    SSL_CTX_set_cert_store(ctx, store);
    // Resumed sessions of verified clients need a context of their own.
    static const unsigned char kSessionContext[] = "qerpc";
    SSL_CTX_set_session_id_context(ctx, kSessionContext, sizeof kSessionContext - 1);
    boost::system::error_code ec;
    base.value()->set_verify_mode(ssl::verify_peer | ssl::verify_fail_if_no_peer_cert, ec);
    return base;
}

}  // namespace pellwin::qerpc
