// The fake agent's cameras: the little state the camera commands change
// (running streams, presets, playback) and the recordings they list, kept
// per device id so that tests can read back what the client drove.
#include <algorithm>
#include <atomic>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "agent_core.h"
#include "fake_http/http_base64.h"
#include "fake_http/http_json.h"

namespace fake_agent {

namespace {

using fake_http::intMember;
using fake_http::stringMember;

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

template <class Fn>
std::string object(Fn fn) {
    rapidjson::StringBuffer out;
    Writer w(out);
    w.StartObject();
    fn(w);
    w.EndObject();
    return std::string(out.GetString(), out.GetSize());
}

void toggle(std::set<int>& set, int channel, bool on) {
    if (on) set.insert(channel);
    else set.erase(channel);
}

}  // namespace

std::optional<std::string> FakeAgent::Core::cameraCommand(const std::string& route, const rapidjson::Value& in,
                                                          const std::string& did, int& result,
                                                          std::string& errorMsg) {
    CameraState& cam = cameras[did];
    const int channel = static_cast<int>(intMember(in, "channel").value_or(0));
    result = 0;
    if (route == "connvideoplay" || route == "connvideopause") {
        toggle(cam.video, channel, route == "connvideoplay");
        return route == "connvideoplay" ? R"({"code":0,"qos":0,"fps":25,"format":0,"render":0})" : "{}";
    }
    if (route == "connaudioplay" || route == "connaudiopause") {
        toggle(cam.audio, channel, route == "connaudioplay");
        return route == "connaudioplay" ? R"({"code":0,"codec":0,"rate":8000,"bit":16,"track":1})" : "{}";
    }
    if (route == "conntalkbackplay" || route == "conntalkbackpause") {
        toggle(cam.talk, channel, route == "conntalkbackplay");
        return "{}";
    }
    if (route == "connvideoqosset") {
        cam.lastQos = static_cast<int>(intMember(in, "qos").value_or(0));
        return "{}";
    }
    if (route == "connpspadd") {
        const std::string name = stringMember(in, "psp_name");
        if (name.empty()) {
            result = 49;
            errorMsg = "psp_name empty";
            return "";
        }
        cam.presets[name] = cam.nextPresetId++;
        return "{}";
    }
    if (route == "connpspdel" || route == "connpspcall") {
        const int id = static_cast<int>(intMember(in, "psp_id").value_or(-1));
        auto it = std::find_if(cam.presets.begin(), cam.presets.end(), [&](const auto& p) { return p.second == id; });
        if (it == cam.presets.end()) {
            result = 49;
            errorMsg = "no such preset";
            return "";
        }
        if (route == "connpspdel") cam.presets.erase(it);
        else cam.lastCalledPreset = id;
        return "{}";
    }
    if (route == "connpsplist") {
        return object([&](Writer& w) {
            w.Key("psps");
            w.StartArray();
            for (const auto& [name, id] : cam.presets) {
                w.StartObject();
                w.Key("psp_id");
                w.Int(id);
                w.Key("psp_name");
                w.String(name);
                w.EndObject();
            }
            w.EndArray();
        });
    }
    if (route == "connhistorydays") {
        return object([&](Writer& w) {
            w.Key("days");
            w.StartArray();
            for (int d : cam.days) w.Int(d);
            w.EndArray();
        });
    }
    if (route == "connhistorydaylist") {
        const int64_t page = std::max<int64_t>(1, intMember(in, "page").value_or(1));
        const int64_t size = std::max<int64_t>(1, intMember(in, "page_size").value_or(20));
        const size_t from = static_cast<size_t>((page - 1) * size);
        return object([&](Writer& w) {
            w.Key("total");
            w.Int64(static_cast<int64_t>(cam.recordings.size()));
            w.Key("history_range");
            w.StartArray();
            for (size_t i = from; i < cam.recordings.size() && i < from + static_cast<size_t>(size); ++i) {
                w.StartObject();
                w.Key("start_time");
                // The agent hands the 17 digits out as a number.
                w.RawValue(cam.recordings[i].startDigits.c_str(), cam.recordings[i].startDigits.size(),
                           rapidjson::kNumberType);
                w.Key("length");
                w.Int64(cam.recordings[i].lengthSeconds);
                w.EndObject();
            }
            w.EndArray();
        });
    }
    if (route == "connhistoryplay") {
        const int64_t start = intMember(in, "start_time").value_or(0);
        // 0 resumes what was paused.
        if (start != 0) cam.lastPlayStart = start;
        cam.playing.insert(channel);
        return "{}";
    }
    if (route == "connhistorypause") {
        cam.playing.erase(channel);
        return "{}";
    }
    return std::nullopt;
}

CameraState FakeAgent::camera(const std::string& did) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    auto it = core_->cameras.find(did);
    return it == core_->cameras.end() ? CameraState{} : it->second;
}

void FakeAgent::setHistoryDays(const std::string& did, const std::vector<int>& days) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->cameras[did].days = days;
}

void FakeAgent::setRecordings(const std::string& did, const std::vector<RecordingSpan>& recordings) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->cameras[did].recordings = recordings;
}

void FakeAgent::setPresets(const std::string& did, const std::map<std::string, int>& presets) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    CameraState& cam = core_->cameras[did];
    cam.presets = presets;
    for (const auto& [name, id] : presets) cam.nextPresetId = std::max(cam.nextPresetId, id + 1);
}

int FakeAgent::pushDeviceCommand(const std::string& sessionId, const std::string& did, int cmd,
                                 const std::string& param) {
    rapidjson::Document pbs(rapidjson::kObjectType);
    auto& a = pbs.GetAllocator();
    pbs.AddMember("Cmd", cmd, a);
    pbs.AddMember("Param", rapidjson::Value(param.c_str(), static_cast<rapidjson::SizeType>(param.size()), a), a);
    rapidjson::Document body(rapidjson::kObjectType);
    auto& b = body.GetAllocator();
    body.AddMember("t", 1, b);
    body.AddMember("did", rapidjson::Value(did.c_str(), static_cast<rapidjson::SizeType>(did.size()), b), b);
    rapidjson::Value cmds(rapidjson::kArrayType);
    rapidjson::Value entry(rapidjson::kObjectType);
    const std::string encoded = fake_http::base64Encode(fake_http::writeCompact(pbs));
    entry.AddMember("cid", cmd, b);
    entry.AddMember("pbs", rapidjson::Value(encoded.c_str(), static_cast<rapidjson::SizeType>(encoded.size()), b), b);
    cmds.PushBack(entry, b);
    body.AddMember("cmds", cmds, b);
    static std::atomic<uint64_t> callid{1000000};
    return pushIotCommand(sessionId, ++callid, fake_http::writeCompact(body));
}

int FakeAgent::pushForOpenChannels(const std::string& sessionId, const std::vector<AvRecord>& records) {
    int pushed = 0;
    for (const AvRecord& av : records) {
        bool open = false;
        {
            std::lock_guard<std::mutex> lock(core_->mutex);
            auto it = core_->cameras.find(av.did);
            if (it != core_->cameras.end()) {
                const CameraState& cam = it->second;
                if (av.source == 2) open = cam.playing.count(av.channel) > 0;
                else if (av.format <= 20) open = cam.video.count(av.channel) > 0;
                else open = cam.audio.count(av.channel) > 0;
            }
        }
        if (open && pushAudioVideo(sessionId, av) > 0) ++pushed;
    }
    return pushed;
}

}  // namespace fake_agent
