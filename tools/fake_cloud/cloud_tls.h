#pragma once
// The fake cloud's TLS: a test CA and a server certificate for 127.0.0.1
// made at start, the CA written out as PEM for the client to trust.
#include <memory>
#include <string>

#include <boost/asio/ssl.hpp>

#include "fake_http/http_server.h"

namespace fake_cloud {

struct TlsMaterial {
    std::shared_ptr<boost::asio::ssl::context> context;
    std::string caPem;
};

// Empty context on failure (the reason goes to standard error).
TlsMaterial makeTlsMaterial();

// Writes the CA to `path`, or to a new temporary file when `path` is empty
// (then `path` names it and `owned` is set). False with the reason on
// standard error.
bool writeCaFile(const std::string& caPem, std::string& path, bool& owned);

// Starts `server` as HTTPS on address:port with fresh TLS material, its CA
// written as writeCaFile says.
bool startHttps(fake_http::Server& server, const std::string& address, int port, std::string& caPath, bool& caOwned,
                fake_http::Server::AnswerFn answer);

}  // namespace fake_cloud
