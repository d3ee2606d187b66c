#include "common/global/recordctx.h"

namespace pellwin::global {

uint8_t AudioRateCode(int32_t) { return 0; }
qorvcloud::Header RecordHeader(int64_t, const uauser::VideoInfo&, const uauser::AudioInfo&, int64_t, int64_t) {
    return {};
}

}  // namespace pellwin::global
