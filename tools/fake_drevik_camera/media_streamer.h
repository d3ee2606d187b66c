#pragma once
// The camera's media sender: live streams, playbacks and downloads started
// and stopped by the client's requests, paced per stream on one thread of its
// own (so it never holds up the camera's replies), each message handed to a
// sink that sends it under the session cipher. Everything sent is recorded.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include "fake_drevik_camera/camera_script.h"
#include "fake_drevik_camera/media_wire.h"

namespace fake_drevik {

enum class StreamKind { Live, Playback, Download };

// One message the streamer sent.
struct SentFrame {
    StreamKind kind = StreamKind::Live;
    uint8_t channel = 0;
    uint8_t service_stream = 0;  // 0..7, 8 or 9
    uint32_t id = 0;  // live: the header stream byte; playback: the playback id; download: 0
    uint32_t command = 0;
    uint64_t sequence = 0;  // per stream (kind, channel, id), from 0, over every message of it
    uint8_t type = 0;  // frame type; download blocks 0
    uint64_t timestamp = 0;  // ms; download blocks: the block's index
    uint32_t length = 0;  // frame data (or block) bytes, without media header
    uint32_t crc = 0;  // CRC-32 of those bytes
    bool empty = false;  // a playback message without payload
    std::chrono::steady_clock::time_point sent_at;  // just before it went to the link
};

class MediaStreamer {
public:
    using Clock = std::chrono::steady_clock;
    // Sends one application message; the head's length is set by the caller.
    using Sink = std::function<void(uint8_t channel, uint8_t service_stream, uint32_t command, uint8_t head_stream,
                                    uint32_t value, const Bytes& payload)>;
    // How many segments the link holds unsent; the streamer waits above a limit.
    using Backlog = std::function<size_t()>;

    MediaStreamer(Sink sink, Backlog backlog);
    ~MediaStreamer();
    MediaStreamer(const MediaStreamer&) = delete;
    MediaStreamer& operator=(const MediaStreamer&) = delete;

    // Starts a stream at `at` (a running one keeps running, audio may be
    // switched on); stop ends it. Live id: header stream byte; playback id.
    void startLive(uint8_t channel, uint8_t stream, const StreamScript& script, bool video, bool audio,
                   Clock::time_point at);
    void setLiveAudio(uint8_t channel, uint8_t stream, bool on);
    void stopLive(uint8_t channel, uint8_t stream);
    void startPlayback(uint8_t channel, uint32_t playback_id, const StreamScript& script, Clock::time_point at);
    void stopPlayback(uint8_t channel, uint32_t playback_id);
    // A running playback holds still or goes on (from where it stood), moves
    // to the first frame of `script` (the description is not sent again), or
    // runs at `speed` times its frame rate.
    void pausePlayback(uint8_t channel, uint32_t playback_id, bool paused);
    void seekPlayback(uint8_t channel, uint32_t playback_id, const StreamScript& script, Clock::time_point at);
    void setPlaybackSpeed(uint8_t channel, uint32_t playback_id, double speed);
    void startDownload(uint8_t channel, const DownloadScript& script, Clock::time_point at);
    void stopDownload(uint8_t channel);
    // Ends every stream and the thread; later starts are ignored.
    void stop();
    // Ends every stream and keeps serving new ones.
    void dropStreams();

    std::vector<SentFrame> sent() const;
    size_t sentCount() const;
    // Streams not stopped (quiet ones included), and a stream's last batch
    // still on its way out after it was stopped: 0 means nothing more goes.
    size_t running() const;

private:
    using Key = std::tuple<StreamKind, uint8_t, uint32_t>;
    struct Stream {
        StreamScript script;
        DownloadScript download;
        bool video = false;  // live: video started (an audio start alone sends nothing)
        bool audio = false;
        bool quiet = false;  // its count is sent
        bool paused = false;
        double speed = 1;  // pace: fps x speed
        bool described = false;
        uint64_t index = 0;  // video frames or blocks sent
        Clock::time_point due;
    };
    struct Message {
        uint8_t channel = 0;
        uint8_t service_stream = 0;
        uint32_t command = 0;
        uint8_t head_stream = 0;
        uint32_t value = 0;
        Bytes payload;
        SentFrame record;
    };

    void run();
    void start(const Key& key, Stream stream);
    // Runs `change` on a running playback; false when there is none.
    bool withPlayback(uint8_t channel, uint32_t playback_id, const std::function<void(Stream&)>& change);
    // The messages of the stream's next step, and its next due time.
    std::vector<Message> step(const Key& key, Stream& s);
    Message liveOrPlayback(const Key& key, const Stream& s, const MediaFrame& f);
    static Bytes syntheticFrame(size_t size, bool key, uint64_t sequence);
    static Bytes block(size_t size, uint64_t index);

    Sink sink_;
    Backlog backlog_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<Key, Stream> streams_;
    std::map<Key, uint64_t> sequences_;
    std::vector<SentFrame> sent_;
    bool sending_ = false;  // a batch taken under the lock is being sent
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace fake_drevik
