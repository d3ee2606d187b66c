// Certificates for TLS tests, made with OpenSSL in a temporary folder once
// per test program: a test CA, a server certificate for 127.0.0.1 and
// localhost, one for another host name, a client certificate, and a foreign
// CA with a client certificate of its own.
#pragma once

#include <string>

namespace pellwin::testsupport {

struct TestPki {
    std::string dir;
    std::string caCert;
    std::string serverCert, serverKey;        // CA-signed, IP 127.0.0.1 and DNS localhost
    std::string otherHostCert, otherHostKey;  // CA-signed, DNS other.test only
    std::string clientCert, clientKey;        // CA-signed client
    std::string storageCert, storageKey;      // CA-signed, DNS oss.test, *.oss.test, sts.test, *.cos.ap-x.tcos.test
    std::string foreignCaCert;
    std::string foreignClientCert, foreignClientKey;  // signed by the foreign CA
    std::string notPem;                               // a file with no PEM block
};

const TestPki& Pki();

}  // namespace pellwin::testsupport
