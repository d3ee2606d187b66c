#include "controller/cloudrecords.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace pellwin::controller {

namespace {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

void Text(JsonWriter& w, const char* key, const std::string& v) {
    w.Key(key);
    w.String(v.data(), static_cast<rapidjson::SizeType>(v.size()));
}

void Number(JsonWriter& w, const char* key, int64_t v) {
    w.Key(key);
    w.Int64(v);
}

std::string Done(const rapidjson::StringBuffer& out) { return std::string(out.GetString(), out.GetSize()); }

}  // namespace

CloudFileFormat CloudFileFormatOf(int64_t fileID, const qorvcloud::Header& head) {
    CloudFileFormat f;
    f.FileID = fileID;
    f.StartTimems = static_cast<int64_t>(head.StartTimems);
    f.VideoFormat = head.VideoFormat;
    f.AudioFormat = head.AudioFormat;
    f.AudioRate = head.AudioRate;
    f.AudioBit = head.AudioBit;
    f.AudioTrack = head.AudioTrack;
    return f;
}

std::string CloudFileFormatJson(const CloudFileFormat& f) {
    rapidjson::StringBuffer out;
    JsonWriter w(out);
    w.StartObject();
    Number(w, "file_id", f.FileID);
    Number(w, "start_timems", f.StartTimems);
    Number(w, "video_format", f.VideoFormat);
    Number(w, "audio_format", f.AudioFormat);
    Number(w, "audio_rate", f.AudioRate);
    Number(w, "audio_bit", f.AudioBit);
    Number(w, "audio_track", f.AudioTrack);
    w.EndObject();
    return Done(out);
}

std::string PlayCloudImageJson(const PlayCloudImage& m) {
    rapidjson::StringBuffer out;
    JsonWriter w(out);
    w.StartObject();
    Text(w, "did", m.Did);
    Text(w, "image_url", m.ImageURL);
    w.EndObject();
    return Done(out);
}

}  // namespace pellwin::controller
