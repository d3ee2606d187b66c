// Provider B behind the neutral interface, and its constructors.
#pragma once

#include <memory>
#include <vector>

#include "oss/core/ossclient.h"
#include "oss/txoss/client.h"

namespace pellwin::oss::txoss {

class OssClient : public core::OssClient {
public:
    explicit OssClient(std::shared_ptr<Client> c) : c_(std::move(c)) {}

    Status Copy(const std::string& srcKey, const std::string& dstKey) override { return c_->Copy(srcKey, dstKey); }
    Status Del(const std::string& key) override { return c_->Del(key); }
    Result<std::vector<std::string>> DelObjs(const std::vector<std::string>& keys) override { return c_->DelObjs(keys); }
    Result<std::unique_ptr<Reader>> Get(const std::string& key) override { return c_->Get(key); }
    core::Config GetConfig() const override { return c_->GetConfig(); }
    Result<core::OssSTSCred> GetOssCred(bool realEndpoint, const std::vector<std::string>& dirs) override {
        return c_->GetOssCred(realEndpoint, dirs);
    }
    Result<std::unique_ptr<Reader>> GetRange(const std::string& key, int64_t first, int64_t last) override {
        return c_->GetRange(key, first, last);
    }
    Status GetToFile(const std::string& key, const std::string& path) override { return c_->GetToFile(key, path); }
    Status GetToFileRange(const std::string& key, const std::string& path, int64_t first, int64_t last) override {
        return c_->GetToFileRange(key, path, first, last);
    }
    Result<bool> IsExist(const std::string& key) override { return c_->IsExist(key); }
    Result<core::ListObjectsResult> List(const std::string& prefix, const std::string& marker,
                                         const std::string& delimiter, int64_t maxKeys) override {
        return c_->List(prefix, marker, delimiter, maxKeys);
    }
    Status Put(const std::string& key, Reader& body) override { return c_->Put(key, body); }
    Status PutFile(const std::string& key, const std::string& path) override { return c_->PutFile(key, path); }
    void SetConfig(const core::Config& c) override { c_->SetConfig(c); }
    Result<std::string> SignURL(const std::string& key, int64_t expireSeconds) override {
        return c_->SignURL(key, expireSeconds);
    }
    Status AppendRangeToFile(const std::string& key, const std::string& path, int64_t first, int64_t last) override {
        return c_->AppendRangeToFile(key, path, first, last);
    }

    Credential GetCredential() const { return c_->GetCredential(); }
    const std::shared_ptr<Client>& client() const { return c_; }

private:
    std::shared_ptr<Client> c_;
};

// Endpoint parsed as the bucket URL; Bucket taken from a "<b>.cos.<rest>"
// host when empty; OssType 3.
Result<std::shared_ptr<Client>> NewByConfig(core::Config c);
// NewByConfig, wrapped; the first client made without error also becomes
// the package's default client.
Result<core::OssClientPtr> NewOssClientAndSetGlobal(const core::Config& c);
core::OssClientPtr DefaultClient();

}  // namespace pellwin::oss::txoss
