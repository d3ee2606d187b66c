#include "uauser/config.h"

#include <cctype>

namespace pellwin::uauser {
namespace {

std::mutex& poolLock() {
    static std::mutex mu;
    return mu;
}

std::atomic<bool>& debugHBD() {
    static std::atomic<bool> on{true};
    return on;
}

std::atomic<bool>& debugHBU() {
    static std::atomic<bool> on{true};
    return on;
}

bool isPort(const std::string& s) {
    if (s.empty() || s.size() > 5) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    int v = std::stoi(s);
    return v > 0 && v <= 65535;
}

// "tcp://host:port" or "udp://host:port": the host, or empty when the text
// is not of that form.
std::string hostOf(const std::string& addr) {
    const auto sep = addr.find("://");
    if (sep == std::string::npos) return "";
    const std::string scheme = addr.substr(0, sep);
    if (scheme != "tcp" && scheme != "udp") return "";
    const std::string rest = addr.substr(sep + 3);
    if (rest.find_first_of("/?#@ ") != std::string::npos) return "";
    const auto colon = rest.rfind(':');
    if (colon == std::string::npos || colon == 0) return "";
    if (!isPort(rest.substr(colon + 1))) return "";
    return rest.substr(0, colon);
}

}  // namespace

ConfigPtr NewConfig(QorvSdkCBPtr cb) { return std::make_shared<Config>(std::move(cb)); }

Status Config::SetClientID(const std::string& clientID, const std::string& clientSecret) {
    if (clientID.empty()) return Error("错误的clientID: 不能为空");
    if (clientSecret.empty()) return Error("错误的clientSecret: 不能为空");
    std::lock_guard<std::mutex> l(mu_);
    clientID_ = clientID;
    clientSecret_ = clientSecret;
    return Ok();
}

Status Config::SetUserPass(const std::string& uid, const std::string& pass) {
    // The password never reaches the text, empty or not.
    if (uid.empty() || pass.empty()) return Error::Format("uid: %s, pass: %s, 字符串不能为空", uid, "[redacted]");
    std::lock_guard<std::mutex> l(mu_);
    uid_ = uid;
    pass_ = pass;
    return Ok();
}

Status Config::AddGlbsAddr(const std::string& addr) {
    const std::string host = hostOf(addr);
    if (host.empty())
        return Error::Format("url.ParseRequestURI(%s), 格式不合法，必须是: tcp://domain:port 或者 udp://8.8.8.8:465",
                             addr);
    std::lock_guard<std::mutex> l(mu_);
    glbsAddrs_.push_back(addr);
    seelogHost_ = host;
    return Ok();
}

std::string Config::ClientID() const {
    std::lock_guard<std::mutex> l(mu_);
    return clientID_;
}
std::string Config::ClientSecret() const {
    std::lock_guard<std::mutex> l(mu_);
    return clientSecret_;
}
std::string Config::Uid() const {
    std::lock_guard<std::mutex> l(mu_);
    return uid_;
}
std::string Config::Pass() const {
    std::lock_guard<std::mutex> l(mu_);
    return pass_;
}
std::vector<std::string> Config::GlbsAddrs() const {
    std::lock_guard<std::mutex> l(mu_);
    return glbsAddrs_;
}
std::string Config::SeelogHost() const {
    std::lock_guard<std::mutex> l(mu_);
    return seelogHost_;
}

std::shared_ptr<void> Config::PoolGetOrMake(const std::string& did,
                                            const std::function<std::shared_ptr<void>()>& make) {
    std::lock_guard<std::mutex> l(poolLock());
    auto it = pool_.find(did);
    if (it != pool_.end()) return it->second;
    auto made = make();
    if (made) pool_[did] = made;
    return made;
}

std::shared_ptr<void> Config::PoolGet(const std::string& did) const {
    std::lock_guard<std::mutex> l(poolLock());
    auto it = pool_.find(did);
    return it == pool_.end() ? nullptr : it->second;
}

void Config::PoolPut(const std::string& did, std::shared_ptr<void> conn) {
    std::lock_guard<std::mutex> l(poolLock());
    pool_[did] = std::move(conn);
}

void Config::PoolDelete(const std::string& did, const std::shared_ptr<void>& conn) {
    std::lock_guard<std::mutex> l(poolLock());
    auto it = pool_.find(did);
    if (it == pool_.end()) return;
    if (conn && it->second != conn) return;
    pool_.erase(it);
}

size_t Config::PoolSize() const {
    std::lock_guard<std::mutex> l(poolLock());
    return pool_.size();
}

void Config::SetSign(const std::string& did, const std::string& sign) {
    std::lock_guard<std::mutex> l(signMu_);
    signs_[did] = sign;
}

std::string Config::GetSign(const std::string& did) const {
    std::lock_guard<std::mutex> l(signMu_);
    auto it = signs_.find(did);
    return it == signs_.end() ? "" : it->second;
}

void Config::SetDebugConnHBD(bool on) { debugHBD().store(on); }
void Config::SetDebugConnHBU(bool on) { debugHBU().store(on); }
bool Config::DebugConnHBD() { return debugHBD().load(); }
bool Config::DebugConnHBU() { return debugHBU().load(); }

}  // namespace pellwin::uauser
