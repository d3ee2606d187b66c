#include "oss/txoss/txoss.h"

#include "oss/core/registry.h"

namespace pellwin::oss::txoss {
namespace {

core::DefaultClientSlot& defaultClient() {
    static core::DefaultClientSlot slot;
    return slot;
}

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
    auto client = NewByConfig(c);
    if (!client) return client.error();
    core::OssClientPtr out = std::make_shared<OssClient>(client.value());
    defaultClient().Offer(out);
    return out;
}

core::OssClientPtr DefaultClient() { return defaultClient().Get(); }

}  // namespace pellwin::oss::txoss
