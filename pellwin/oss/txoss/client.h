// Provider B's storage client: a signed-request service for the bucket URL
// and its configuration.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "oss/core/config.h"
#include "oss/core/provider.h"
#include "oss/txoss/service.h"

namespace pellwin::oss::txoss {

// What the client signs with.
struct Credential {
    std::string SecretID;
    std::string SecretKey;
    std::string SessionToken;
};

class Client : public core::Provider<Client> {
public:
    using Call = ObjectCall;
    static constexpr const char* kRequestIdHeader = "x-cos-request-id";

    Client(std::shared_ptr<Service> service, core::Config oc) : svc_(std::move(service)), oc_(std::move(oc)) {}

    // Put, PutFile, IsExist, Get, GetRange, GetToFile, GetToFileRange,
    // AppendRangeToFile, Del and Failure come from core::Provider.
    Result<std::vector<std::string>> DelObjs(const std::vector<std::string>& keys) const;
    Result<core::ListObjectsResult> List(const std::string& prefix, const std::string& marker,
                                         const std::string& delimiter, int64_t maxKeys) const;
    // Pre-signed GET URL, signed with AccessID and AccessKey.
    Result<std::string> SignURL(const std::string& key, int64_t expireSeconds) const;
    // Copies from the source named by the bucket host, "/" and the key.
    Status Copy(const std::string& srcKey, const std::string& dstKey) const;

    void SetConfig(const core::Config& c) { oc_ = c; }
    const core::Config& GetConfig() const { return oc_; }
    Credential GetCredential() const { return {svc_->secretId(), svc_->secretKey(), svc_->token()}; }
    Result<core::OssSTSCred> GetOssCred(bool realEndpoint, const std::vector<std::string>& dirs) const;

private:
    friend class core::Provider<Client>;
    Status ready() const { return Ok(); }
    Result<httpclient::Response> send(const ObjectCall& call, const httpclient::SinkChooser& chooser = {}) const;

    std::shared_ptr<Service> svc_;
    core::Config oc_;
};

}  // namespace pellwin::oss::txoss
