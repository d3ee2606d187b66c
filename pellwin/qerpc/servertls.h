// TLS settings of the qerpc listeners, loaded from PEM files.
#pragma once

#include <string>
#include <vector>

#include "qerpc/qetcp/tlsconfig.h"

namespace pellwin::qerpc {

// The certificate chain and private key of the two PEM files; load failures
// come back unchanged.
Result<qetcp::TLSServerConfig> GetTLSConfig(const std::string& certFile, const std::string& keyFile);

// As GetTLSConfig, and a client certificate is required and verified against
// the CA certificates of the files, in order (none: no client passes).
// "ioutil.ReadFile(%s), %s" for a file that cannot be read,
// "clientCertPool.AppendCertsFromPEM(), failed to parse root certificate"
// for one without a PEM certificate.
Result<qetcp::TLSServerConfig> GetTLSConfigAdv(const std::string& certFile, const std::string& keyFile,
                                               const std::vector<std::string>& caFiles);

}  // namespace pellwin::qerpc
