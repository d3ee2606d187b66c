#include "agent_media.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "fake_http/http_base64.h"
#include "fake_media/media_source.h"

namespace fake_agent {

namespace {

AvRecord baseRecord(const std::string& did, int channel, int seq, int source) {
    AvRecord r;
    r.did = did;
    r.channel = channel;
    r.seq = seq;
    r.source = source;
    r.timestamp = 1700000000000LL + 40LL * seq;
    r.userId = "fake-user";
    return r;
}

}  // namespace

std::vector<AvRecord> h264Records(const std::string& did, int channel, int count, int width, int height, int gop,
                                  int source) {
    std::vector<AvRecord> out;
    const auto frames = fake_media::makeH264Frames(count, width, height, gop);
    for (size_t i = 0; i < frames.size(); ++i) {
        AvRecord r = baseRecord(did, channel, static_cast<int>(i), source);
        r.format = 1;
        r.iframe = (gop > 0 && i % static_cast<size_t>(gop) == 0) ? 1 : 0;
        r.payload.assign(frames[i].begin(), frames[i].end());
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<AvRecord> g711Records(const std::string& did, int channel, int count, int source) {
    std::vector<AvRecord> out;
    const auto frames = fake_media::makeG711Frames(count);
    for (size_t i = 0; i < frames.size(); ++i) {
        AvRecord r = baseRecord(did, channel, static_cast<int>(i), source);
        r.format = 21;
        r.payload.assign(frames[i].begin(), frames[i].end());
        out.push_back(std::move(r));
    }
    return out;
}

std::string audioVideoMessage(const std::string& sessionId, const AvRecord& av) {
    rapidjson::StringBuffer out;
    rapidjson::Writer<rapidjson::StringBuffer> w(out);
    w.StartObject();
    w.Key("session_id");
    w.String(sessionId);
    w.Key("method");
    w.String("AudioVideoCallback");
    w.Key("body");
    w.StartObject();
    w.Key("did");
    w.String(av.did);
    w.Key("av_iframe");
    w.Int(av.iframe);
    w.Key("av_format");
    w.Int(av.format);
    w.Key("av_channel");
    w.Int(av.channel);
    w.Key("av_seq");
    w.Int(av.seq);
    w.Key("timestamp");
    w.Int64(av.timestamp);
    w.Key("source");
    w.Int(av.source);
    w.Key("file_id");
    w.String(av.fileId);
    w.Key("payload");
    w.String(fake_http::base64Encode(av.payload));
    w.Key("ext_data");
    w.String("");
    w.Key("ext_json");
    w.String("");
    w.Key("userid");
    w.String(av.userId);
    w.EndObject();
    w.EndObject();
    return std::string(out.GetString(), out.GetSize());
}

}  // namespace fake_agent
