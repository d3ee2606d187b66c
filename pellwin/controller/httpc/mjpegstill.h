// Still pictures of the MJPEG endpoint, kept as "<did>.jpg" in a folder of
// the agent's user alone: $XDG_RUNTIME_DIR/pellwin/mjpeg, else "mjpeg" in
// the agent's cache folder. The folder must be the user's own with mode
// 0700 and is never reached through a symlink; each picture is written to a
// new 0600 file and renamed over the last one, so a reader never sees half
// a picture and nobody else's file is touched.
#pragma once

#include <string>

#include "baselib/common/bytes.h"
#include "baselib/common/result.h"

namespace pellwin::controller::httpc {

// An open descriptor, closed with the object.
class OwnedFd {
public:
    OwnedFd() = default;
    explicit OwnedFd(int fd) : fd_(fd) {}
    ~OwnedFd();
    OwnedFd(OwnedFd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    OwnedFd& operator=(OwnedFd&& o) noexcept;
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    int get() const { return fd_; }

private:
    int fd_ = -1;
};

// The folder's path as this process would use it.
std::string StillFolderPath();

// Writes the picture as "<did>.jpg" and gives the descriptor of what was
// written, positioned anywhere; the did must have passed the device-id
// check. The error says which step failed.
Result<OwnedFd> WriteStill(const std::string& did, const uint8_t* data, size_t size);

}  // namespace pellwin::controller::httpc
