#include "fake_drevik_camera/recording_store.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <memory>

#include "fake_media/media_check.h"
#include "fake_media/media_source.h"
#include "fake_drevik_camera/media_wire.h"

namespace fake_drevik {

namespace {

constexpr uint32_t kInvalidParam = 111;
constexpr uint32_t kPause = cmd::kPlaybackPause;
constexpr uint32_t kResume = cmd::kPlaybackResume;
constexpr uint32_t kSeek = cmd::kPlaybackSeek;
constexpr uint32_t kSpeed = cmd::kPlaybackSpeed;
constexpr int64_t kForever = std::numeric_limits<int64_t>::max();

// A parsed request text, freed with it.
struct Json {
    explicit Json(const std::string& text) : root(cJSON_ParseWithLength(text.data(), text.size())) {}
    ~Json() { cJSON_Delete(root); }
    Json(const Json&) = delete;
    Json& operator=(const Json&) = delete;

    std::optional<int64_t> number(const char* key) const {
        const cJSON* item = cJSON_GetObjectItemCaseSensitive(root, key);
        if (!cJSON_IsNumber(item)) return std::nullopt;
        return static_cast<int64_t>(item->valuedouble);
    }
    std::optional<int64_t> time(const char* key) const {
        const cJSON* item = cJSON_GetObjectItemCaseSensitive(root, key);
        if (!cJSON_IsString(item) || item->valuestring == nullptr) return std::nullopt;
        return parseLocalText(item->valuestring);
    }

    cJSON* root;
};

std::string printed(cJSON* json) {
    char* text = cJSON_PrintUnformatted(json);
    std::string out = text != nullptr ? text : "";
    cJSON_free(text);
    cJSON_Delete(json);
    return out;
}

int daysInMonth(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

double framesPerSecond(const StreamScript& media) { return media.fps > 0 ? media.fps : 25; }

// The key frame at or before `index` of the media.
uint64_t keyFrameAtOrBefore(const StreamScript& media, uint64_t index) {
    if (media.video && !media.video->empty()) {
        const size_t size = media.video->size();
        while (index > 0 && !fake_media::isH264KeyFrame((*media.video)[index % size])) --index;
        return index;
    }
    const uint64_t gop = media.synthetic.gop > 0 ? static_cast<uint64_t>(media.synthetic.gop) : 1;
    return index - index % gop;
}

std::string descriptionOf(uint8_t channel, const StreamScript& media) {
    cJSON* json = cJSON_CreateObject();
    cJSON_AddNumberToObject(json, "Channel", channel);
    cJSON_AddNumberToObject(json, "FileID", 1);
    const bool audio = media.audio && media.audio_frames && !media.audio_frames->empty();
    cJSON_AddNumberToObject(json, "VideoEnable", 1);
    cJSON_AddNumberToObject(json, "AudioEnable", audio ? 1 : 0);
    cJSON* video = cJSON_AddObjectToObject(json, "Video");
    cJSON_AddStringToObject(video, "Encoder", media.video_codec == 1 ? "H.265" : "H.264");
    cJSON_AddNumberToObject(video, "Width", media.width);
    cJSON_AddNumberToObject(video, "Height", media.height);
    if (audio) {
        cJSON* a = cJSON_AddObjectToObject(json, "Audio");
        cJSON_AddStringToObject(a, "Encoder", media.audio_codec == 3 ? "G711A" : "G711U");
        cJSON_AddNumberToObject(a, "SampleRate", media.sample_rate);
        cJSON_AddNumberToObject(a, "BitWidth", 16);
        cJSON_AddNumberToObject(a, "ChannelCount", media.channels);
    }
    return printed(json);
}

// "Speed" n: n times as fast; -n: 1/n; anything else: the normal pace.
double speedFactor(int64_t speed) {
    if (speed > 0) return static_cast<double>(speed);
    if (speed < 0 && speed > std::numeric_limits<int64_t>::min()) return 1.0 / static_cast<double>(-speed);
    return 1;
}

}  // namespace

StreamScript recordingMedia() {
    static const std::shared_ptr<const std::vector<Bytes>> video =
        std::make_shared<const std::vector<Bytes>>(fake_media::makeH264Frames(50, 320, 240, 25));
    static const std::shared_ptr<const std::vector<Bytes>> audio =
        std::make_shared<const std::vector<Bytes>>(fake_media::makeG711Frames(50, 320));
    StreamScript media;
    media.video = video;
    media.audio_frames = audio;
    media.fps = 25;
    media.synthetic.gop = 25;
    media.video_codec = 0;
    media.width = 320;
    media.height = 240;
    media.audio_codec = 4;  // G.711 u-law
    media.sample_rate = 8000;
    media.sample_width = 1;
    return media;
}

Recording recording(int64_t begin, int64_t end) {
    Recording r;
    r.begin = begin;
    r.end = end;
    r.media = recordingMedia();
    return r;
}

int64_t localSeconds(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&tm));
}

std::string localText(int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%S", &tm);
    return text;
}

std::optional<int64_t> parseLocalText(const std::string& text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char tail = 0;
    if (text.size() != 15 || std::sscanf(text.c_str(), "%4d%2d%2dT%2d%2d%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6)
        return std::nullopt;
    if (mo < 1 || mo > 12 || d < 1 || d > daysInMonth(y, mo) || h > 23 || mi > 59 || s > 59) return std::nullopt;
    return localSeconds(y, mo, d, h, mi, s);
}

RecordingStore::RecordingStore(MediaStreamer& streamer) : streamer_(streamer) {}

void RecordingStore::add(uint8_t channel, const Recording& recording) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Recording>& list = recordings_[channel];
    const auto at = std::upper_bound(list.begin(), list.end(), recording,
                                     [](const Recording& a, const Recording& b) { return a.begin < b.begin; });
    list.insert(at, recording);
    serving_ = true;
}

void RecordingStore::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    recordings_.clear();
}

void RecordingStore::serve(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    serving_ = on;
}

bool RecordingStore::serving() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return serving_;
}

void RecordingStore::script(const std::function<void(QueryScript&)>& change) {
    std::lock_guard<std::mutex> lock(mutex_);
    change(query_);
}

std::vector<Recording> RecordingStore::overlapping(uint8_t channel, int64_t begin, int64_t end) const {
    std::vector<Recording> out;
    auto found = recordings_.find(channel);
    if (found == recordings_.end()) return out;
    for (const Recording& r : found->second)
        if (r.begin < end && r.end > begin) out.push_back(r);
    return out;
}

RecordingStore::QueryAnswer RecordingStore::answerQuery(uint8_t channel, const std::string& request) const {
    const Json json(request);
    QueryAnswer answer;
    std::lock_guard<std::mutex> lock(mutex_);
    const QueryScript& script = query_;
    std::vector<std::string> texts;
    bool empty = false;
    const std::optional<int64_t> type = json.number("QueryType");
    if (type == 1) {
        const int64_t month = json.number("Month").value_or(0);
        const int y = static_cast<int>(month / 100), m = static_cast<int>(month % 100);
        if (m < 1 || m > 12 || y < 1970 || y > 9999) return {kInvalidParam, {}};
        int64_t days = 0;
        for (int d = 1; d <= daysInMonth(y, m); ++d)
            if (!overlapping(channel, localSeconds(y, m, d), localSeconds(y, m, d + 1)).empty()) days |= int64_t{1} << (d - 1);
        empty = days == 0;
        cJSON* result = cJSON_CreateObject();
        cJSON_AddNumberToObject(result, "Days", static_cast<double>(days));
        texts.push_back(printed(result));
    } else if (type == 0) {
        const std::optional<int64_t> begin = json.time("BeginTime"), end = json.time("EndTime");
        if (!begin || !end) return {kInvalidParam, {}};
        const std::vector<Recording> spans = overlapping(channel, *begin, *end);
        empty = spans.empty();
        const int total = static_cast<int>(spans.size());
        const int sum = script.sum_num.value_or(total);
        size_t page = static_cast<size_t>(std::max(0, script.page_size));
        if (page == 0) page = static_cast<size_t>(std::max<int64_t>(0, json.number("PageSize").value_or(0)));
        if (page == 0) page = std::max<size_t>(spans.size(), 1);
        if (spans.empty()) {
            cJSON* result = cJSON_CreateObject();
            cJSON_AddNumberToObject(result, "SumNum", sum);
            texts.push_back(printed(result));
        }
        for (size_t from = 0; from < spans.size(); from += page) {
            cJSON* result = cJSON_CreateObject();
            cJSON_AddNumberToObject(result, "SumNum", sum);
            cJSON* list = cJSON_AddArrayToObject(result, "VodList");
            for (size_t i = from; i < std::min(spans.size(), from + page); ++i) {
                cJSON* item = cJSON_CreateObject();
                cJSON_AddStringToObject(item, "BeginTime", localText(spans[i].begin).c_str());
                cJSON_AddStringToObject(item, "EndTime", localText(spans[i].end).c_str());
                cJSON_AddItemToArray(list, item);
            }
            texts.push_back(printed(result));
        }
    } else {
        return {kInvalidParam, {}};
    }
    if (empty && script.empty_code != 100) return {script.empty_code, {}};
    const size_t sent = script.messages < 0 ? texts.size() : std::min(texts.size(), static_cast<size_t>(script.messages));
    for (size_t i = 0; i < sent; ++i)
        answer.results.emplace_back(script.gap_ms * static_cast<int>(i + 1), std::move(texts[i]));
    return answer;
}

StreamScript RecordingStore::streamFrom(uint8_t channel, int64_t from, int64_t until, bool download) const {
    const Recording* found = nullptr;
    auto list = recordings_.find(channel);
    if (list != recordings_.end()) {
        for (const Recording& r : list->second) {
            if (r.end <= from) continue;
            if (r.begin < until) found = &r;
            break;
        }
    }
    StreamScript script;
    script.empty_at_end = true;
    script.frame_limit = 0;
    if (!found) return script;  // nothing to play: the end at once
    script = found->media;
    script.empty_at_end = true;
    script.unpaced = download;
    if (script.description.empty()) script.description = descriptionOf(channel, script);
    const double fps = framesPerSecond(script);
    const int64_t offset = std::max(from, found->begin) - found->begin;
    const int64_t stop = std::min(found->end, until) - found->begin;
    const auto last = static_cast<int64_t>(std::ceil(static_cast<double>(stop) * fps));
    script.frame_limit = static_cast<int>(std::min<int64_t>(last, std::numeric_limits<int>::max()));
    script.first_frame = keyFrameAtOrBefore(script, static_cast<uint64_t>(std::floor(static_cast<double>(offset) * fps)));
    script.timestamp_base_ms = static_cast<uint64_t>(found->begin) * 1000;
    return script;
}

bool RecordingStore::startPlayback(uint8_t channel, uint32_t id, const std::string& request, bool download,
                                   MediaStreamer::Clock::time_point at) {
    const Json json(request);
    StreamScript script;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!serving_) return false;
        const int64_t begin = json.time("BeginTime").value_or(0);
        const int64_t from = download ? begin : json.time("SeekTime").value_or(begin);
        const int64_t until = json.time("EndTime").value_or(kForever);
        playing_[{channel, id}] = Range{until};
        script = streamFrom(channel, from, until, download);
    }
    streamer_.startPlayback(channel, id, script, at);
    return true;
}

void RecordingStore::controlPlayback(uint8_t channel, uint32_t id, uint32_t command, const std::string& request) {
    const Json json(request);
    switch (command) {
    case kPause:
    case kResume:
        streamer_.pausePlayback(channel, id, command == kPause);
        return;
    case kSpeed:
        if (const auto speed = json.number("Speed")) streamer_.setPlaybackSpeed(channel, id, speedFactor(*speed));
        return;
    case kSeek: {
        const std::optional<int64_t> to = json.time("SeekTime");
        if (!to) return;
        StreamScript script;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto range = playing_.find({channel, id});
            if (!serving_ || range == playing_.end()) return;
            script = streamFrom(channel, *to, range->second.end, false);
        }
        streamer_.seekPlayback(channel, id, script, MediaStreamer::Clock::now());
        return;
    }
    default:
        return;
    }
}

void RecordingStore::stopPlayback(uint8_t channel, uint32_t id) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        playing_.erase({channel, id});
    }
    streamer_.stopPlayback(channel, id);
}

}  // namespace fake_drevik
