// PullSession: the RTMP pull client. Dials, shakes hands, connects,
// creates a stream and plays it, handing every message read to a handler,
// until the connection ends or Dispose. Set-up and media reads each wait at
// most 10 s; reads are not buffered beyond one socket read.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "baselib/common/bytes.h"
#include "baselib/common/result.h"
#include "logs/qelog.h"

namespace pellwin::liveengine::rtmp {

// (chunk stream id, message length, type id, message stream id, absolute ms
// timestamp, payload).
using OnReadRtmp = std::function<void(uint32_t csid, uint32_t length, uint8_t typeId, uint32_t streamId,
                                      uint32_t timestamp, const Bytes& payload)>;

struct PullURL {
    std::string host;
    uint16_t port = 1935;
    std::string app;
    std::string stream;  // with its query, as given
    std::string tcUrl;
};

// "rtmp://host[:port]/app/stream".
Result<PullURL> ParsePullURL(const std::string& url);

class PullSession {
public:
    explicit PullSession(logs::QELogPtr log);
    ~PullSession();
    PullSession(const PullSession&) = delete;
    PullSession& operator=(const PullSession&) = delete;

    PullSession& WithOnReadRtmp(OnReadRtmp handler);
    // A set-up failure returns its error at once; afterwards Pull blocks until
    // the connection ends and returns success.
    Status Pull(const std::string& url);
    // Ends the pull from any thread.
    Status Dispose();

    std::chrono::milliseconds PullTimeout{10000};
    std::chrono::milliseconds ReadAVTimeout{10000};

private:
    class Link;
    logs::QELogPtr log_;
    OnReadRtmp handler_;
    std::mutex mu_;
    int fd_ = -1;
    int wake_ = -1;
    std::atomic<bool> disposed_{false};
};

}  // namespace pellwin::liveengine::rtmp
