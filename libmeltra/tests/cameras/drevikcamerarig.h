#pragma once
// A Drevik device logged in to tools/fake_drevik_camera over the real
// libdrevik, behind a WyvNetDevice, for the live threads' runs against a
// camera. The camera's headers and the LAN test fixture stay inside the
// .cpp (they are built without Qt's keywords, which the library's headers
// need). libdrevik is process-wide: one rig per process.
#include <QSharedPointer>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core_facade/wyvnetdevice.h"
#include "fake_media/media_source.h"

namespace meltra_test {

// What the camera's streamer sends on every live stream, between live start
// and stop: the access units, each with the G.711 µ-law frame of the same
// number, then it falls quiet.
struct DrevikCameraStream {
    std::vector<fake_media::Bytes> video;
    std::vector<fake_media::Bytes> audio;
    int width = 320;
    int height = 240;
    double fps = 25;
};

class DrevikCameraRig {
public:
    explicit DrevikCameraRig(const DrevikCameraStream& stream);
    // Streams other than the default one, by the stream number of the live
    // requests (0 main, 1 sub-stream).
    DrevikCameraRig(const DrevikCameraStream& stream, const std::map<int, DrevikCameraStream>& streams);
    ~DrevikCameraRig();
    DrevikCameraRig(const DrevikCameraRig&) = delete;
    DrevikCameraRig& operator=(const DrevikCameraRig&) = delete;

    // Null when the device could not log in (the reason is a test failure).
    QSharedPointer<WyvNetDevice> facade() const { return facade_; }

    // Frames the camera has handed to the link, by kind.
    size_t sentVideoFrames() const;
    size_t sentAudioFrames() const;
    // Live start and stop requests the camera received.
    size_t liveStarts() const;
    size_t liveStops() const;

    // A recording of the camera's default media (H.264 320 x 240 at 25 fps
    // with G.711 u-law) on its storage card, seconds since the epoch.
    void addRecording(int channel, int64_t beginSeconds, int64_t endSeconds);
    // The same with these H.264 pictures (320 x 240 at 25 fps) as its video.
    void addRecording(int channel, int64_t beginSeconds, int64_t endSeconds, std::vector<fake_media::Bytes> video);
    // Playback and download starts the camera received.
    size_t playbackStarts() const;
    size_t downloadStarts() const;

    // An alarm notice of `type` ("MotionDetect", "AlarmIn", "HumanDetect",
    // "VoiceDetect" or any other text) with `status` on the channel; false
    // when it could not be sent.
    bool sendAlarm(int channel, const std::string& type, int status);

    // Talk: the camera answers the talk start with `result` (100 accepts);
    // the payloads of the talk data it received, in order, and the talk
    // starts and stops.
    void scriptTalkStart(int result);
    std::vector<fake_media::Bytes> talkData() const;
    size_t talkStarts() const;
    size_t talkStops() const;
    // True once `count` talk data messages arrived (false after a minute).
    bool waitForTalkData(size_t count) const;

    // Every request the camera received, in order: its command and value.
    std::vector<std::pair<uint32_t, uint32_t>> requests() const;
    // Their payloads, in the same order.
    std::vector<std::string> requestPayloads() const;
    // Upgrades and imports go to the camera's transfer receiver from now on;
    // a non-zero `refuseCommand` is answered with `refuseResult`.
    void receiveTransfers(uint32_t refuseCommand = 0, uint32_t refuseResult = 0);
    // The bytes of the latest transfer the camera accepted.
    QByteArray transferredData() const;
    // The run's device-file key, for images the checks accept.
    QByteArray deviceFileKey() const;
    // The account of the camera's latest login.
    std::string loginUser() const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
    QSharedPointer<WyvNetDevice> facade_;
};

}  // namespace meltra_test
