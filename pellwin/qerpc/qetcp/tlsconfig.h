// TLS settings of client connections and the check that a server's settings
// carry a certificate. Server settings are Asio contexts built by the RPC
// layer (GetTLSConfig).
#pragma once

#include <boost/asio/ssl/context.hpp>

#include <memory>
#include <string>

#include "baselib/common/result.h"

namespace pellwin::qetcp {

using TLSServerConfig = std::shared_ptr<boost::asio::ssl::context>;

// What a TLS client checks. By default the server's certificate must chain
// to the system's CA store and name the host dialled; a CA file replaces the
// store. Verification off is an explicit choice, and every connection made
// so logs a warning.
struct TLSClientConfig {
    std::string CAFile;
    bool Verify = true;
    std::string ServerName;  // empty: the host of the URL
};

// A client context for the settings (TLS 1.2 at least, no renegotiation).
Result<std::shared_ptr<boost::asio::ssl::context>> NewClientContext(const TLSClientConfig& cfg);

// The protocol floor and options every context of ours gets.
void ApplyTLSDefaults(boost::asio::ssl::context& ctx);

// Fails with Go's text when a server context has no certificate.
Status CheckServerConfig(const TLSServerConfig& cfg);

}  // namespace pellwin::qetcp
