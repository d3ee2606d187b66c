// The state of one device's live stream, kept as the custom value "ctx" of
// the device's live session: who owns it, whether its first key frame has
// passed, the pull clients of its talk-back publishers, its cloud recording
// and, for the devices the settings list, the dump files of what passes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "baselib/common/bytes.h"
#include "baselib/common/result.h"
#include "common/global/recordctx.h"

namespace pellwin::qorvlivesrv {
class Client;
class Session;
}  // namespace pellwin::qorvlivesrv

namespace pellwin::global {

class FlvCtx : public std::enable_shared_from_this<FlvCtx> {
public:
    explicit FlvCtx(std::string uid = {});
    ~FlvCtx();  // closes every dump still open
    FlvCtx(FlvCtx&&) noexcept;
    FlvCtx& operator=(FlvCtx&&) noexcept;
    FlvCtx(const FlvCtx&) = delete;
    FlvCtx& operator=(const FlvCtx&) = delete;

    // Written before the context is stored in its session, read-only after.
    std::string Uid;  // the user whose connection feeds the stream
    int32_t Qos = 0;
    int32_t Idx = 0;  // names the folder of the picture dumps
    bool NeedRecord = false;

    // Stores this context (owned by a shared pointer) as the session's
    // custom value "ctx".
    void SetFlvCtx(qorvlivesrv::Session& live);

    // Talk-back pulls by stream name. The clients belong to their
    // publisher tasks; the map only refers to them.
    void AddRtmpPub(const std::string& name, std::shared_ptr<qorvlivesrv::Client> client);
    void DelRtmpPub(const std::string& name);
    // Ends every registered pull; the names stay registered.
    void DelAllRtmpPub();
    bool HasRtmpPub(const std::string& name) const;
    // The RTMP stream names handed out in this stream's links: only these
    // may publish talk-back to the device. The oldest go first past a cap.
    void IssueRtmpStream(const std::string& name);
    bool IsIssuedRtmpStream(const std::string& name) const;

    void SetIfrmeStart(bool started);
    bool GetIfrmeStart() const;

    // Returns the number of unread bytes after the append.
    size_t AppendPCMBuffer(const Bytes& data);
    // n bytes from the front; fewer buffered: those bytes (the rest zero)
    // and the end-of-data error. What was read is consumed either way.
    Result<Bytes> ReadPCMBuffer(size_t n);

    // Dumps, only for the dids the settings list (exact match). Failures
    // are logged or ignored, never returned.
    void AppendAudio(const std::string& did, int64_t timestamp, const Bytes& data, int32_t format);
    void AppendCAudio(const std::string& did, int64_t timestamp, const Bytes& data, int32_t format);
    void AppendA2DIn(const std::string& did, int64_t timestamp, const Bytes& data);
    void AppendA2DOut(const std::string& did, int64_t timestamp, const Bytes& data);
    void AppendVideo(const std::string& did, int64_t seq, int64_t timestamp, const Bytes& data, bool iframe,
                     int32_t format);
    void CloseAudio();
    void CloseVideo();
    // Whether the did's audio is dumped (listed in record_aac_dids).
    bool GetRecord(const std::string& did) const;

    // The stream's recording, made on the first call; the same one after.
    std::shared_ptr<RecordCtx> GetRecordCtx();
    bool IsNeedRecord() const { return NeedRecord; }
    // Hands the frame to the recording when there is one; none: no error.
    // The shared form keeps the payload shared with the live push.
    Status AppendRecord(const uauser::CallAVPacket& pkt);
    Status AppendRecord(const std::shared_ptr<const packets::AVPacket>& pkt);

    struct State;

private:
    std::unique_ptr<State> st_;
};
using FlvCtxPtr = std::shared_ptr<FlvCtx>;

// The context stored in a live session, or none.
FlvCtxPtr FlvCtxOf(const qorvlivesrv::Session& live);

}  // namespace pellwin::global
