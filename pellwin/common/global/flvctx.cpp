#include "common/global/flvctx.h"

namespace pellwin::global {

struct FlvCtx::State {};

FlvCtx::FlvCtx(std::string uid) : Uid(std::move(uid)), st_(std::make_unique<State>()) {}
FlvCtx::~FlvCtx() = default;
FlvCtx::FlvCtx(FlvCtx&&) noexcept = default;
FlvCtx& FlvCtx::operator=(FlvCtx&&) noexcept = default;

void FlvCtx::SetFlvCtx(qorvlivesrv::Session&) {}
void FlvCtx::AddRtmpPub(const std::string&, std::shared_ptr<qorvlivesrv::Client>) {}
void FlvCtx::DelRtmpPub(const std::string&) {}
void FlvCtx::DelAllRtmpPub() {}
bool FlvCtx::HasRtmpPub(const std::string&) const { return false; }
void FlvCtx::SetIfrmeStart(bool) {}
bool FlvCtx::GetIfrmeStart() const { return false; }
size_t FlvCtx::AppendPCMBuffer(const Bytes&) { return 0; }
Result<Bytes> FlvCtx::ReadPCMBuffer(size_t) { return Bytes(); }
std::shared_ptr<RecordCtx> FlvCtx::GetRecordCtx() { return nullptr; }
Status FlvCtx::AppendRecord(const uauser::CallAVPacket&) { return Ok(); }
Status FlvCtx::AppendRecord(const std::shared_ptr<const packets::AVPacket>&) { return Ok(); }

}  // namespace pellwin::global
