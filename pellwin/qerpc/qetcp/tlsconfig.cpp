/*
 * Builds TLS contexts for dialling and refuses a server context that holds no certificate.
 * NewClientContext creates a client context, applies the common floor and options through
 * ApplyTLSDefaults, and then picks its trust source: none, the system store or a CA file.
 */
#include "qerpc/qetcp/tlsconfig.h"

#include <openssl/ssl.h>

#include "baselib/common/files.h"

namespace pellwin::qetcp {

namespace ssl = boost::asio::ssl;

void ApplyTLSDefaults(ssl::context& ctx) {
    SSL_CTX_set_min_proto_version(ctx.native_handle(), TLS1_2_VERSION);
    SSL_CTX_set_options(ctx.native_handle(), SSL_OP_NO_RENEGOTIATION | SSL_OP_NO_COMPRESSION);
}

// ServerName is not read here: the host to verify belongs to one stream and is set through
// TlsStream::SetVerifyHost.
Result<std::shared_ptr<ssl::context>> NewClientContext(const TLSClientConfig& cfg) {
    auto ctx = std::make_shared<ssl::context>(ssl::context::tls_client);
    ApplyTLSDefaults(*ctx);
    boost::system::error_code ec;
    if (!cfg.Verify) {
        ctx->set_verify_mode(ssl::verify_none, ec);
        return ctx;
    }
    ctx->set_verify_mode(ssl::verify_peer, ec);
    if (cfg.CAFile.empty()) {
        ctx->set_default_verify_paths(ec);
        if (ec) return Error::Format("tls: system CA store: %s", ec.message());
        return ctx;
    }
    auto pem = common::LoadFileToByte(cfg.CAFile);
    if (!pem) return pem.error();
    ctx->add_certificate_authority(boost::asio::buffer(pem.value()), ec);
    if (ec) return Error::Format("tls: CA file %s: no certificate could be read", cfg.CAFile);
    return ctx;
}

Status CheckServerConfig(const TLSServerConfig& cfg) {
    // The null test must come first, as native_handle() is called through the pointer.
    if (!cfg || SSL_CTX_get0_certificate(cfg->native_handle()) == nullptr)
        return Error("tls: neither Certificates, GetCertificate, nor GetConfigForClient set in Config");
    return Ok();
}

}  // namespace pellwin::qetcp
