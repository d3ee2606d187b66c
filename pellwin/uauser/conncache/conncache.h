// The directory-server cache of one session: which servers the directory
// service named for the user and the session's devices. The remote dial
// fills and reads it; a LAN dial does not need it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/common/common.pb.h"
#include "base/glbs/GetConnServersByUser.pb.h"
#include "baselib/common/result.h"
#include "uauser/config.h"
#include "uauser/conncache/netdetect.h"
#include "uauser/conncache/upnplistener.h"

namespace pellwin::uauser {

// The server kinds the session asks for at start.
inline constexpr int32_t kSrvNat = 8;
inline constexpr int32_t kSrvP2P = 10;
// The NAT type a device entry gets when the directory gave it none.
inline constexpr int32_t kNatTypeUnknown = 7;
// The most device entries one session keeps.
inline constexpr size_t kMaxConnInfos = 65535;

inline constexpr const char kCheckDnsFalse[] = "netDetect.CheckDns() is false";

class ConnCache {
public:
    using Conninfo = GetConnServersByUser::Conninfo;
    // UTC seconds; the signature age is measured with it.
    using Clock = std::function<int64_t()>;

    explicit ConnCache(ConfigPtr conf, HostResolver resolver = SystemResolver(), size_t limit = kMaxConnInfos);
    const ConfigPtr& Conf() const { return conf_; }
    void SetClock(Clock clock);

    // With the session's upnp on, the agent's own gateway mapping first,
    // held as long as this cache; then the network check and the user's
    // servers of kinds 8 and 10. A failed check is logged and is no error;
    // so is a directory nobody reached (logged), or a mapping none made.
    Status Start();
    // A JSON array text of device ids: their entries fetched and kept, the
    // ids appended to the device list without duplicates or empty ids.
    Status AddDids(const std::string& didsJson);
    // The device's entry for a remote dial: asked for when missing, asked
    // again when its signature is stale; a missing NAT record becomes one
    // of the unknown type.
    Result<Conninfo> ConnInfoFor(const std::string& did);

    bool CheckDns() const;
    std::vector<::common::ResSrv> Servers() const;
    // The last server of that kind in the directory's list.
    std::optional<::common::ResSrv> Server(int32_t kind) const;
    std::optional<Conninfo> Cached(const std::string& did) const;
    std::vector<std::string> Dids() const;
    size_t Size() const;

private:
    Status fetch(const std::vector<std::string>& dids);
    void keep(const Conninfo& c);
    int64_t nowSec() const;

    const ConfigPtr conf_;
    const NetDetect netDetect_;
    const size_t limit_;
    mutable std::mutex mu_;  // everything below
    Clock clock_;
    std::vector<::common::ResSrv> srvs_;
    std::map<std::string, Conninfo> connInfo_;
    std::vector<std::string> dids_;
    std::shared_ptr<UpnpListener> mapping_;
};

using ConnCachePtr = std::shared_ptr<ConnCache>;

}  // namespace pellwin::uauser
