#include "common/global/rtmpnotify.h"

#include <atomic>
#include <mutex>

#include "baselib/common/executor.h"
#include "common/global/conf.h"
#include "common/global/flvcheck.h"
#include "common/global/flvctx.h"
#include "common/global/global.h"
#include "common/global/talkbackpub.h"
#include "logs/qelog.h"
#include "qerpc/taskgroup.h"
#include "qorvrtsp/qorvlivesrv/client.h"

namespace pellwin::global {

namespace {

std::mutex pullAddrMu;
std::string pullAddr;
std::atomic<int> runningTasks{0};

// One task per talk-back publish, as many at once as the bound; the end of
// the process waits for them (their pulls end with the live server).
constexpr size_t kMostTalkbacks = 64;
qerpc::TaskGroup& talkbacks() {
    static Executor exec(Executor::Limits{kMostTalkbacks, 0, std::chrono::seconds(5), 0});
    static qerpc::TaskGroup group(exec);
    return group;
}

std::string talkbackPullAddr() {
    std::lock_guard<std::mutex> g(pullAddrMu);
    return pullAddr.empty() ? ":" + std::to_string(PrivateConf.RtmpPort) : pullAddr;
}

// The did's live stream context when the name is one it issued.
FlvCtxPtr issuedStream(const std::string& did, const std::string& name) {
    auto group = LiveSessions();
    if (!group) return nullptr;
    auto [live, found] = group->GetSession(did);
    if (!found || !live) return nullptr;
    auto ctx = FlvCtxOf(*live);
    return ctx && ctx->IsIssuedRtmpStream(name) ? ctx : nullptr;
}

// The did and stream id of a publish notice's name, both logged.
bool noticeName(const std::string& name, const char* what, std::string& did, std::string& sid) {
    auto log = logs::DefaultLog();
    if (!SplitRtmpStreamName(name, did, sid)) {
        log->Errorf("unkown rtmp pub stream: %v", name);
        return false;
    }
    log->Debugf("rtmp pub %s did: %s , sid: %s", std::string(what), did, sid);
    return true;
}

void runPublisher(const std::string& name, const std::string& did, const FlvCtxPtr& ctx,
                  const std::shared_ptr<qorvlivesrv::Client>& client) {
    auto log = logs::DefaultLog();
    auto [link, found] = GetRavlink(ctx->Uid, did);
    if (!found || !link) {
        log->Errorf("did: %s, 没有发现连接", did);
        ctx->DelRtmpPub(name);
        return;
    }
    auto pub = std::make_shared<TalkbackPublisher>(did, ctx, link, log);
    client->WithOnReadRtmp([pub](uint32_t, uint32_t, uint8_t typeId, uint32_t, uint32_t timestamp,
                                 const Bytes& payload) { pub->Handle(typeId, timestamp, payload); });
    auto st = client->Pull(qorvlivesrv::LocalPullURL(talkbackPullAddr(), name));
    if (!st.ok()) log->Warnf("did: %s, talkback pull of %s: %v.", did, name, st.error());
    (void)client->Dispose();
}

}  // namespace

bool SplitRtmpStreamName(const std::string& name, std::string& did, std::string& id) {
    const auto sep = name.find('_');
    if (sep == std::string::npos || name.find('_', sep + 1) != std::string::npos) return false;
    if (sep == 0 || sep + 1 == name.size()) return false;
    did = name.substr(0, sep);
    id = name.substr(sep + 1);
    return true;
}

bool AdmitRtmpPublish(const std::string& streamName, const std::string& remoteAddr) {
    std::string did, id;
    if (!SplitRtmpStreamName(streamName, did, id)) {
        logs::DefaultLog()->Warnf("rtmp publish refused, unkown rtmp pub stream: %v, from %s.", streamName, remoteAddr);
        return false;
    }
    auto group = LiveSessions();
    if (!group) return false;
    auto [live, found] = group->GetSession(did);
    if (!found || !live) {
        logs::DefaultLog()->Warnf("rtmp publish refused, did: %s has no live stream, from %s.", did, remoteAddr);
        return false;
    }
    auto ctx = FlvCtxOf(*live);
    if (!ctx || !ctx->IsIssuedRtmpStream(streamName)) {
        logs::DefaultLog()->Warnf("rtmp publish refused, did: %s, stream not issued, from %s.", did, remoteAddr);
        return false;
    }
    return true;
}

liveengine::hub::Admission RtmpPublishAdmission() { return &AdmitRtmpPublish; }

void SetTalkbackPullAddr(std::string rtmpAddr) {
    std::lock_guard<std::mutex> g(pullAddrMu);
    pullAddr = std::move(rtmpAddr);
}

int RunningTalkbackTasks() { return runningTasks.load(); }

void LiveOnPubStart(const liveengine::hub::SessionEventInfo& info) {
    std::string did, sid;
    if (!noticeName(info.StreamName, "start", did, sid)) return;
    auto ctx = issuedStream(did, info.StreamName);
    if (!ctx) return;
    // Registered before the task runs, so a stop that comes at once finds
    // the pull to end.
    auto client = std::make_shared<qorvlivesrv::Client>();
    ctx->AddRtmpPub(info.StreamName, client);
    runningTasks.fetch_add(1);
    auto started = talkbacks().Spawn([name = info.StreamName, did, ctx, client] {
        try {
            runPublisher(name, did, ctx, client);
        } catch (const std::exception& e) {
            logs::DefaultLog()->Errorf("did: %s, talkback task: %s.", did, std::string(e.what()));
        }
        runningTasks.fetch_sub(1);
    });
    if (!started) {
        // Refused (logged by the group): the publish gets no pull.
        ctx->DelRtmpPub(info.StreamName);
        runningTasks.fetch_sub(1);
    }
}

void LiveOnPubStop(const liveengine::hub::SessionEventInfo& info) {
    std::string did, sid;
    if (!noticeName(info.StreamName, "stop", did, sid)) return;
    auto group = LiveSessions();
    if (!group) return;
    auto [live, found] = group->GetSession(did);
    if (!found || !live) return;
    if (auto ctx = FlvCtxOf(*live)) ctx->DelRtmpPub(info.StreamName);
}

}  // namespace pellwin::global
