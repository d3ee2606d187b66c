// The neutral interface over a provider's client: every operation handed to
// the client of type C, and the default client a package keeps.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "oss/core/ossclient.h"

namespace pellwin::oss::core {

template <class C>
class ForwardingClient : public OssClient {
public:
    explicit ForwardingClient(std::shared_ptr<C> c) : c_(std::move(c)) {}

    Status Copy(const std::string& srcKey, const std::string& dstKey) override { return c_->Copy(srcKey, dstKey); }
    Status Del(const std::string& key) override { return c_->Del(key); }
    Result<std::vector<std::string>> DelObjs(const std::vector<std::string>& keys) override { return c_->DelObjs(keys); }
    Result<std::unique_ptr<Reader>> Get(const std::string& key) override { return c_->Get(key); }
    Config GetConfig() const override { return c_->GetConfig(); }
    Result<OssSTSCred> GetOssCred(bool realEndpoint, const std::vector<std::string>& dirs) override {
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
    Result<ListObjectsResult> List(const std::string& prefix, const std::string& marker, const std::string& delimiter,
                                   int64_t maxKeys) override {
        return c_->List(prefix, marker, delimiter, maxKeys);
    }
    Status Put(const std::string& key, Reader& body) override { return c_->Put(key, body); }
    Status PutFile(const std::string& key, const std::string& path) override { return c_->PutFile(key, path); }
    void SetConfig(const Config& c) override { c_->SetConfig(c); }
    Result<std::string> SignURL(const std::string& key, int64_t expireSeconds) override {
        return c_->SignURL(key, expireSeconds);
    }
    Status AppendRangeToFile(const std::string& key, const std::string& path, int64_t first, int64_t last) override {
        return c_->AppendRangeToFile(key, path, first, last);
    }

    const std::shared_ptr<C>& client() const { return c_; }

protected:
    std::shared_ptr<C> c_;
};

// A package's default client: the first one offered.
class DefaultClientSlot {
public:
    void Offer(const OssClientPtr& c) {
        std::lock_guard<std::mutex> lock(mu_);
        if (!c_) c_ = c;
    }
    OssClientPtr Get() const {
        std::lock_guard<std::mutex> lock(mu_);
        return c_;
    }

private:
    mutable std::mutex mu_;
    OssClientPtr c_;
};

}  // namespace pellwin::oss::core
