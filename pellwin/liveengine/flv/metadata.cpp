#include "liveengine/flv/metadata.h"

#include "liveengine/rtmp/amf0.h"

namespace pellwin::liveengine::flv {

Bytes OnMetaData(const Metadata& m) {
    using amf0::Value;
    std::vector<std::pair<std::string, Value>> props;
    if (m.videoCodecId) {
        props.emplace_back("width", Value::Number(m.width));
        props.emplace_back("height", Value::Number(m.height));
        if (m.frameRate > 0) props.emplace_back("framerate", Value::Number(m.frameRate));
        props.emplace_back("videocodecid", Value::Number(m.videoCodecId));
    }
    if (m.audioCodecId) {
        props.emplace_back("audiocodecid", Value::Number(m.audioCodecId));
        props.emplace_back("audiosamplerate", Value::Number(m.audioSampleRate));
        props.emplace_back("audiochannels", Value::Number(m.audioChannels));
    }
    return amf0::EncodeAll({Value::String("onMetaData"), Value::EcmaArray(std::move(props))});
}

}  // namespace pellwin::liveengine::flv
