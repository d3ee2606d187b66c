// The paced send queues of one camera connection: audio and video packets,
// already packed for the wire, wait in two bounded queues and one sender
// task writes them in the order they came. Audio is spaced by its time
// stamps (talk-back plays at the camera as it arrives); video goes at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "baselib/common/bytes.h"
#include "baselib/common/result.h"

namespace pellwin::uauser {

// The longest wait between two audio packets, whatever their time stamps
// say: a gap in the stream is not played as silence.
inline constexpr std::chrono::milliseconds kAudioGapMax{200};

struct QueuedAV {
    Bytes frame;  // the whole packet as it goes out
    bool audio = false;
    bool keyFrame = false;
    int64_t timestamp = 0;  // ms
};

class AVSendQueue {
public:
    using SendFunc = std::function<Status(const Bytes& frame)>;

    // `name` prefixes the log lines (the connection's text).
    AVSendQueue(size_t audioMax, size_t videoMax, SendFunc send, std::string name);
    ~AVSendQueue();
    AVSendQueue(const AVSendQueue&) = delete;
    AVSendQueue& operator=(const AVSendQueue&) = delete;

    // Starts the sender task once.
    void Start();
    // Ends the sender task and waits for it; what is still queued is dropped.
    void Stop();

    // False when the packet was dropped (queue full, video waiting for its
    // next key frame, or stopped); a drop is logged, never an error.
    bool Push(QueuedAV pkt);

    uint64_t Dropped() const;
    uint64_t Sent() const;

private:
    struct Item {
        QueuedAV pkt;
        uint64_t order;
    };
    void run();
    // Holds the lock; false when stopped while waiting.
    bool paceAudio(std::unique_lock<std::mutex>& l, int64_t timestamp);

    const size_t audioMax_, videoMax_;
    const SendFunc send_;
    const std::string name_;

    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::deque<Item> audio_, video_;
    uint64_t nextOrder_ = 0;
    bool videoUntilKey_ = false;
    bool stopped_ = false;
    bool started_ = false;
    uint64_t dropped_ = 0, sent_ = 0;
    bool audioSentBefore_ = false;
    int64_t lastAudioTs_ = 0;
    std::chrono::steady_clock::time_point lastAudioAt_{};
    std::thread sender_;
};

}  // namespace pellwin::uauser
