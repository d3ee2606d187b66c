#include "uauser/conncache/conncache.h"

#include <rapidjson/document.h>

#include <algorithm>

#include "baselib/common/clock.h"
#include "logs/qelog.h"
#include "protoc/base/glbs/signature.h"
#include "uauser/conncache/glbsquery.h"

namespace pellwin::uauser {

namespace {

Result<std::vector<std::string>> parseDids(const std::string& text) {
    rapidjson::Document doc;
    doc.Parse(text.c_str(), text.size());
    const Error form = Error::Format("dids: %s, must be a JSON array of texts, like [\"did1\",\"did2\"]", text);
    if (doc.HasParseError() || !doc.IsArray()) return form;
    std::vector<std::string> out;
    for (const auto& v : doc.GetArray()) {
        if (!v.IsString()) return form;
        out.emplace_back(v.GetString(), v.GetStringLength());
    }
    return out;
}

}  // namespace

ConnCache::ConnCache(ConfigPtr conf, HostResolver resolver, size_t limit)
    : conf_(std::move(conf)), netDetect_(std::move(resolver)), limit_(limit), clock_([] { return common::GetUTCTimeSec(); }) {}

void ConnCache::SetClock(Clock clock) {
    std::lock_guard<std::mutex> l(mu_);
    clock_ = std::move(clock);
}

int64_t ConnCache::nowSec() const {
    Clock c;
    {
        std::lock_guard<std::mutex> l(mu_);
        c = clock_;
    }
    return c();
}

bool ConnCache::CheckDns() const { return netDetect_.CheckDns(conf_->GlbsAddrs()); }

Status ConnCache::Start() {
    auto log = logs::DefaultLog();
    if (conf_->upnp) {
        auto mapping = HoldProcessMapping(IgdSettingsOf(*conf_));
        std::lock_guard<std::mutex> l(mu_);
        mapping_ = std::move(mapping);
    }
    if (!CheckDns()) {
        log->Warnf("%s.", kCheckDnsFalse);
        return Ok();
    }
    auto answer = AskServersByUser(*conf_, {kSrvNat, kSrvP2P}, nowSec());
    if (!answer.ok()) {
        log->Warnf("user: %s, ConnCache.Start(), %s.", conf_->Uid(), answer.error());
        return Ok();
    }
    std::vector<::common::ResSrv> srvs(answer.value().srvs().begin(), answer.value().srvs().end());
    std::lock_guard<std::mutex> l(mu_);
    srvs_ = std::move(srvs);
    return Ok();
}

void ConnCache::keep(const Conninfo& c) {
    if (c.did().empty()) {
        logs::DefaultLog()->Warnf("GetConnServersByUser, an entry without did, dropped.");
        return;
    }
    std::lock_guard<std::mutex> l(mu_);
    auto it = connInfo_.find(c.did());
    if (it != connInfo_.end()) {
        it->second = c;
        return;
    }
    if (connInfo_.size() >= limit_) {
        logs::DefaultLog()->Warnf("did: %s, the connection-server cache is full (%d), entry dropped.", c.did(), limit_);
        return;
    }
    connInfo_.emplace(c.did(), c);
}

Status ConnCache::fetch(const std::vector<std::string>& dids) {
    if (!CheckDns()) return Error(kCheckDnsFalse);
    auto answer = AskConnServersByUser(*conf_, dids, nowSec());
    if (!answer.ok()) return answer.error();
    for (const auto& c : answer.value().conns()) keep(c);
    return Ok();
}

Status ConnCache::AddDids(const std::string& didsJson) {
    auto dids = parseDids(didsJson);
    if (!dids.ok()) return dids.error();
    if (conf_->Deinit()) return Error("conf.deinit is true, return");
    if (dids.value().empty()) return Error::Format("dids: %s, 不能为空", didsJson);
    if (Status st = fetch(dids.value()); !st) {
        if (st.error().text() != kCheckDnsFalse) return st;
        logs::DefaultLog()->Warnf("%s, the devices are kept without their servers.", kCheckDnsFalse);
    }
    std::lock_guard<std::mutex> l(mu_);
    for (const auto& d : dids.value()) {
        if (d.empty() || std::find(dids_.begin(), dids_.end(), d) != dids_.end()) continue;
        dids_.push_back(d);
    }
    return Ok();
}

Result<ConnCache::Conninfo> ConnCache::ConnInfoFor(const std::string& did) {
    auto cached = Cached(did);
    if (!cached || glbs::IsStale(*cached, conf_->signTimeoutSec, nowSec())) {
        if (cached)
            logs::DefaultLog()->Infof("did: %s, req_time: %d, the directory entry is stale, asked again.", did,
                                      cached->req_time());
        if (Status st = fetch({did}); !st) return Error::Format("did: %s, GetConnServersByUser, %s", did, st.error());
        cached = Cached(did);
        if (!cached) return Error::Format("did: %s, the directory has no entry for it", did);
    }
    if (!cached->has_nat()) cached->mutable_nat()->set_nat_type(kNatTypeUnknown);
    return *cached;
}

std::vector<::common::ResSrv> ConnCache::Servers() const {
    std::lock_guard<std::mutex> l(mu_);
    return srvs_;
}

std::optional<::common::ResSrv> ConnCache::Server(int32_t kind) const {
    std::lock_guard<std::mutex> l(mu_);
    for (auto it = srvs_.rbegin(); it != srvs_.rend(); ++it)
        if (it->res_srv() == kind) return *it;
    return std::nullopt;
}

std::optional<ConnCache::Conninfo> ConnCache::Cached(const std::string& did) const {
    std::lock_guard<std::mutex> l(mu_);
    auto it = connInfo_.find(did);
    if (it == connInfo_.end()) return std::nullopt;
    return it->second;
}

std::vector<std::string> ConnCache::Dids() const {
    std::lock_guard<std::mutex> l(mu_);
    return dids_;
}

size_t ConnCache::Size() const {
    std::lock_guard<std::mutex> l(mu_);
    return connInfo_.size();
}

}  // namespace pellwin::uauser
