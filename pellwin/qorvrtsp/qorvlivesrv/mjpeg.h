// MJPEG subscribers of a live session. Each subscriber holds at most one
// picture: a newer one replaces an unread older one, so a slow viewer never
// holds up the camera. Pictures are views into the camera's packet, shared
// by every subscriber and never copied.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "baselib/common/channel.h"
#include "cmap/syncmap.h"
#include "liveengine/hub/packet.h"
#include "qorvrtsp/qorvlivesrv/executor.h"

namespace pellwin::qorvlivesrv {

using Picture = liveengine::hub::SharedBytes;

class MjpegSubInfo {
public:
    explicit MjpegSubInfo(std::string id);

    const std::string& ID() const { return id; }
    // The queue the viewer reads; closed once the subscriber is.
    Channel<Picture>& Frame() { return out; }
    // Newest wins; a closed subscriber ignores it.
    void Write(const Picture& picture);
    // Once; later calls do nothing.
    void Close();
    bool IsClosed() const { return status.load() == -1; }

private:
    const std::string id;
    Channel<Picture> out{1};
    std::atomic<int32_t> status{0};
    std::mutex l;
};

using MjpegSubPtr = std::shared_ptr<MjpegSubInfo>;

class MjpegMgr : public std::enable_shared_from_this<MjpegMgr> {
public:
    // Walks run on `exec` (the process's shared executor when none).
    explicit MjpegMgr(std::shared_ptr<Executor> exec = nullptr);

    MjpegSubPtr Sub();
    void UnSub(const MjpegSubPtr& s);
    bool HasSub() const;
    int64_t SubCount() const;
    // Hands the picture to every subscriber on the executor; only the
    // payload is used. Pictures fed while a walk runs wait in one slot, the
    // newest replacing an older one, and the walk takes it next.
    void FeedAvPacket(int payloadType, int64_t timestamp, int64_t pts, const Picture& payload);
    // The same walk on the caller's thread.
    void writeSub(const Picture& payload);
    // Closes every subscriber; they stay until their readers UnSub.
    void Close();

private:
    void walk();

    cmap::SyncMap<std::string, MjpegSubPtr> sub;
    const std::shared_ptr<Executor> exec_;
    std::mutex pendingMu_;
    std::optional<Picture> pending_;
    bool walking_ = false;
};

using MjpegMgrPtr = std::shared_ptr<MjpegMgr>;

}  // namespace pellwin::qorvlivesrv
