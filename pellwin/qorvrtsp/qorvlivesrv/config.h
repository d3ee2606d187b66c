// ServerConfig: the live server's settings with their JSON names, and the
// engine configuration they become (in memory, never a file).
#pragma once

#include <cstdint>
#include <string>

#include "baselib/common/result.h"
#include "jsonrecord/record.h"
#include "liveengine/engine/engine.h"

namespace pellwin::qorvlivesrv {

struct ServerConfig {
    bool EngineLogEnable = false;       // engine_log_enable
    bool RtmpEnable = false;            // rtmp_enable
    std::string RtmpAddr;               // rtmp_addr, ":%d"
    bool HttpFlvEnable = false;         // http_flv_enable
    bool HttpsFlvEnable = false;        // https_flv_enable
    std::string HttpListenAddr;         // http_listen_addr
    std::string HttpsListenAddr;        // https_listen_addr
    std::string HttpsCertFile;          // https_cert_file
    std::string HttpsKeyFile;           // https_key_file
    bool DummyAudioEnable = false;      // dummy_audio_enable
    int64_t DummyAudioWaitMs = 0;       // dummy_audio_wait_ms; used when > 0
    bool RtspEnable = false;            // rtsp_enable; not available
    std::string RtspAddr;               // rtsp_addr
    bool OutWaitKeyFrameFlag = false;   // out_wait_key_frame_flag
    // Where ":%d" addresses listen: loopback unless configured.
    std::string ListenHost = "127.0.0.1";          // listen_host
    int64_t RecordMaxBytes = 64LL << 20;           // record_max_bytes
    int64_t RecordMaxSec = 300;                    // record_max_sec
    static const jsonrecord::Table<ServerConfig>& Fields();
};

// The agent's start-up values for these ports.
ServerConfig StartupConfig(int rtmpPort = 6603, int flvHttpPort = 80, int flvHttpsPort = 443,
                           const std::string& listenHost = "127.0.0.1");

// Read like the configuration file (jsonrecord): fields missing from the
// object keep their values in `base`.
Result<ServerConfig> ServerConfigFromJson(const std::string& text, ServerConfig base = {});
std::string ServerConfigToJson(const ServerConfig& c);

// ":port" takes the listen host; a full address stays.
std::string ListenAddress(const std::string& host, const std::string& addr);
liveengine::Config EngineConfig(const ServerConfig& c);

}  // namespace pellwin::qorvlivesrv
