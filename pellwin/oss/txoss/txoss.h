// Provider B behind the neutral interface, and its constructors.
#pragma once

#include <memory>
#include <vector>

#include "oss/core/forwarding.h"
#include "oss/txoss/client.h"

namespace pellwin::oss::txoss {

class OssClient : public core::ForwardingClient<Client> {
public:
    using ForwardingClient::ForwardingClient;

    Credential GetCredential() const { return c_->GetCredential(); }
};

// Endpoint parsed as the bucket URL; Bucket taken from a "<b>.cos.<rest>"
// host when empty; OssType 3.
Result<std::shared_ptr<Client>> NewByConfig(core::Config c);
// NewByConfig, wrapped; the first client made without error also becomes
// the package's default client.
Result<core::OssClientPtr> NewOssClientAndSetGlobal(const core::Config& c);
core::OssClientPtr DefaultClient();

}  // namespace pellwin::oss::txoss
