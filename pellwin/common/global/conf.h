// The agent's own settings (private_config of the configuration file) and
// their loading. PrivateConf is written once by LoadConf, before any listener
// or task starts, and only read afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "micro/mbase/mbase.h"
#include "micro/svc/config.h"
#include "qorvrtsp/qorvlivesrv/config.h"

namespace pellwin::global {

using jsonrecord::Table;

struct CloudsBaseConfig {
    std::string CacheDir;
    int64_t ConnectionTimeoutSec = 0, ReadWriteTimeoutSec = 0;
    std::string ImageUrlPrefix;
    bool CloudsInternal = false;
    static const Table<CloudsBaseConfig>& Fields();
};

struct AudioServerConfig {
    bool Enable = false;
    std::string Socket;
    static const Table<AudioServerConfig>& Fields();
};

struct OssConfig {
    bool Enable = false;
    std::string AccessKey, AccessSecret, Endpoint, WanUrl, Bucket;
    static const Table<OssConfig>& Fields();
};

struct FactoryConfig {
    bool Enable = false, Debugav = false, FlvDisable = false;
    std::string SearchIpaddr;
    int64_t SearchPort = 0, TimeoutMs = 0, IntervalMs = 0;
    std::vector<std::string> OnlyDids;
    static const Table<FactoryConfig>& Fields();
};

struct AACRule {
    std::string ModelCode, C2d, C2a;
    static const Table<AACRule>& Fields();
};

struct PrivateConfig {
    int32_t MaxSession = 0, MaxConnLength = 0;
    bool WsVideo = false, WsAudio = false, WsAudioAll = false;
    svc::HTTPConf HTTP;
    std::vector<svc::MicroClient> Micros;
    int64_t SessionTimeout = 0;
    CloudsBaseConfig CloudConfig;
    std::string ApiAddr, LiveDomain, CloudConvTool, CloudDownPath, RecordDir;
    std::vector<std::string> RecordAacDids, RecordVideoDids;
    std::vector<AACRule> AacRules;
    int64_t RtmpPort = 0, FlvhttpsPort = 0, FlvhttpPort = 0, MjpeghttpsPort = 0;
    AudioServerConfig AudioServ;
    OssConfig Oss;
    FactoryConfig Factory;
    std::string DefaultClientID, DefaultClientSecret;

    // Settings of this installation beyond the keys above: listen hosts,
    // folders, peers' ports and the built-in keys, each with its default
    // (documented in the sample configuration).
    std::vector<std::string> EnvFiles = mbase::DefaultEnvFiles();  // env_files; [] reads none
    std::string QerpcDefaultKey;        // qerpc_default_key; empty: the built-in key
    std::string LiveHost = "127.0.0.1";
    int64_t RecordMaxBytes = 64LL << 20;
    int64_t RecordMaxSec = 300;
    std::string FlvhttpsCert, FlvhttpsKey;  // both needed for HTTPS-FLV
    std::string AliStsEndpoint, TxStsEndpoint, AliDomainSuffix, TxDomainSuffix;  // empty: as built in
    std::string CaFile;
    std::string OssPublicEndpoint, OssInternalEndpoint;
    std::string ApiToken;  // PELLWIN_API_TOKEN wins
    std::string ClientOrigin = "http://origin";
    std::vector<std::string> CorsOrigins;
    std::string ViewsDir = "views";
    int64_t WsWriteTimeoutMs = 5000;
    int64_t WsQueueBytes = 8LL << 20;
    int64_t WsReadLimitBytes = 16LL << 20;
    int64_t LanPort = 0;
    std::vector<std::string> DiscoveryApAddrs{"192.168.9.255"};
    std::vector<int64_t> GlbsPorts{53, 465, 8000};
    int64_t IotgwPort = 80;
    std::string UpnpIgdUrl, UpnpMulticastIf;
    std::vector<int64_t> SeelogPorts{80, 8008};
    // The provisioning codec's public key, the same for every session; a
    // deployment constant, built in here and nowhere else.
    std::string LocalConnKey = "Hq7RvL2mXc9TzK4wNb6YdP1sJf8GaE3u";
    std::string FlvSignKey;    // empty: the per-install secret
    std::string DumpDir = "/media/qorviot/pellwin/record";
    std::string CloudCleanDir = "/media/qorviot/pellwin/bin/down_cloud_file";
    static const Table<PrivateConfig>& Fields();
};

// The process-wide record. Read-only once LoadConf has returned.
extern PrivateConfig PrivateConf;

// Reads the file (none when `clusterServers`, the -ep flag, holds text),
// fills PrivateConf, applies the defaults on every path and hands the
// process-wide settings on. Returns the outer record and the error.
std::pair<svc::MSConfig, Status> LoadConf(const std::string& path, const std::string& clusterServers = "");
std::pair<svc::MSConfig, Status> loadConfFromFile(const std::string& path, PrivateConfig& into);
void setConfDefault(PrivateConfig& c);

// The values a later reader needs, after LoadConf: the per-launch token
// (PELLWIN_API_TOKEN over api_token) and the live server's settings.
std::string ApiToken();
// The live server's start-up settings from PrivateConf: its three ports on
// live_host, the recording caps, HTTPS-FLV only with a certificate and key.
qorvlivesrv::ServerConfig LiveServerConfig();

}  // namespace pellwin::global
