#include "oss/alioss/alioss.h"

#include "logs/qelog.h"
#include "oss/core/registry.h"

namespace pellwin::oss::alioss {
namespace {

const bool kRegistered = core::RegisterCreateClientFunc(core::OssType::Ali, NewOssClientAndSetGlobal);

}  // namespace

ServiceOptions OptionsOf(const std::vector<core::ClientOption>& options) {
    ServiceOptions out;
    for (const core::ClientOption& o : options) {
        if (o.Kind != core::ClientOption::kTimeouts || o.First == 0 || o.Second == 0) continue;
        using std::chrono::seconds;
        out.timeouts.connect = seconds(o.First);
        out.timeouts.readWrite = seconds(o.Second);
        out.timeouts.header = seconds(o.Second);
        out.timeouts.whole = seconds(10 * o.Second);
    }
    return out;
}

Result<std::shared_ptr<Client>> NewByConfig(core::Config c, ServiceOptions options) {
    c.OssType = core::OssType::Ali;
    if (!c.Token.empty()) options.token = c.Token;
    auto svc = Service::New(c.Endpoint, c.AccessID, c.AccessKey, options);
    if (!svc) return svc.error();
    auto client = std::make_shared<Client>(svc.value(), c);
    if (!c.Bucket.empty()) {
        if (Status st = client->Bucket(c.Bucket); !st)
            logs::DefaultLog()->Warnw("oss: client without bucket", "err", st.error(), "AccessID",
                                      core::MaskKeyId(c.AccessID));
    }
    return client;
}

Result<core::OssClientPtr> NewOssClient(const core::Config& c, const std::vector<core::ClientOption>& options) {
    auto client = NewByConfig(c, OptionsOf(options));
    if (!client) return client.error();
    return core::OssClientPtr(std::make_shared<OssClient>(client.value()));
}

Result<core::OssClientPtr> NewOssClientAndSetGlobal(const core::Config& c) {
    return core::PackageDefault<OssClient>::Offer(NewByConfig(c));
}

core::OssClientPtr DefaultClient() { return core::PackageDefault<OssClient>::Get(); }

}  // namespace pellwin::oss::alioss
