#include "uauser/conncache/glbsquery.h"

#include <chrono>

#include "base/glbs/GetConnServersByUser.qerpc.h"
#include "base/glbs/GetServersByUser.qerpc.h"
#include "baselib/common/clock.h"
#include "logs/qelog.h"
#include "protoc/base/glbs/signature.h"
#include "qerpc/qetcp/url.h"
#include "qerpc/tcpcliconn.h"
#include "qerpc/udpcliconn.h"
#include "uauser/registry/cameraregistry.h"

namespace pellwin::uauser {

namespace {

constexpr std::chrono::milliseconds kTcpDialTimeout{3000};
constexpr int64_t kUdpReadTimeoutSec = 10;

Result<qerpc::RPCCliConnPtr> openDirectory(const std::string& addr) {
    auto url = qetcp::ParseURL(addr);
    if (!url.ok()) return url.error();
    if (url.value().Scheme == "udp") {
        auto c = qerpc::DailUDP(url.value().Host, CameraService(), kUdpReadTimeoutSec, nullptr);
        if (!c.ok()) return Error::Format("qerpc.DailUDP(%s), %s", url.value().Host, c.error());
        return qerpc::RPCCliConnPtr(c.value());
    }
    if (url.value().Scheme == "tcp") {
        auto c = qerpc::DailNoReconn(addr, {}, CameraService(), kTcpDialTimeout, nullptr);
        if (!c.ok()) return Error::Format("qerpc.DailNoReconn(%s), %s", addr, c.error());
        return qerpc::RPCCliConnPtr(c.value());
    }
    return Error::Format("%s, scheme must be udp or tcp", addr);
}

// `call` sends the query on one connection; the first address whose
// connection carried an answer decides.
template <typename Resp, typename Call>
Result<Resp> askInTurn(const Config& conf, const char* name, Call call) {
    const auto addrs = conf.GlbsAddrs();
    if (addrs.empty()) return Error::Format("%s, no directory address", name);
    auto log = logs::DefaultLog();
    Error last("no directory answered");
    for (const auto& addr : addrs) {
        auto conn = openDirectory(addr);
        if (!conn.ok()) {
            log->Warnf("%s, %s.", name, conn.error());
            last = conn.error();
            continue;
        }
        auto answer = call(conn.value());
        (void)conn.value()->Close();
        if (!answer.ok()) {
            log->Warnf("%s, %s, QECall(), %s.", name, addr, answer.error());
            last = Error::Format("%s.QECall(), %s", name, answer.error());
            continue;
        }
        if (const uint64_t code = answer.value().packet->Code; code != 0) {
            log->Warnf("%s, %s, Code: %d.", name, addr, code);
            return Error::Format("%s, Code: %d", name, code);
        }
        if (!answer.value().resp) return Resp();
        return *answer.value().resp;
    }
    return last;
}

}  // namespace

Result<GetServersByUser::Resp> AskServersByUser(const Config& conf, const std::vector<int32_t>& kinds,
                                                int64_t nowSec) {
    GetServersByUser::Req req;
    glbs::SignQuery(req, conf.ClientID(), conf.ClientSecret(), nowSec);
    for (int32_t k : kinds) req.add_res_srv(k);
    req.set_req_timems(common::GetTimeMs());
    return askInTurn<GetServersByUser::Resp>(conf, "GetServersByUser", [&](const qerpc::RPCCliConnPtr& c) {
        return GetServersByUser::NewGetServersByUserClient(c).QECall(Context::Background(), req);
    });
}

Result<GetConnServersByUser::Resp> AskConnServersByUser(const Config& conf, const std::vector<std::string>& dids,
                                                        int64_t nowSec) {
    GetConnServersByUser::Req req;
    glbs::SignQuery(req, conf.ClientID(), conf.ClientSecret(), nowSec);
    req.set_uid(conf.Uid());
    for (const auto& d : dids) req.add_dids(d);
    return askInTurn<GetConnServersByUser::Resp>(conf, "GetConnServersByUser", [&](const qerpc::RPCCliConnPtr& c) {
        return GetConnServersByUser::NewGetConnServersByUserClient(c).QECall(Context::Background(), req);
    });
}

}  // namespace pellwin::uauser
