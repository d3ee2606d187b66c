#include "oss/oss.h"

#include "oss/alioss/alioss.h"
#include "oss/txoss/txoss.h"

namespace pellwin::oss {

Result<core::OssClientPtr> NewOssClient(const core::Config& c, const std::vector<core::ClientOption>& options) {
    switch (c.OssType.Int64()) {
    case core::OssType::Ali: return alioss::NewOssClient(c, options);
    case core::OssType::Tx: {
        auto client = txoss::NewByConfig(c);
        if (!client) return client.error();
        return core::OssClientPtr(std::make_shared<txoss::OssClient>(client.value()));
    }
    default: return Error::Format("unsupported type: %s", c.OssType.String());
    }
}

}  // namespace pellwin::oss
