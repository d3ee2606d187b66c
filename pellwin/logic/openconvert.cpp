#include "logic/openconvert.h"

#include "common/aconvert/aconvert.h"
#include "common/global/ravlink_av.h"
#include "logs/qelog.h"

namespace pellwin::logic {

std::optional<int64_t> OpenConvertChannel(const std::string& did, const std::optional<aconvert::ConvertRow>& row,
                                          const std::string& reply, const char* key) {
    auto conv = global::AudioHander();
    if (!conv || !row) return std::nullopt;
    auto fd = conv->CreateFD(did, row->type, row->inRate, row->outRate, 1);
    if (!fd.ok()) {
        logs::DefaultLog()->With(key, reply)->Warnf("audioConvert, global.AudioHander.CreateFD(), %s.", fd.error());
        return std::nullopt;
    }
    return fd.value();
}

}  // namespace pellwin::logic
