#pragma once
// Starts tools/rtsp_peer/rtsp_peer.py with Debian's /usr/bin/python3 as a
// child and reads the port it prints; the destructor closes the child's
// standard input, which ends it, and reaps it.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace rtsp_peer {

struct Options {
    std::string auth = "none";  // none, basic or digest
    std::string user;
    std::string password;
    std::vector<std::string> mounts;  // empty: the peer's own (/media/chn/1, /media/chn/2)
};

class RtspPeer {
public:
    explicit RtspPeer(Options options = {});
    ~RtspPeer();
    RtspPeer(const RtspPeer&) = delete;
    RtspPeer& operator=(const RtspPeer&) = delete;

    // False, with the reason, when the peer did not come up within 60 s.
    bool start(std::string* why = nullptr);
    uint16_t port() const { return port_; }

private:
    Options options_;
    pid_t pid_ = -1;
    int stdin_ = -1;
    uint16_t port_ = 0;
};

// The codec names ffprobe reports for `url` over RTSP/TCP, one per line
// ("h264\n"); empty when it cannot open the stream within 60 s.
std::string ffprobeCodecs(const std::string& url);

}  // namespace rtsp_peer
