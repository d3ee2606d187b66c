#include "qorvrtsp/qorvlivesrv/config.h"

#include "baselib/common/format.h"
#include "jsonrecord/jsonrecord.h"

namespace pellwin::qorvlivesrv {

const jsonrecord::Table<ServerConfig>& ServerConfig::Fields() {
    using R = ServerConfig;
    using jsonrecord::F;
    static const jsonrecord::Table<R> t{
        "ServerConfig",
        {F("engine_log_enable", &R::EngineLogEnable), F("rtmp_enable", &R::RtmpEnable), F("rtmp_addr", &R::RtmpAddr),
         F("http_flv_enable", &R::HttpFlvEnable), F("https_flv_enable", &R::HttpsFlvEnable),
         F("http_listen_addr", &R::HttpListenAddr), F("https_listen_addr", &R::HttpsListenAddr),
         F("https_cert_file", &R::HttpsCertFile), F("https_key_file", &R::HttpsKeyFile),
         F("dummy_audio_enable", &R::DummyAudioEnable), F("dummy_audio_wait_ms", &R::DummyAudioWaitMs),
         F("rtsp_enable", &R::RtspEnable), F("rtsp_addr", &R::RtspAddr),
         F("out_wait_key_frame_flag", &R::OutWaitKeyFrameFlag), F("listen_host", &R::ListenHost),
         F("record_max_bytes", &R::RecordMaxBytes), F("record_max_sec", &R::RecordMaxSec)}};
    return t;
}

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
    auto st = jsonrecord::Decode(text, c);
    if (!st) return Error::Format("qorvlivesrv config: %s", st.error());
    return c;
}

std::string ServerConfigToJson(const ServerConfig& c) {
    auto text = jsonrecord::EncodeAllFields(c);
    return text ? text.value() : std::string();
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
