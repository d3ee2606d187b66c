// The agent's configuration file: the outer record MSConfig and every record
// under it, field by field in file order. `private_config` stays raw JSON; the
// service core reads it into its own record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "jsonrecord/record.h"

namespace pellwin::svc {

using jsonrecord::RawJson;
using jsonrecord::Table;

struct GlobalDbConf {
    std::string User, Pass, Host;
    int64_t Port = 0;
    std::string Charset, Socket, ServerPubkey, SslMode, Sslrootcert, Sslcert, Sslkey;
    static const Table<GlobalDbConf>& Fields();
};

struct GlobalRedisConf {
    std::vector<std::string> Addrs;
    std::string Pass;
    static const Table<GlobalRedisConf>& Fields();
};

struct DomainName {
    std::string Apigw, Iotgw, Glbs, Voice, Oauth2, Head, Mail, FilesUrl;
    static const Table<DomainName>& Fields();
};

struct DirConf {
    std::string TlsDir, ResDir;
    static const Table<DirConf>& Fields();
};

struct GlobalConf {
    std::optional<GlobalDbConf> Mysql, Pgsql;
    std::optional<GlobalRedisConf> Redis;
    std::optional<DomainName> Domain;
    std::optional<DirConf> Dirs;
    std::string ReplaceRegion;
    static const Table<GlobalConf>& Fields();
};

struct RedisConf {
    bool Enable = false;
    std::string Addr, Password;
    int64_t Db = 0, PoolSize = 0, IdleConn = 0;
    static const Table<RedisConf>& Fields();
};

struct PublicConf {
    int64_t ReportInterval = 0;
    bool AdminProf = false;
    int64_t AdminPort = 0;
    int64_t MaxTk = 0;
    bool RunTk = false;
    std::string ServerId, WorkSpace;
    RedisConf Redis;
    // Where the admin listener binds; loopback unless configured.
    std::string AdminHost = "127.0.0.1";
    // The interface address multicast listeners join their group on (empty:
    // the system's choice), and the endpoint the free-UDP-port lookup aims
    // at; nothing is sent to it.
    std::string McastInterface;
    std::string UdpProbeAddr = "1.1.1.1:53";
    static const Table<PublicConf>& Fields();
};

// One listener.
struct LisConf {
    std::string Uri;
    int64_t ReadTimeout = 0;
    std::string TlsCrt, TlsKey;
    int64_t ResId = 0;
    bool LoopEnable = false, LoopShort = false;
    std::vector<std::string> ClientPems;
    static const Table<LisConf>& Fields();

    struct Urinfo {
        std::string scheme, host;
        int64_t port = 0;
    };
    // Scheme in lower case, host bare (no port, no brackets), port 0 when
    // missing or not a number.
    Result<Urinfo> GetUrinfo() const;
    // The record as the default formatter prints it, for error texts.
    std::string String() const;
};

struct ValueLogConf {
    std::string File;
    int64_t MaxSize = 0, MaxBackups = 0, MaxAge = 0;
    bool Caller = false;
    int8_t Level = 0;
    int64_t SeelogPort = 0;
    std::string SeelogUser, SeelogPass, SeelogDir, SeelogPrefixdir, TlsCrt, TlsKey;
    std::vector<std::string> SeelogFiles;
    // Masking of personal data in log output.
    bool Mask = true;
    static const Table<ValueLogConf>& Fields();
};

struct ValueDbconf {
    std::string ConfName, Type, User, Pass, Host;
    int64_t Port = 0;
    std::string Name, Charset, Socket;
    int64_t MaxIdle = 0, MaxConn = 0;
    bool Debug = false;
    std::string ServerPubkey, SslMode, Sslrootcert, Sslcert, Sslkey;
    static const Table<ValueDbconf>& Fields();
};

struct QemqcliConf {
    std::string Class, Url, Account, Password, HwFeature, TopicPrefix;
    int32_t MsgType = 0, MsgCount = 0;
    std::vector<std::string> Topics;
    static const Table<QemqcliConf>& Fields();
};

// private_config.http: the HTTP server's settings.
struct HTTPConf {
    std::string AppName, Runmode;
    bool Copyrequestbody = false, Autorender = false, Http = false;
    int64_t HttpPort = 0;
    bool Https = false;
    int64_t HttpsPort = 0;
    std::string HttpsCertfile, HttpsKeyfile, Msg404, StaticUri, StaticLocaldir;
    bool EnableFcgi = false, FcgiStdio = false;
    static const Table<HTTPConf>& Fields();
};

// One element of private_config.micros.
struct MicroClient {
    std::string Name;
    std::vector<std::string> Uris;
    static const Table<MicroClient>& Fields();
};

struct MSConfig {
    std::optional<GlobalConf> Global;
    int64_t ConfigSrc = 0;
    PublicConf Public;
    std::vector<LisConf> Listen;
    ValueLogConf Log;
    std::vector<ValueDbconf> Dbs;
    std::vector<QemqcliConf> Qemqclis;
    RawJson PrivateConfig;
    static const Table<MSConfig>& Fields();

    // Two blanks per level; empty text when encoding fails.
    std::string ToJsonFormat() const;
    // The record split into seven files in the folder.
    Status WriteConf(const std::string& folder) const;
    Status WriteConfToFile(const std::string& path) const;
    // WriteConf, then `value` (JSON text) re-indented into run_private.json.
    Status WriteConfAdv(const std::string& folder, const RawJson& value) const;
};

// "ignore_mcs" split at commas, then "ignore_mc": at least two entries.
std::vector<std::string> GetEnvIgnoremc();
// Built once, on first use; nothing in the agent consults it.
const std::vector<std::string>& IgnoreList();

}  // namespace pellwin::svc
