#include "oss/txoss/txoss.h"

#include "oss/core/registry.h"

namespace pellwin::oss::txoss {
namespace {

const bool kRegistered = core::RegisterCreateClientFunc(core::OssType::Tx, NewOssClientAndSetGlobal);

// The bucket of a "<bucket>.cos.<region and domain>" host; empty when the
// host does not split into exactly those two parts.
std::string bucketOfHost(const std::string& host) {
    constexpr std::string_view kCos = ".cos.";
    const size_t at = host.find(kCos);
    if (at == std::string::npos || host.find(kCos, at + 1) != std::string::npos) return {};
    return host.substr(0, at);
}

}  // namespace

Result<std::shared_ptr<Client>> NewByConfig(core::Config c) {
    auto url = httpclient::ParseUrl(c.Endpoint);
    if (!url) return Error::Format("cos: bad endpoint: %s", url.error().text());
    if (c.Bucket.empty()) c.Bucket = bucketOfHost(url.value().host);
    c.OssType = core::OssType::Tx;
    auto svc = Service::New(url.value(), c.AccessID, c.AccessKey, c.Token);
    if (!svc) return svc.error();
    return std::make_shared<Client>(svc.value(), c);
}

Result<core::OssClientPtr> NewOssClientAndSetGlobal(const core::Config& c) {
    return core::PackageDefault<OssClient>::Offer(NewByConfig(c));
}

core::OssClientPtr DefaultClient() { return core::PackageDefault<OssClient>::Get(); }

}  // namespace pellwin::oss::txoss
