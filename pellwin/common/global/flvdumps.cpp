#include "common/global/flvctx.h"

namespace pellwin::global {

void FlvCtx::AppendAudio(const std::string&, int64_t, const Bytes&, int32_t) {}
void FlvCtx::AppendCAudio(const std::string&, int64_t, const Bytes&, int32_t) {}
void FlvCtx::AppendA2DIn(const std::string&, int64_t, const Bytes&) {}
void FlvCtx::AppendA2DOut(const std::string&, int64_t, const Bytes&) {}
void FlvCtx::AppendVideo(const std::string&, int64_t, int64_t, const Bytes&, bool, int32_t) {}
void FlvCtx::CloseAudio() {}
void FlvCtx::CloseVideo() {}
bool FlvCtx::GetRecord(const std::string&) const { return false; }

}  // namespace pellwin::global
