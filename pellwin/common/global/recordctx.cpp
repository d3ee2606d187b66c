#include "common/global/recordctx.h"

namespace pellwin::global {

RecordCtx::RecordCtx(std::shared_ptr<qorvcloud::QorvFile> file) : File(std::move(file)) {}
RecordCtx::~RecordCtx() = default;
void RecordCtx::SetAVInfo(const uauser::VideoInfo&, const uauser::AudioInfo&) {}
uauser::VideoInfo RecordCtx::Vi() const { return {}; }
uauser::AudioInfo RecordCtx::Ai() const { return {}; }
void RecordCtx::StartRecord() {}
Status RecordCtx::AppendAV(const uauser::CallAVPacket&) { return Ok(); }
Status RecordCtx::AppendAV(std::shared_ptr<const packets::AVPacket>) { return Ok(); }
void RecordCtx::Complete() {}
int RecordCtx::GetStatus() const { return 0; }
Status RecordCtx::AppendJPG(const Bytes&) { return Ok(); }
Status RecordCtx::SetAesKey(const Bytes&) { return Ok(); }
void RecordCtx::Debug(bool) {}
bool RecordCtx::WaitUploaded(std::chrono::milliseconds) { return true; }

}  // namespace pellwin::global
