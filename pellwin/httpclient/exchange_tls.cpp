#include <openssl/ssl.h>

#include <boost/beast/ssl.hpp>

#include "httpclient/exchange.h"

namespace pellwin::httpclient {

Result<Response> ExchangeTls(Exchange& ex, ssl::context& ctx, const Request& req, const Url& url,
                             const SinkChooser& chooser, size_t bodyLimit) {
    beast::ssl_stream<beast::tcp_stream&> tls(ex.stream, ctx);
    if (!SSL_set_tlsext_host_name(tls.native_handle(), url.host.c_str()))
        return Error("http: cannot set the TLS server name");
    tls.set_verify_callback(ssl::host_name_verification(url.host));
    if (!ex.arm(ex.opts.timeouts.connect)) return ex.expired("TLS handshake");
    beast::error_code ec;
    tls.async_handshake(ssl::stream_base::client, [&](beast::error_code e) { ec = e; });
    ex.run();
    if (ec) return ex.fail("TLS handshake", ec);
    if (Status st = writeRequest(ex, tls, req, url); !st) return st.error();
    return readResponse(ex, tls, req, chooser, bodyLimit);
}

}  // namespace pellwin::httpclient
