// Provider A behind the neutral interface, and its constructors.
#pragma once

#include <memory>
#include <vector>

#include "oss/alioss/client.h"
#include "oss/core/forwarding.h"

namespace pellwin::oss::alioss {

class OssClient : public core::ForwardingClient<Client> {
public:
    using ForwardingClient::ForwardingClient;

    Result<std::string> SignURLPut(const std::string& key, int64_t expireSeconds) { return c_->SignURLPut(key, expireSeconds); }
};

// The service options of the factory's option records.
ServiceOptions OptionsOf(const std::vector<core::ClientOption>& options);
Result<std::shared_ptr<Client>> NewByConfig(core::Config c, ServiceOptions options = {});
Result<core::OssClientPtr> NewOssClient(const core::Config& c, const std::vector<core::ClientOption>& options = {});
// NewByConfig, wrapped; the first client made without error also becomes
// the package's default client.
Result<core::OssClientPtr> NewOssClientAndSetGlobal(const core::Config& c);
core::OssClientPtr DefaultClient();

}  // namespace pellwin::oss::alioss
