// The storage fake over TLS under the test CA, with this process's storage
// clients trusting that CA and sending the given host names to it.
#pragma once

#include <boost/asio/ssl/context.hpp>

#include <memory>
#include <string>
#include <vector>

#include "fake_object_storage/object_storage.h"
#include "oss/core/settings.h"
#include "support/test_pki.h"

namespace pellwin::testsupport {

inline bool StartTlsStorage(fake_object_storage::FakeObjectStorage& fake, fake_object_storage::Options options,
                            const std::vector<std::string>& names = {"*.oss.test"}) {
    options.tls = std::make_shared<boost::asio::ssl::context>(boost::asio::ssl::context::tls_server);
    options.tls->use_certificate_chain_file(Pki().storageCert);
    options.tls->use_private_key_file(Pki().storageKey, boost::asio::ssl::context::pem);
    if (!fake.start(std::move(options))) return false;
    oss::core::StorageSettings s;
    s.http.caFile = Pki().caCert;
    for (const auto& name : names) s.http.resolve[name] = "127.0.0.1:" + std::to_string(fake.port());
    oss::core::SetStorageSettings(s);
    return true;
}

}  // namespace pellwin::testsupport
