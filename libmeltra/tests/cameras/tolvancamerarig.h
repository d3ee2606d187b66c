#pragma once
// A Tolvan device logged in to tools/fake_tolvan_camera over the real
// libtolvan, behind a WyvNetDevice, for the live threads' runs against a
// camera. Built on the Tolvan device tests' fixture, kept inside the .cpp
// (it is built without Qt's keywords). The libraries are process-wide: one
// rig per process.
#include <QSharedPointer>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core_facade/wyvnetdevice.h"
#include "fake_media/media_source.h"

namespace meltra_test {

// What the camera streams on the live stream once it takes video: each
// access unit once, in order, key frames marked as such.
struct TolvanCameraStream {
    std::vector<fake_media::Bytes> video;
    int width = 320;
    int height = 240;
    int fps = 50;
};

class TolvanCameraRig {
public:
    explicit TolvanCameraRig(const TolvanCameraStream& stream);
    ~TolvanCameraRig();
    TolvanCameraRig(const TolvanCameraRig&) = delete;
    TolvanCameraRig& operator=(const TolvanCameraRig&) = delete;

    // Null when the device could not log in (the reason is a test failure).
    QSharedPointer<WyvNetDevice> facade() const { return facade_; }

    // Opens channel 0's main stream at the device (logged in, its media off
    // until a reader switches them on), described to it by the camera's
    // codec text; false (and a failure) when it does not come up.
    bool openLiveStream();

    // Video frames the camera has written to the stream.
    int64_t streamedFrames() const;
    // Key-frame requests the camera received.
    size_t keyFrameRequests() const;
    // The media mask of the live stream's connection (-1 unknown).
    int liveMediaMask() const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
    QSharedPointer<WyvNetDevice> facade_;
};

}  // namespace meltra_test
