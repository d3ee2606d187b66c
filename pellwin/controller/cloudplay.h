// Playing a whole cloud recording back to the client over the session's
// WebSocket, one sender per channel, paced by the stored video times.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "micro/common/clouds/media/qorvcloud/records.h"
#include "micro/qorvtx/context.h"
#include "ravlink/useragent/api_unit_headers.h"
#include "uauser/callrecords.h"

namespace pellwin::controller {

// The frames of one channel in file order.
struct CloudsAVPkgChannel {
    int32_t Channel = 0;
    std::vector<qorvcloud::AVPacket> Avs;
};

using CloudAVSender = std::function<void(const uauser::CallAVPacket&)>;
using CloudSleep = std::function<void(int64_t ms)>;

// The pause between paced frames; none restores the real one. Tests record
// the gaps instead of waiting them out.
void SetCloudPlaySleep(CloudSleep sleep);

// Playbacks and conversions that have ended on their own tasks, since the
// start of the process.
uint64_t CloudPlaysEnded();

void playCloudFileDoing(const PlayCloudFile::Req& req, const CloudsAVPkgChannel& channel, const CloudAVSender& send,
                        const qorvcloud::Header& head);
void playCloudFile(const qorvtx::ContextPtr& ctx, const PlayCloudFile::Req& req);

// The after-step: an accepted request plays (or converts) on a task of its
// own and the caller returns at once.
void PlayCloudFilePostCall(const qorvtx::ContextPtr& ctx, const PlayCloudFile::Req& req, uint64_t code);

}  // namespace pellwin::controller
