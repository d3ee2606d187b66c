#pragma once
// The recordings on the fake camera's storage card, per channel: spans with
// their media, and how the camera answers the client's month and day
// queries and plays or downloads a span. The camera's request handling
// drives it (Camera::recordings()); the frames go out through the camera's
// one MediaStreamer.
//
// Until a recording is added or serve(true) is called the store stays out
// of the way: queries get the camera's scripted reply only, and playbacks
// play CameraScript::playback.
//
// Wire texts, all times "yyyyMMddTHHmmss" in this computer's local time:
//   query {"QueryType":1,"Month":yyyymm}: one result {"Days":mask}, bit d-1
//     for each day d of the month that holds a recording;
//   query {"QueryType":0,"BeginTime","EndTime"[,"PageSize"]}: the spans that
//     overlap the range, in order of their begin, in results of "PageSize"
//     spans each {"SumNum":n,"VodList":[{"BeginTime","EndTime"},...]};
//   a query that finds nothing is acknowledged with QueryScript::empty_code
//     (137, the camera's "no recordings"), or with 100 and one result
//     {"Days":0} or {"SumNum":0};
//   results: command 0x11031000 on stream 16 with token 0 and the query id in
//     the value field, after the acknowledgement;
//   playback start {"BeginTime","EndTime","SeekTime",...}: the recording that
//     holds "SeekTime" (else the first that begins after it), from the key
//     frame at or before it to the recording's end or "EndTime"; paced by its
//     frame rate times the "Speed" of 0x11021009 (n: n times, -n: 1/n);
//   playback download {"BeginTime","EndTime",...}: the same from "BeginTime",
//     as fast as the link takes it;
//   both: the description first, an empty message at the end; time stamps
//     in ms since the epoch; seek 0x11021005 {"SeekTime"} moves a playback.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fake_drevik_camera/camera_script.h"
#include "fake_drevik_camera/media_streamer.h"

namespace fake_drevik {

// One recorded span.
struct Recording {
    int64_t begin = 0;  // seconds since the epoch
    int64_t end = 0;
    // Frames from `begin` on at media.fps. Empty description: one is made
    // from the media's codecs and size.
    StreamScript media;
};

// The default media of a recording: real H.264 of 320 x 240 at 25 fps with a
// key frame every 25, and one G.711 u-law frame of 40 ms per video frame
// (made once per process with fake_media).
StreamScript recordingMedia();
// A recording of the default media.
Recording recording(int64_t begin, int64_t end);

// Seconds since the epoch of a local date and time (as mktime reads it).
int64_t localSeconds(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
// "yyyyMMddTHHmmss" in local time, and back; nullopt for another text.
std::string localText(int64_t seconds);
std::optional<int64_t> parseLocalText(const std::string& text);

// How the query results go out.
struct QueryScript {
    int page_size = 0;  // spans per result; 0: the request's "PageSize" (none: all in one)
    int gap_ms = 0;  // between the acknowledgement and each result
    int messages = -1;  // results sent at most; -1 all; 0 none (silence after the acknowledgement)
    std::optional<int> sum_num;  // "SumNum" instead of the real count
    uint32_t empty_code = 137;  // a query that finds nothing; 100: an empty result
};

class RecordingStore {
public:
    explicit RecordingStore(MediaStreamer& streamer);
    RecordingStore(const RecordingStore&) = delete;
    RecordingStore& operator=(const RecordingStore&) = delete;

    void add(uint8_t channel, const Recording& recording);
    void clear();
    // Answers queries and plays recordings even while it holds none.
    void serve(bool on);
    bool serving() const;
    void script(const std::function<void(QueryScript&)>& change);

    // The acknowledgement's code of a query and, when it is 100, the results
    // with their delays after it.
    struct QueryAnswer {
        uint32_t code = 100;
        std::vector<std::pair<int, std::string>> results;  // (ms after the acknowledgement, text)
    };
    QueryAnswer answerQuery(uint8_t channel, const std::string& request) const;

    // Starts a playback (0x11021001) or playback download (0x11021007)
    // accepted at `at`; false when the store does not serve.
    bool startPlayback(uint8_t channel, uint32_t id, const std::string& request, bool download,
                       MediaStreamer::Clock::time_point at);
    // An accepted pause, resume, seek or speed request of a playback.
    void controlPlayback(uint8_t channel, uint32_t id, uint32_t command, const std::string& request);
    void stopPlayback(uint8_t channel, uint32_t id);

private:
    struct Range {
        int64_t end = 0;  // the request's "EndTime"
    };
    // The stream from `from` to `until` on the channel, and whether it holds
    // any frame.
    StreamScript streamFrom(uint8_t channel, int64_t from, int64_t until, bool download) const;
    std::vector<Recording> overlapping(uint8_t channel, int64_t begin, int64_t end) const;

    MediaStreamer& streamer_;
    mutable std::mutex mutex_;
    bool serving_ = false;
    std::map<uint8_t, std::vector<Recording>> recordings_;  // by begin
    QueryScript query_;
    std::map<std::pair<uint8_t, uint32_t>, Range> playing_;
};

}  // namespace fake_drevik
