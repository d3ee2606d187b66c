#include "qorvrtsp/qorvlivesrv/client.h"

#include "baselib/common/format.h"
#include "logs/qelog.h"

namespace pellwin::qorvlivesrv {

std::string LocalPullURL(const std::string& rtmpAddr, const std::string& stream) {
    return Sprintf("rtmp://127.0.0.1%s/live/%s", rtmpAddr, stream);
}

Client& Client::WithOnReadRtmp(liveengine::rtmp::OnReadRtmp handler) {
    std::lock_guard<std::mutex> l(mu_);
    handleOnReadRtmp = std::move(handler);
    return *this;
}

Status Client::Pull(const std::string& url) {
    std::shared_ptr<liveengine::rtmp::PullSession> s;
    {
        std::lock_guard<std::mutex> l(mu_);
        if (disposed_) return Error("qorvlivesrv client disposed");
        s = std::make_shared<liveengine::rtmp::PullSession>(logs::DefaultLog());
        s->PullTimeout = std::chrono::milliseconds(10000);
        s->ReadAVTimeout = std::chrono::milliseconds(10000);
        if (handleOnReadRtmp) s->WithOnReadRtmp(handleOnReadRtmp);
        rtmpSession = s;
    }
    return s->Pull(url);
}

Status Client::Dispose() {
    std::shared_ptr<liveengine::rtmp::PullSession> s;
    {
        std::lock_guard<std::mutex> l(mu_);
        disposed_ = true;
        s = rtmpSession;
    }
    if (!s) return Ok();
    return s->Dispose();
}

}  // namespace pellwin::qorvlivesrv
