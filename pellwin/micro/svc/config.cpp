#include "micro/svc/config.h"

namespace pellwin::svc {

using jsonrecord::F;

const Table<GlobalDbConf>& GlobalDbConf::Fields() {
    using R = GlobalDbConf;
    static const Table<R> t{"GlobalDbConf",
                            {F("user", &R::User), F("pass", &R::Pass), F("host", &R::Host), F("port", &R::Port),
                             F("charset", &R::Charset), F("socket", &R::Socket), F("server_pubkey", &R::ServerPubkey),
                             F("ssl_mode", &R::SslMode), F("sslrootcert", &R::Sslrootcert), F("sslcert", &R::Sslcert),
                             F("sslkey", &R::Sslkey)}};
    return t;
}

const Table<GlobalRedisConf>& GlobalRedisConf::Fields() {
    using R = GlobalRedisConf;
    static const Table<R> t{"GlobalRedisConf", {F("addrs", &R::Addrs), F("pass", &R::Pass)}};
    return t;
}

const Table<DomainName>& DomainName::Fields() {
    using R = DomainName;
    static const Table<R> t{"DomainName",
                            {F("apigw", &R::Apigw), F("iotgw", &R::Iotgw), F("glbs", &R::Glbs), F("voice", &R::Voice),
                             F("oauth2", &R::Oauth2), F("head", &R::Head), F("mail", &R::Mail),
                             F("files_url", &R::FilesUrl)}};
    return t;
}

const Table<DirConf>& DirConf::Fields() {
    using R = DirConf;
    static const Table<R> t{"DirConf", {F("tls_dir", &R::TlsDir), F("res_dir", &R::ResDir)}};
    return t;
}

const Table<GlobalConf>& GlobalConf::Fields() {
    using R = GlobalConf;
    static const Table<R> t{"GlobalConf",
                            {F("mysql", &R::Mysql), F("pgsql", &R::Pgsql), F("redis", &R::Redis),
                             F("domain", &R::Domain), F("dirs", &R::Dirs), F("replace_region", &R::ReplaceRegion)}};
    return t;
}

const Table<RedisConf>& RedisConf::Fields() {
    using R = RedisConf;
    static const Table<R> t{"RedisConf",
                            {F("enable", &R::Enable), F("addr", &R::Addr), F("password", &R::Password), F("db", &R::Db),
                             F("pool_size", &R::PoolSize), F("idle_conn", &R::IdleConn)}};
    return t;
}

const Table<PublicConf>& PublicConf::Fields() {
    using R = PublicConf;
    static const Table<R> t{"PublicConf",
                            {F("report_interval", &R::ReportInterval), F("admin_prof", &R::AdminProf),
                             F("admin_port", &R::AdminPort), F("max_tk", &R::MaxTk), F("run_tk", &R::RunTk),
                             F("server_id", &R::ServerId), F("work_space", &R::WorkSpace), F("redis", &R::Redis),
                             F("admin_host", &R::AdminHost), F("mcast_interface", &R::McastInterface),
                             F("udp_probe_addr", &R::UdpProbeAddr)}};
    return t;
}

const Table<LisConf>& LisConf::Fields() {
    using R = LisConf;
    static const Table<R> t{"LisConf",
                            {F("uri", &R::Uri), F("read_timeout", &R::ReadTimeout), F("tls_crt", &R::TlsCrt),
                             F("tls_key", &R::TlsKey), F("res_id", &R::ResId), F("loop_enable", &R::LoopEnable),
                             F("loop_short", &R::LoopShort), F("client_pems", &R::ClientPems)}};
    return t;
}

const Table<ValueLogConf>& ValueLogConf::Fields() {
    using R = ValueLogConf;
    static const Table<R> t{"ValueLogConf",
                            {F("file", &R::File), F("max_size", &R::MaxSize), F("max_backups", &R::MaxBackups),
                             F("max_age", &R::MaxAge), F("caller", &R::Caller), F("level", &R::Level),
                             F("seelog_port", &R::SeelogPort), F("seelog_user", &R::SeelogUser),
                             F("seelog_pass", &R::SeelogPass), F("seelog_dir", &R::SeelogDir),
                             F("seelog_prefixdir", &R::SeelogPrefixdir), F("tls_crt", &R::TlsCrt),
                             F("tls_key", &R::TlsKey), F("seelog_files", &R::SeelogFiles), F("mask", &R::Mask)}};
    return t;
}

const Table<ValueDbconf>& ValueDbconf::Fields() {
    using R = ValueDbconf;
    static const Table<R> t{"ValueDbconf",
                            {F("conf_name", &R::ConfName), F("type", &R::Type), F("user", &R::User),
                             F("pass", &R::Pass), F("host", &R::Host), F("port", &R::Port), F("name", &R::Name),
                             F("charset", &R::Charset), F("socket", &R::Socket), F("max_idle", &R::MaxIdle),
                             F("max_conn", &R::MaxConn), F("debug", &R::Debug), F("server_pubkey", &R::ServerPubkey),
                             F("ssl_mode", &R::SslMode), F("sslrootcert", &R::Sslrootcert), F("sslcert", &R::Sslcert),
                             F("sslkey", &R::Sslkey)}};
    return t;
}

const Table<QemqcliConf>& QemqcliConf::Fields() {
    using R = QemqcliConf;
    static const Table<R> t{"QemqcliConf",
                            {F("class", &R::Class), F("url", &R::Url), F("account", &R::Account),
                             F("password", &R::Password), F("hw_feature", &R::HwFeature),
                             F("topic_prefix", &R::TopicPrefix), F("msg_type", &R::MsgType),
                             F("msg_count", &R::MsgCount), F("topics", &R::Topics)}};
    return t;
}

const Table<HTTPConf>& HTTPConf::Fields() {
    using R = HTTPConf;
    static const Table<R> t{"HTTPConf",
                            {F("app_name", &R::AppName), F("runmode", &R::Runmode),
                             F("copyrequestbody", &R::Copyrequestbody), F("autorender", &R::Autorender),
                             F("http", &R::Http), F("http_port", &R::HttpPort), F("https", &R::Https),
                             F("https_port", &R::HttpsPort), F("https_certfile", &R::HttpsCertfile),
                             F("https_keyfile", &R::HttpsKeyfile), F("Msg404", &R::Msg404),
                             F("static_uri", &R::StaticUri), F("static_localdir", &R::StaticLocaldir),
                             F("enable_fcgi", &R::EnableFcgi), F("fcgi_stdio", &R::FcgiStdio)}};
    return t;
}

const Table<MicroClient>& MicroClient::Fields() {
    using R = MicroClient;
    static const Table<R> t{"MicroClient", {F("name", &R::Name), F("uris", &R::Uris)}};
    return t;
}

const Table<MSConfig>& MSConfig::Fields() {
    using R = MSConfig;
    static const Table<R> t{"MSConfig",
                            {F("global", &R::Global), F("config_src", &R::ConfigSrc), F("public", &R::Public),
                             F("listen", &R::Listen), F("log", &R::Log), F("dbs", &R::Dbs),
                             F("qemqclis", &R::Qemqclis), F("private_config", &R::PrivateConfig)}};
    return t;
}

}  // namespace pellwin::svc
