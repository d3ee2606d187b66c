#pragma once
// Starts tools/rtsp_peer/rtsp_peer.py with Debian's /usr/bin/python3 as a
// child and reads the port it prints; the destructor closes the child's
// standard input, which ends it, and reaps it.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace rtsp_peer {

struct Options {
    std::string auth = "none";  // none, basic or digest
    std::string user;
    std::string password;
    // "PATH" or "PATH=CODEC,WxH,RATE,RRGGBB[,LAW]" (h264|h265, alaw|mulaw);
    // empty: the peer's own (/media/chn/1, /media/chn/2).
    std::vector<std::string> mounts;
    // More accounts that may play, beside user and password; neither text
    // may start with "-".
    std::vector<std::pair<std::string, std::string>> accounts;
    // The port to listen on; 0: a free one.
    int port = 0;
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
    // "rtsp://127.0.0.1:<port><path>".
    std::string url(const std::string& path) const;
    // Sends one command ("pause", "resume", "drop", "size PATH WxH") and waits
    // until the peer has applied it; false when it did not answer in 60 s.
    bool command(const std::string& line);

private:
    Options options_;
    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    uint16_t port_ = 0;
};

// What ffprobe reports of each stream of `url` over RTSP/TCP, one line per
// stream as its CSV gives them: "h264,video,320,240,15/1" (codec, type, size,
// rate) and "pcm_alaw,audio,8000,1,0/0" (codec, type, sample rate, channels);
// empty when it cannot open the stream. `timeoutUs` is the RTSP socket time-out.
std::string ffprobeStreams(const std::string& url, long timeoutUs = 5000000);

// The codec names ffprobe reports for `url` over RTSP/TCP, one per line
// ("h264\n"); empty when it cannot open the stream within 60 s.
std::string ffprobeCodecs(const std::string& url);

}  // namespace rtsp_peer
