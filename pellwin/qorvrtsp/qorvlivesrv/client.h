// Client: pulls a stream back from the local server over RTMP (the
// talk-back path), handing every message read to a handler.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "baselib/common/result.h"
#include "liveengine/rtmp/pullsession.h"

namespace pellwin::qorvlivesrv {

// "rtmp://127.0.0.1%s/live/%s" with the RTMP address and the stream name.
std::string LocalPullURL(const std::string& rtmpAddr, const std::string& stream);

class Client {
public:
    Client& WithOnReadRtmp(liveengine::rtmp::OnReadRtmp handler);
    // Set-up failures return at once; otherwise blocks until the stream
    // ends or Dispose, then returns an empty error.
    Status Pull(const std::string& url);
    // Ends the pull from any thread; a later Pull returns at once.
    Status Dispose();

private:
    liveengine::rtmp::OnReadRtmp handleOnReadRtmp;
    std::mutex mu_;
    std::shared_ptr<liveengine::rtmp::PullSession> rtmpSession;
    bool disposed_ = false;
};

}  // namespace pellwin::qorvlivesrv
