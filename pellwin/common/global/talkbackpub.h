// One talk-back publisher's messages on their way to the camera: audio only,
// from the stream's AAC configuration on, each frame behind an ADTS header,
// converted when the camera's talk-back asks for it, and sent two at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "baselib/common/bytes.h"
#include "common/global/flvctx.h"
#include "common/global/talkbackaac.h"
#include "logs/qelog.h"
#include "uauser/ravlink/ravlink.h"

namespace pellwin::global {

class TalkbackPublisher {
public:
    TalkbackPublisher(std::string did, FlvCtxPtr ctx, uauser::RavlinkPtr link, logs::QELogPtr log);

    // One RTMP message as the pull read it; anything wrong with it is
    // logged and the message dropped.
    void Handle(uint8_t typeId, uint32_t timestamp, const Bytes& payload);

private:
    void handleLocked(uint32_t timestamp, const Bytes& payload);
    void pairAndSend(uauser::CallAVPacket pkt, bool debug);

    const std::string did_;
    const FlvCtxPtr ctx_;
    const uauser::RavlinkPtr link_;
    const logs::QELogPtr log_;
    std::mutex mu_;
    bool haveConfig_ = false;
    TalkbackAacConfig config_;
    std::atomic<int32_t> packets_{0};
};

}  // namespace pellwin::global
