/*
 * Schedules the media streams on one thread. Public calls edit streams_ under mutex_, and those
 * that may make a stream due sooner also wake changed_. run() picks the stream with the earliest
 * due time, has step() build its messages and advance it, then sends them with the lock released,
 * so a slow link does not block the callers. Stopping a stream leaves its counter in sequences_,
 * so a later stream with the same key continues the numbering.
 */
#include "fake_drevik_camera/media_streamer.h"

#include <zlib.h>

#include "fake_media/media_check.h"

namespace fake_drevik {

namespace {

// Unsent link segments above which the streamer waits (about 2.8 MB).
const size_t kMaxBacklog = 2048;

uint32_t crcOf(const Bytes& data) {
    return static_cast<uint32_t>(crc32(0L, data.data(), static_cast<uInt>(data.size())));
}

// Time between two steps: 25 per second gives 40,000,000 ns. The rate must be above 0, which the
// callers check first.
std::chrono::nanoseconds period(double per_second) {
    return std::chrono::nanoseconds(static_cast<int64_t>(1e9 / per_second));
}

}  // namespace

// thread_ is the last member declared, so the mutex, the maps and the flags exist before run()
// uses them.
MediaStreamer::MediaStreamer(Sink sink, Backlog backlog)
    : sink_(std::move(sink)), backlog_(std::move(backlog)), thread_([this] { run(); }) {}

MediaStreamer::~MediaStreamer() { stop(); }

// May be called again, as the destructor does after an explicit stop. The join waits for a sink
// call in progress, so do not call this from the sink or backlog callback, which run on the joined
// thread, or while holding a lock they need.
void MediaStreamer::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        streams_.clear();
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

// A batch already taken by run() still goes out; running() stays above 0 until it has.
void MediaStreamer::dropStreams() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        streams_.clear();
    }
    changed_.notify_all();
}

void MediaStreamer::start(const Key& key, Stream stream) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) return;
        // Replaces a stream with the same key, which then begins anew, description included.
        // startLive() merges instead.
        streams_[key] = std::move(stream);
    }
    changed_.notify_all();
}

void MediaStreamer::startLive(uint8_t channel, uint8_t stream, const StreamScript& script, bool video, bool audio,
                              Clock::time_point at) {
    const Key key{StreamKind::Live, channel, stream};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) return;
        auto found = streams_.find(key);
        if (found != streams_.end()) {
            Stream& s = found->second;
            s.audio = s.audio || audio;
            // Video that already runs keeps its script and its pace. An entry started for audio
            // alone takes the new script and start time here.
            if (video && !s.video) {
                s.script = script;
                s.video = true;
                s.due = at;
            }
            changed_.notify_all();
            return;
        }
        Stream s;
        s.script = script;
        s.video = video;
        s.audio = audio;
        s.due = at;
        streams_[key] = std::move(s);
    }
    changed_.notify_all();
}

void MediaStreamer::setLiveAudio(uint8_t channel, uint8_t stream, bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = streams_.find(Key{StreamKind::Live, channel, stream});
    if (found == streams_.end()) return;
    found->second.audio = on;
    // With neither video nor audio wanted, the entry has no further use.
    if (!on && !found->second.video) streams_.erase(found);
}

void MediaStreamer::stopLive(uint8_t channel, uint8_t stream) {
    std::lock_guard<std::mutex> lock(mutex_);
    // No wake is needed: at worst the thread sleeps until the removed stream would have been due,
    // then picks again from the map.
    streams_.erase(Key{StreamKind::Live, channel, stream});
}

void MediaStreamer::startPlayback(uint8_t channel, uint32_t playback_id, const StreamScript& script,
                                  Clock::time_point at) {
    Stream s;
    s.script = script;
    s.script.format = MediaFormat::New;
    s.video = true;
    s.audio = true;
    // Timestamps and frame_limit both go by this index, not by frames sent. Starting at 50 with 25
    // fps puts the first frame 2000 ms after the base, and a limit of 75 then leaves 25 frames.
    s.index = script.first_frame;
    s.due = at;
    start(Key{StreamKind::Playback, channel, playback_id}, std::move(s));
}

bool MediaStreamer::withPlayback(uint8_t channel, uint32_t playback_id, const std::function<void(Stream&)>& change) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = streams_.find(Key{StreamKind::Playback, channel, playback_id});
        if (found == streams_.end()) return false;
        // Runs with mutex_ held, so the change must not call a method that locks it, nor keep the
        // reference.
        change(found->second);
    }
    changed_.notify_all();
    return true;
}

void MediaStreamer::pausePlayback(uint8_t channel, uint32_t playback_id, bool paused) {
    withPlayback(channel, playback_id, [&](Stream& s) {
        // While paused, due stays in the past. Left so, a playback resumed after 10 s at 25 fps
        // would send some 250 frames in a burst to catch up.
        if (s.paused && !paused) s.due = Clock::now();
        s.paused = paused;
    });
}

void MediaStreamer::seekPlayback(uint8_t channel, uint32_t playback_id, const StreamScript& script,
                                 Clock::time_point at) {
    withPlayback(channel, playback_id, [&](Stream& s) {
        s.script = script;
        s.script.format = MediaFormat::New;
        s.index = script.first_frame;
        // Lets a playback that had reached its end run again. Pause and speed are kept, so a
        // paused one stays paused at the new place.
        s.quiet = false;
        s.due = at;
    });
}

void MediaStreamer::setPlaybackSpeed(uint8_t channel, uint32_t playback_id, double speed) {
    // Replacing 0 and negative speeds by 1 keeps the rate given to period() positive. The frame
    // already scheduled keeps its due time; the speed counts from the one after it.
    withPlayback(channel, playback_id, [&](Stream& s) { s.speed = speed > 0 ? speed : 1; });
}

void MediaStreamer::stopPlayback(uint8_t channel, uint32_t playback_id) {
    std::lock_guard<std::mutex> lock(mutex_);
    streams_.erase(Key{StreamKind::Playback, channel, playback_id});
}

void MediaStreamer::startDownload(uint8_t channel, const DownloadScript& script, Clock::time_point at) {
    Stream s;
    s.download = script;
    s.video = true;
    s.due = at;
    // The id is fixed at 0, so a channel has one download, and a new start replaces it.
    start(Key{StreamKind::Download, channel, 0}, std::move(s));
}

void MediaStreamer::stopDownload(uint8_t channel) {
    std::lock_guard<std::mutex> lock(mutex_);
    streams_.erase(Key{StreamKind::Download, channel, 0});
}

std::vector<SentFrame> MediaStreamer::sent() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
}

size_t MediaStreamer::sentCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_.size();
}

size_t MediaStreamer::running() const {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t n = 0;
    // Entries for audio alone are left out, as nothing is sent for them.
    for (const auto& entry : streams_) n += entry.second.video ? 1 : 0;
    return n + (sending_ ? 1 : 0);
}

void MediaStreamer::run() {
    for (;;) {
        std::vector<Message> batch;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            auto next = streams_.end();
            for (;;) {
                if (stop_) return;
                // Searched afresh in each pass, because waiting releases the lock and the map may
                // have changed, which can leave an old iterator invalid.
                next = streams_.end();
                for (auto it = streams_.begin(); it != streams_.end(); ++it) {
                    if (!it->second.video || it->second.quiet || it->second.paused) continue;
                    // Streams due at the same moment go in key order: live, playback, download,
                    // then by channel and id.
                    if (next == streams_.end() || it->second.due < next->second.due) next = it;
                }
                if (next == streams_.end()) {
                    changed_.wait(lock);
                } else if (next->second.due > Clock::now()) {
                    const Clock::time_point due = next->second.due;  // the stream may go while we wait
                    changed_.wait_until(lock, due);
                } else {
                    break;
                }
            }
            batch = step(next->first, next->second);
            // Numbered under the same lock as step(), which works out a synthetic frame's number
            // in advance. A new key starts from 0.
            for (Message& m : batch) m.record.sequence = sequences_[next->first]++;
            // Set before the lock is released, so running() does not report 0 between the stopping
            // of the stream and the sending of its batch.
            sending_ = !batch.empty();
        }
        for (Message& m : batch) {
            for (;;) {
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    // Checked before each message and again in each millisecond of waiting, so a
                    // full link cannot hold up stop().
                    if (stop_) return;
                }
                if (backlog_() <= kMaxBacklog) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            m.record.sent_at = Clock::now();
            // Listed before it goes: a client may have the frame (and a test
            // may count the list) before the sink returns.
            {
                std::lock_guard<std::mutex> lock(mutex_);
                sent_.push_back(m.record);
            }
            sink_(m.channel, m.service_stream, m.command, m.head_stream, m.value, m.payload);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        sending_ = false;
    }
}

MediaStreamer::Message MediaStreamer::liveOrPlayback(const Key& key, const Stream& s, const MediaFrame& f) {
    Message m;
    m.channel = std::get<1>(key);
    m.record.kind = std::get<0>(key);
    m.record.channel = m.channel;
    m.record.id = std::get<2>(key);
    m.record.type = f.type;
    m.record.timestamp = f.timestamp;
    m.record.length = static_cast<uint32_t>(f.data.size());
    m.record.crc = crcOf(f.data);
    if (m.record.kind == StreamKind::Live) {
        LivePayload live = encodeLive(f, s.script.format);
        m.service_stream = static_cast<uint8_t>(m.record.id);
        m.head_stream = static_cast<uint8_t>(m.record.id);
        m.command = live.command;
        m.payload = std::move(live.payload);
    } else {
        m.service_stream = 8;
        // A playback is named by its id in value and leaves head_stream at 0; a live stream is
        // named by the stream byte and leaves value at 0.
        m.value = m.record.id;
        m.command = cmd::kPlaybackFrame;
        m.payload = encodeNewMedia(f);
    }
    m.record.service_stream = m.service_stream;
    m.record.command = m.command;
    return m;
}

// Called with mutex_ held. Builds what is due now, then moves index and due on, or marks the
// stream quiet so that run() passes over it while it stays in the map.
std::vector<MediaStreamer::Message> MediaStreamer::step(const Key& key, Stream& s) {
    std::vector<Message> out;
    const StreamKind kind = std::get<0>(key);
    if (kind == StreamKind::Download) {
        Message m;
        m.channel = std::get<1>(key);
        m.service_stream = 9;
        m.command = cmd::kDownloadData;
        m.payload = block(s.download.block_bytes, s.index);
        m.record.kind = kind;
        m.record.channel = m.channel;
        m.record.service_stream = 9;
        m.record.command = m.command;
        m.record.timestamp = s.index;
        m.record.length = static_cast<uint32_t>(m.payload.size());
        m.record.crc = crcOf(m.payload);
        out.push_back(std::move(m));
        ++s.index;
        // Added to the old due time and not to the present, so a late step is caught up and the
        // average rate holds.
        s.due = s.download.blocks_per_s > 0 ? s.due + period(s.download.blocks_per_s) : Clock::now();
        if (s.download.blocks >= 0 && s.index >= static_cast<uint64_t>(s.download.blocks)) s.quiet = true;
        return out;
    }
    const StreamScript& script = s.script;
    const double fps = script.fps > 0 ? script.fps : 25;
    // Computed from the index rather than summed, so rounding does not build up: at 30 fps the
    // frames get 0, 33, 66 and 100 ms. Speed does not alter it.
    const uint64_t timestamp =
        script.timestamp_base_ms + static_cast<uint64_t>(static_cast<double>(s.index) * 1000.0 / fps);
    // Comes before the limit check, so a stream with a limit of 0 still sends its description.
    if (!s.described && !script.description.empty()) {
        MediaFrame d;
        d.type = kDataFrame;
        d.data = encodeStreamDescription(script.description);
        out.push_back(liveOrPlayback(key, s, d));
        s.described = true;
    }
    // Noticed one step after the last frame: with a limit of 75, frames 0 to 74 go out, and the
    // step at index 75 ends the stream. A negative limit means none.
    if (script.frame_limit >= 0 && s.index >= static_cast<uint64_t>(script.frame_limit)) {
        s.quiet = true;
        if (kind == StreamKind::Playback && script.empty_at_end) {
            Message m;
            m.channel = std::get<1>(key);
            m.service_stream = 8;
            m.command = cmd::kPlaybackFrame;
            m.value = std::get<2>(key);
            m.record.kind = kind;
            m.record.channel = m.channel;
            m.record.service_stream = 8;
            m.record.id = m.value;
            m.record.command = m.command;
            m.record.empty = true;
            out.push_back(std::move(m));
        }
        return out;
    }
    MediaFrame v;
    v.timestamp = timestamp;
    v.codec = script.video_codec;
    v.width = script.width;
    v.height = script.height;
    if (script.video && !script.video->empty()) {
        // The list repeats: with 25 pictures, index 27 sends number 2.
        v.data = (*script.video)[s.index % script.video->size()];
        v.type = fake_media::isH264KeyFrame(v.data) ? kKeyFrame : kVideoFrame;
    } else {
        // At least 1, as the modulo below would otherwise divide by 0. With 50, key frames fall on
        // indexes 0, 50 and 100.
        const int gop = script.synthetic.gop > 0 ? script.synthetic.gop : 1;
        const bool key_frame = s.index % static_cast<uint64_t>(gop) == 0;
        // The number run() will give this very message: the stream's next one plus the messages
        // ahead of it in the batch. After a description on a new key that is 0 + 1 = 1.
        const uint64_t sequence = sequences_[key] + out.size();
        v.data = syntheticFrame(key_frame ? script.synthetic.key_bytes : script.synthetic.other_bytes, key_frame,
                                sequence);
        v.type = key_frame ? kKeyFrame : kVideoFrame;
    }
    out.push_back(liveOrPlayback(key, s, v));
    // One audio frame accompanies one video frame and shares its timestamp, so audio ends when the
    // video does.
    if (s.audio && script.audio && script.audio_frames && !script.audio_frames->empty()) {
        MediaFrame a;
        a.type = kAudioFrame;
        a.timestamp = timestamp;
        a.codec = script.audio_codec;
        a.channels = script.channels;
        a.sample_rate = script.sample_rate;
        a.sample_width = script.sample_width;
        a.data = (*script.audio_frames)[s.index % script.audio_frames->size()];
        out.push_back(liveOrPlayback(key, s, a));
    }
    ++s.index;
    // 25 fps at speed 2 gives steps of 20 ms. An unpaced stream is due at once, yet a paced stream
    // that is already late has the earlier time and goes first.
    s.due = script.fps > 0 && !script.unpaced ? s.due + period(script.fps * s.speed) : Clock::now();
    return out;
}

// Imitates an H.264 frame: start code, a type byte for key or other frame, the sequence in 8 bytes
// with the lowest first, then filler. The same arguments give the same bytes. A size below 13 cuts
// the head short, as the loops stop at size.
Bytes MediaStreamer::syntheticFrame(size_t size, bool key, uint64_t sequence) {
    Bytes out(size, 0);
    const uint8_t head[] = {0, 0, 0, 1, static_cast<uint8_t>(key ? 0x65 : 0x41)};
    for (size_t i = 0; i < sizeof head && i < size; ++i) out[i] = head[i];
    for (size_t i = 0; i < 8 && 5 + i < size; ++i) out[5 + i] = static_cast<uint8_t>(sequence >> (8 * i));
    uint32_t x = static_cast<uint32_t>(sequence) * 2654435761u + 1;
    for (size_t i = 13; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        out[i] = static_cast<uint8_t>((x >> 16) | 1);  // never 0: no start codes inside
    }
    return out;
}

Bytes MediaStreamer::block(size_t size, uint64_t index) {
    Bytes out(size);
    // i * 7 repeats after 256 bytes in the low byte; i >> 8 shifts each such run by one, so they
    // differ. In block 1, byte 0 is 131 and byte 256 is 132.
    for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(index * 131 + i * 7 + (i >> 8));
    return out;
}

}  // namespace fake_drevik
