#include "common/global/conf.h"

#include <sys/stat.h>

#include <cstdlib>

#include "baselib/common/files.h"
#include "common/global/flvsign.h"
#include "common/global/flvsignsecret.h"
#include "jsonrecord/jsonrecord.h"
#include "logs/qelog.h"
#include "micro/mbase/mbase.h"
#include "oss/core/settings.h"
#include "qerpc/packets/defaultkey.h"

namespace pellwin::global {

using jsonrecord::F;

PrivateConfig PrivateConf;

const Table<CloudsBaseConfig>& CloudsBaseConfig::Fields() {
    using R = CloudsBaseConfig;
    static const Table<R> t{"CloudsBaseConfig",
                            {F("cache_dir", &R::CacheDir), F("connection_timeoutsec", &R::ConnectionTimeoutSec),
                             F("readwrite_timeoutsec", &R::ReadWriteTimeoutSec),
                             F("imageurl_prefix", &R::ImageUrlPrefix), F("clouds_internal", &R::CloudsInternal)}};
    return t;
}

const Table<AudioServerConfig>& AudioServerConfig::Fields() {
    using R = AudioServerConfig;
    static const Table<R> t{"AudioServerConfig", {F("enable", &R::Enable), F("socket", &R::Socket)}};
    return t;
}

const Table<OssConfig>& OssConfig::Fields() {
    using R = OssConfig;
    static const Table<R> t{"OssConfig",
                            {F("enable", &R::Enable), F("access_key", &R::AccessKey),
                             F("access_secret", &R::AccessSecret), F("endpoint", &R::Endpoint),
                             F("wan_url", &R::WanUrl), F("bucket", &R::Bucket)}};
    return t;
}

const Table<FactoryConfig>& FactoryConfig::Fields() {
    using R = FactoryConfig;
    static const Table<R> t{"FactoryConfig",
                            {F("enable", &R::Enable), F("debugav", &R::Debugav), F("flv_disable", &R::FlvDisable),
                             F("search_ipaddr", &R::SearchIpaddr), F("search_port", &R::SearchPort),
                             F("timeout_ms", &R::TimeoutMs), F("interval_ms", &R::IntervalMs),
                             F("onlydids", &R::OnlyDids)}};
    return t;
}

const Table<AACRule>& AACRule::Fields() {
    using R = AACRule;
    static const Table<R> t{"AACRule", {F("model_code", &R::ModelCode), F("c2d", &R::C2d), F("c2a", &R::C2a)}};
    return t;
}

const Table<PrivateConfig>& PrivateConfig::Fields() {
    using R = PrivateConfig;
    static const Table<R> t{
        "PrivateConfig",
        {
            F("max_session", &R::MaxSession), F("max_conn_length", &R::MaxConnLength), F("ws_video", &R::WsVideo),
            F("ws_audio", &R::WsAudio), F("ws_audio_all", &R::WsAudioAll), F("http", &R::HTTP),
            F("micros", &R::Micros), F("session_timeout", &R::SessionTimeout), F("cloud_config", &R::CloudConfig),
            F("api_addr", &R::ApiAddr), F("live_domain", &R::LiveDomain), F("cloud_conv_tool", &R::CloudConvTool),
            F("cloud_down_path", &R::CloudDownPath), F("record_dir", &R::RecordDir),
            F("record_aac_dids", &R::RecordAacDids), F("record_video_dids", &R::RecordVideoDids),
            F("aac_rules", &R::AacRules), F("rtmp_port", &R::RtmpPort), F("flvhttps_port", &R::FlvhttpsPort),
            F("flvhttp_port", &R::FlvhttpPort), F("mjpeghttps_port", &R::MjpeghttpsPort),
            F("audio_server", &R::AudioServ), F("oss_config", &R::Oss), F("factory", &R::Factory),
            F("default_client_id", &R::DefaultClientID), F("default_client_secret", &R::DefaultClientSecret),
            // The installation's settings.
            F("env_files", &R::EnvFiles), F("qerpc_default_key", &R::QerpcDefaultKey), F("live_host", &R::LiveHost),
            F("record_max_bytes", &R::RecordMaxBytes), F("record_max_sec", &R::RecordMaxSec),
            F("flvhttps_cert", &R::FlvhttpsCert), F("flvhttps_key", &R::FlvhttpsKey),
            F("ali_sts_endpoint", &R::AliStsEndpoint), F("tx_sts_endpoint", &R::TxStsEndpoint),
            F("ali_domain_suffix", &R::AliDomainSuffix), F("tx_domain_suffix", &R::TxDomainSuffix),
            F("ca_file", &R::CaFile), F("oss_public_endpoint", &R::OssPublicEndpoint),
            F("oss_internal_endpoint", &R::OssInternalEndpoint), F("api_token", &R::ApiToken),
            F("client_origin", &R::ClientOrigin), F("cors_origins", &R::CorsOrigins), F("views_dir", &R::ViewsDir),
            F("ws_write_timeout_ms", &R::WsWriteTimeoutMs), F("ws_queue_bytes", &R::WsQueueBytes),
            F("ws_read_limit_bytes", &R::WsReadLimitBytes),
            F("lan_port", &R::LanPort), F("discovery_ap_addrs", &R::DiscoveryApAddrs),
            F("glbs_ports", &R::GlbsPorts), F("iotgw_port", &R::IotgwPort), F("upnp_igd_url", &R::UpnpIgdUrl),
            F("upnp_multicast_if", &R::UpnpMulticastIf), F("seelog_ports", &R::SeelogPorts),
            F("local_conn_key", &R::LocalConnKey), F("flv_sign_key", &R::FlvSignKey), F("dump_dir", &R::DumpDir),
            F("cloud_clean_dir", &R::CloudCleanDir),
        }};
    return t;
}

void setConfDefault(PrivateConfig& c) {
    if (c.SessionTimeout < 8 || c.SessionTimeout > 180) c.SessionTimeout = 30;
    if (c.MaxConnLength == 0) c.MaxConnLength = 30;
    if (c.CloudConfig.CacheDir.empty()) {
        c.CloudConfig.CacheDir = "./cloud_cache";
        c.CloudConfig.ConnectionTimeoutSec = 8;
        c.CloudConfig.ReadWriteTimeoutSec = 60;
    }
    if (c.CloudConvTool.empty()) c.CloudConvTool = "./tool/tq_cloud";
    if (c.CloudDownPath.empty()) c.CloudDownPath = "/media/sharenfs/pellwin/down_cloud_file";
    // Nothing leaves the machine unless configured.
    if (c.ApiAddr.empty()) c.ApiAddr = "https://127.0.0.1:6443";
    if (c.LiveDomain.empty()) c.LiveDomain = "127.0.0.1";
    if (c.RtmpPort == 0) c.RtmpPort = 6603;
    if (c.FlvhttpPort == 0) c.FlvhttpPort = 80;
    if (c.FlvhttpsPort == 0) c.FlvhttpsPort = 443;
    if (c.MjpeghttpsPort == 0) c.MjpeghttpsPort = 5443;
    if (c.RecordDir.empty()) c.RecordDir = "../conf/record";
}

std::pair<svc::MSConfig, Status> loadConfFromFile(const std::string& path, PrivateConfig& into) {
    svc::MSConfig outer;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {outer, Error("配置文件不存在")};
    auto body = common::LoadFileToByte(path);
    if (!body) return {outer, body.error()};
    const std::string_view text(reinterpret_cast<const char*>(body.value().data()), body.value().size());
    // Decoded into copies, so that a failure leaves nothing half-read.
    svc::MSConfig read;
    auto status = jsonrecord::Decode(text, read);
    if (!status) return {outer, status.error()};
    outer = std::move(read);
    PrivateConfig priv = into;
    status = jsonrecord::Decode(outer.PrivateConfig.text, priv);
    if (!status) return {outer, status.error()};
    into = std::move(priv);
    return {outer, Ok()};
}

std::string ApiToken() {
    const char* env = std::getenv("PELLWIN_API_TOKEN");
    if (env && *env) return env;
    return PrivateConf.ApiToken;
}

namespace {

// Hands the settings that other modules keep on to them, once.
void handOn(const svc::MSConfig& outer, const PrivateConfig& c) {
    logs::DefaultLog()->SetSecLog(outer.Log.Mask);
    mbase::LoadEnvFiles(c.EnvFiles);
    if (!c.QerpcDefaultKey.empty()) {
        auto st = packets::SetDefaultKey(Bytes(c.QerpcDefaultKey.begin(), c.QerpcDefaultKey.end()));
        if (!st) logs::DefaultLog()->Errorf("LoadConf, qerpc_default_key not taken: %s.", st.error());
    }
    oss::core::StorageSettings s = oss::core::GetStorageSettings();
    if (!c.AliStsEndpoint.empty()) s.aliStsEndpoint = c.AliStsEndpoint;
    if (!c.TxStsEndpoint.empty()) s.txStsEndpoint = c.TxStsEndpoint;
    if (!c.AliDomainSuffix.empty()) s.aliDomainSuffix = c.AliDomainSuffix;
    if (!c.TxDomainSuffix.empty()) s.txDomainSuffix = c.TxDomainSuffix;
    s.http.caFile = c.CaFile;
    oss::core::SetStorageSettings(s);
    if (ApiToken().empty())
        logs::DefaultLog()->Warnf("LoadConf, no api token configured: the local API runs without its token check.");
}

}  // namespace

std::pair<svc::MSConfig, Status> LoadConf(const std::string& path, const std::string& clusterServers) {
    std::pair<svc::MSConfig, Status> out{svc::MSConfig{}, Ok()};
    if (clusterServers.empty()) out = loadConfFromFile(path, PrivateConf);
    setConfDefault(PrivateConf);
    // A failed load ends start-up: nothing of it is handed on.
    if (out.second.ok()) handOn(out.first, PrivateConf);
    // A refused secret file is logged; the signer then keeps a secret of its
    // own for this run, so links never fall back to a guessable one.
    if (out.second.ok() && clusterServers.empty()) (void)InitFlvSignSecret(path, PrivateConf.FlvSignKey);
    else if (out.second.ok() && !PrivateConf.FlvSignKey.empty()) SetFlvSignSecret(PrivateConf.FlvSignKey);
    return out;
}


}  // namespace pellwin::global
