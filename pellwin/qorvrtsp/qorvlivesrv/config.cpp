#include "qorvrtsp/qorvlivesrv/config.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "baselib/common/format.h"

namespace pellwin::qorvlivesrv {

namespace {

struct BoolField {
    const char* name;
    bool ServerConfig::*field;
};
struct TextField {
    const char* name;
    std::string ServerConfig::*field;
};
struct IntField {
    const char* name;
    int64_t ServerConfig::*field;
};

const BoolField kBools[] = {
    {"engine_log_enable", &ServerConfig::EngineLogEnable}, {"rtmp_enable", &ServerConfig::RtmpEnable},
    {"http_flv_enable", &ServerConfig::HttpFlvEnable},     {"https_flv_enable", &ServerConfig::HttpsFlvEnable},
    {"dummy_audio_enable", &ServerConfig::DummyAudioEnable}, {"rtsp_enable", &ServerConfig::RtspEnable},
    {"out_wait_key_frame_flag", &ServerConfig::OutWaitKeyFrameFlag},
};
const TextField kTexts[] = {
    {"rtmp_addr", &ServerConfig::RtmpAddr},          {"http_listen_addr", &ServerConfig::HttpListenAddr},
    {"https_listen_addr", &ServerConfig::HttpsListenAddr}, {"https_cert_file", &ServerConfig::HttpsCertFile},
    {"https_key_file", &ServerConfig::HttpsKeyFile}, {"rtsp_addr", &ServerConfig::RtspAddr},
    {"listen_host", &ServerConfig::ListenHost},
};
const IntField kInts[] = {
    {"dummy_audio_wait_ms", &ServerConfig::DummyAudioWaitMs},
    {"record_max_bytes", &ServerConfig::RecordMaxBytes},
    {"record_max_sec", &ServerConfig::RecordMaxSec},
};

}  // namespace

ServerConfig StartupConfig(int rtmpPort, int flvHttpPort, int flvHttpsPort, const std::string& listenHost) {
    ServerConfig c;
    c.RtmpEnable = c.HttpFlvEnable = c.HttpsFlvEnable = c.DummyAudioEnable = true;
    c.RtmpAddr = Sprintf(":%d", rtmpPort);
    c.HttpListenAddr = Sprintf(":%d", flvHttpPort);
    c.HttpsListenAddr = Sprintf(":%d", flvHttpsPort);
    c.DummyAudioWaitMs = 2000;
    c.ListenHost = listenHost;
    return c;
}

Result<ServerConfig> ServerConfigFromJson(const std::string& text, ServerConfig c) {
    rapidjson::Document d;
    d.Parse(text.data(), text.size());
    if (d.HasParseError() || !d.IsObject()) return Error("qorvlivesrv config: not a JSON object");
    for (const auto& f : kBools) {
        auto it = d.FindMember(f.name);
        if (it == d.MemberEnd()) continue;
        if (!it->value.IsBool()) return Error::Format("qorvlivesrv config: %s is not a bool", f.name);
        c.*f.field = it->value.GetBool();
    }
    for (const auto& f : kTexts) {
        auto it = d.FindMember(f.name);
        if (it == d.MemberEnd()) continue;
        if (!it->value.IsString()) return Error::Format("qorvlivesrv config: %s is not a text", f.name);
        c.*f.field = std::string(it->value.GetString(), it->value.GetStringLength());
    }
    for (const auto& f : kInts) {
        auto it = d.FindMember(f.name);
        if (it == d.MemberEnd()) continue;
        if (!it->value.IsInt64()) return Error::Format("qorvlivesrv config: %s is not a whole number", f.name);
        c.*f.field = it->value.GetInt64();
    }
    return c;
}

std::string ServerConfigToJson(const ServerConfig& c) {
    rapidjson::StringBuffer buf;
    rapidjson::Writer<rapidjson::StringBuffer> w(buf);
    w.StartObject();
    for (const auto& f : kBools) {
        w.Key(f.name);
        w.Bool(c.*f.field);
    }
    for (const auto& f : kTexts) {
        w.Key(f.name);
        const std::string& v = c.*f.field;
        w.String(v.data(), static_cast<rapidjson::SizeType>(v.size()));
    }
    for (const auto& f : kInts) {
        w.Key(f.name);
        w.Int64(c.*f.field);
    }
    w.EndObject();
    return std::string(buf.GetString(), buf.GetSize());
}

std::string ListenAddress(const std::string& host, const std::string& addr) {
    if (!addr.empty() && addr[0] == ':') return (host.empty() ? std::string("127.0.0.1") : host) + addr;
    return addr;
}

liveengine::Config EngineConfig(const ServerConfig& c) {
    liveengine::Config e;
    e.RtmpEnable = c.RtmpEnable;
    e.RtmpAddr = ListenAddress(c.ListenHost, c.RtmpAddr);
    e.HttpFlvEnable = c.HttpFlvEnable;
    e.HttpFlvAddr = ListenAddress(c.ListenHost, c.HttpListenAddr);
    e.HttpsFlvEnable = c.HttpsFlvEnable;
    e.HttpsFlvAddr = ListenAddress(c.ListenHost, c.HttpsListenAddr);
    e.HttpsCertFile = c.HttpsCertFile;
    e.HttpsKeyFile = c.HttpsKeyFile;
    e.DummyAudioEnable = c.DummyAudioEnable;
    e.DummyAudioWaitMs = c.DummyAudioWaitMs > 0 ? c.DummyAudioWaitMs : 10000;
    e.LogLevel = c.EngineLogEnable ? logs::Level::Debug : logs::Level::Fatal;
    e.ServerId = "1";
    return e;
}

}  // namespace pellwin::qorvlivesrv
