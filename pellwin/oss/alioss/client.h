// Provider A's storage client: a signed-request service, the selected
// bucket (or none) and its configuration. Object operations on a client
// without a bucket fail before any request.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "oss/alioss/service.h"
#include "oss/core/config.h"
#include "oss/core/provider.h"

namespace pellwin::oss::alioss {

class Client : public core::Provider<Client> {
public:
    using Call = ObjectCall;
    static constexpr const char* kRequestIdHeader = "x-oss-request-id";

    Client(std::shared_ptr<Service> service, core::Config oc) : svc_(std::move(service)), oc_(std::move(oc)) {}

    // Selects the bucket; a name that fails the rule leaves none.
    Status Bucket(const std::string& name);
    std::optional<std::string> NowBucket() const { return bucket_; }

    // Put, PutFile, IsExist, Get, GetRange, GetToFile, GetToFileRange,
    // AppendRangeToFile and Del come from core::Provider.
    Result<std::vector<std::string>> DelObjs(const std::vector<std::string>& keys) const;
    Result<core::ListObjectsResult> List(const std::string& prefix, const std::string& marker,
                                         const std::string& delimiter, int64_t maxKeys) const;
    Result<std::string> SignURL(const std::string& key, int64_t expireSeconds) const;
    Result<std::string> SignURLPut(const std::string& key, int64_t expireSeconds) const;
    Status Copy(const std::string& srcKey, const std::string& dstKey) const;

    void SetConfig(const core::Config& c) { oc_ = c; }
    const core::Config& GetConfig() const { return oc_; }
    Result<core::OssSTSCred> GetOssCred(bool realEndpoint, const std::vector<std::string>& dirs) const;

private:
    friend class core::Provider<Client>;
    Result<std::string> bucket() const;
    Status ready() const;
    Result<httpclient::Response> send(ObjectCall call, const httpclient::SinkChooser& chooser = {}) const;

    std::shared_ptr<Service> svc_;
    std::optional<std::string> bucket_;
    core::Config oc_;
};

}  // namespace pellwin::oss::alioss
