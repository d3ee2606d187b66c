#include <chrono>
#include <thread>

#include "common/global/conf.h"
#include "common/global/global.h"
#include "common/global/ravlink_av.h"
#include "common/global/startup.h"
#include "common/global/valuectx.h"
#include "logic/lopendevice.h"
#include "logs/qelog.h"

namespace pellwin::logic {
namespace {

int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// A connection that must not stay: after a pause, so that a camera that
// just accepted is not hung up on at once.
void closeLater(const uauser::RavlinkPtr& link) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kOpenCancelPauseMs));
    (void)link->Close();
}

}  // namespace

LogicResult<OpenDevice::Resp> LOpenDevice(const qorvtx::ContextPtr& ctx, const OpenDevice::Req& req) {
    auto log = logs::DefaultLog();
    auto reply = std::make_shared<OpenDevice::Resp>();
    auto si = global::GetToken(ctx);
    if (!si) return Fail(reply, kCodeNoSession, Error::Format("SessionId: %s, 不存在", req.session_id()));
    const std::string& did = req.did();
    const bool factory = global::PrivateConf.Factory.Enable;

    if (auto [old, ok] = global::GetRavlink(si->Username, did); ok && old) {
        if (factory) {
            reply->set_localip(old->Localip());
            return Done(reply);
        }
        (void)old->Close();
    }
    const int64_t openms = nowMs();
    auto link = uauser::NewRavlink(si->UserConfig, si->UserConnCache, did, global::SharedHandleClose());
    Status dialed;
    if (factory) {
        auto r = link->LanDailByDid(global::FactoryLocalDevs());
        if (r.hasValue()) reply->set_localip(r.value());
        if (!r.ok()) dialed = r.error();
    } else {
        dialed = link->Dail(global::FactoryLocalDevs());
    }
    if (!dialed.ok()) {
        uint64_t code = link->code.load();
        if (code == 0) code = kCodeLocalCodec;
        log->Errorf("fc.Dail(), code: %d, %s.", code, dialed.error());
        return Fail(reply, code, dialed.error());
    }
    auto ci = std::make_shared<global::ConnectionInfo>();
    ci->Openms = openms;
    ci->SessionID = req.session_id();
    ci->Did = did;
    ci->Conn = link;
    ci->Openokms = nowMs();

    // Close requests are kept per user, so another user's close of the
    // same camera cannot cancel this open.
    const std::string key = global::ConnKey(si->Username, did);
    if (auto closems = global::Closecache.Get(key); closems.ok()) {
        global::Closecache.Remove(key);
        if (closems.value() >= openms) {
            closeLater(link);
            log->Warnf("OpenDevice OK, global.Closecache.Get(%s) find, closems: %d( > %d), run Close.", did,
                       closems.value(), openms);
            return Done(reply);
        }
    }
    if (!global::SessionCache.Get(req.session_id()).ok()) {
        closeLater(link);
        log->Warnf("OpenDevice, sid: %s not find, did: %s, sleep: 1500ms, Close Conn.", req.session_id(), did);
        return Done(reply);
    }
    (void)global::ConnectionCache.Set(key, ci);
    auto stored = global::ConnectionCache.Get(key);
    if (stored.ok() && stored.value() != ci) {
        // Another open of the same camera stored first: this connection
        // would stay open with nobody to close it.
        log->Warnf("OpenDevice, sid: %s, uid: %s, did: %s, stored by another open, Close Conn.", req.session_id(),
                   si->Username, did);
        if (stored.value()->Conn != link) (void)link->Close();
        return Done(reply);
    }
    log->Debugf("OpenDevice, sid: %s, uid: %s, did: %s OK.", req.session_id(), si->Username, did);
    return Done(reply);
}

}  // namespace pellwin::logic
