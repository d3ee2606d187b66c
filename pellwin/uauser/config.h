// The connection settings of one session: the defaults every device
// connection starts from, the account and directory addresses, the pool of
// open connections by device id and the cache of LAN sign values.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "baselib/common/result.h"
#include "uauser/qorvsdkcb.h"

namespace pellwin::uauser {

class Config {
public:
    explicit Config(QorvSdkCBPtr cb) : cb_(std::move(cb)) {}
    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;

    // Set directly by session creation before any connection reads them.
    int recvBuf = 524280;
    int64_t hbms = 500;
    int failhb = 38;
    int64_t failms = 19000;
    int64_t signTimeoutSec = 870;
    std::string iotgwAddr;
    int iotgwPort = 80;
    bool upnp = false;
    // The gateway of the agent's own mapping: set, that description URL is
    // used and no search is sent; else the search goes out from this
    // interface (empty: the system's).
    std::string upnpIgdUrl;
    std::string upnpMulticastIf;
    std::string discoveryAddr = "255.255.255.255:20190";
    int64_t discoveryMs = 1080;
    int videoQueue = 15;
    int audioQueue = 25;
    int64_t p2pStepThreeMs = 5500;
    int64_t relayStepThreeMs = 7800;
    bool useLanSign = true;
    // The camera's LAN command port; 0: the port it reported when discovered.
    int lanPort = 0;

    const QorvSdkCBPtr& Callbacks() const { return cb_; }

    Status SetClientID(const std::string& clientID, const std::string& clientSecret);
    Status SetUserPass(const std::string& uid, const std::string& pass);
    Status AddGlbsAddr(const std::string& addr);

    std::string ClientID() const;
    std::string ClientSecret() const;
    std::string Uid() const;
    std::string Pass() const;
    std::vector<std::string> GlbsAddrs() const;
    // The remote-log server, the host of the last directory address.
    std::string SeelogHost() const;

    // The pool of open connections by device id. Every pool operation of
    // every session runs under one process-wide lock, so looking a device
    // up and adding its new connection is one step.
    std::shared_ptr<void> PoolGetOrMake(const std::string& did, const std::function<std::shared_ptr<void>()>& make);
    std::shared_ptr<void> PoolGet(const std::string& did) const;
    void PoolPut(const std::string& did, std::shared_ptr<void> conn);
    // Removes the entry only while it is still `conn` (none: whatever it is).
    void PoolDelete(const std::string& did, const std::shared_ptr<void>& conn = nullptr);
    size_t PoolSize() const;

    // LAN sign values by device id.
    void SetSign(const std::string& did, const std::string& sign);
    std::string GetSign(const std::string& did) const;

    // Set once the session's connections are shut down.
    void SetDeinit() { deinit_.store(true); }
    bool Deinit() const { return deinit_.load(); }

    // The heartbeat debug switches of every device connection of the
    // process; both on from start.
    static void SetDebugConnHBD(bool on);
    static void SetDebugConnHBU(bool on);
    static bool DebugConnHBD();
    static bool DebugConnHBU();

private:
    const QorvSdkCBPtr cb_;
    mutable std::mutex mu_;
    std::string clientID_, clientSecret_, uid_, pass_;
    std::vector<std::string> glbsAddrs_;
    std::string seelogHost_;
    std::map<std::string, std::shared_ptr<void>> pool_;  // under the process-wide pool lock
    mutable std::mutex signMu_;
    std::map<std::string, std::string> signs_;
    std::atomic<bool> deinit_{false};
};

using ConfigPtr = std::shared_ptr<Config>;

ConfigPtr NewConfig(QorvSdkCBPtr cb);

}  // namespace pellwin::uauser
