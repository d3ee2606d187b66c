#include "logic/osdconvert.h"

#include "logic/copyfields.h"

namespace pellwin::logic {

namespace {

template <typename To, typename From>
std::unique_ptr<To> convert(const From* from) {
    if (!from) return nullptr;
    auto to = std::make_unique<To>();
    CopyFields(*from, *to);
    return to;
}

}  // namespace

std::unique_ptr<ConnOsdGet::OsdInfo> converOSDConn(const OsdGet::OsdInfo* cam) {
    return convert<ConnOsdGet::OsdInfo>(cam);
}

std::unique_ptr<OsdSet::OsdInfo> converOSD(const ConnOsdSet::OsdInfo* api) { return convert<OsdSet::OsdInfo>(api); }

}  // namespace pellwin::logic
