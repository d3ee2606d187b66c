#include "uauser/ravlink/sessionstart.h"

#include <thread>

#include "ravlink/ravlinkp2p/SyncConn.qerpc.h"

namespace pellwin::uauser {

namespace {

constexpr int kSyncTries = 5;
constexpr std::chrono::milliseconds kSyncGap{200};

}  // namespace

Status StartSession(const qerpc::RPCCliConnPtr& conn, std::chrono::steady_clock::time_point deadline,
                    uint64_t& failCode) {
    SyncConn::Req req;
    req.set_sync_flag(1);
    for (int i = 0; i < kSyncTries; ++i) {
        if (i > 0) {
            if (std::chrono::steady_clock::now() + kSyncGap >= deadline) break;
            std::this_thread::sleep_for(kSyncGap);
        }
        auto a = SyncConn::NewSyncConnClient(conn).QECall(Context::Background(), req);
        if (Status st = Answered(a, "SyncConn", failCode); !st) return st;
        const int32_t flag = a.value().resp ? a.value().resp->sync_flag() : 0;
        if (flag > 0) return Ok();
        if (flag != 0) {
            failCode = 1;
            return Error::Format("SyncConn, sync_flag: %d", flag);
        }
    }
    failCode = 1;
    return Error("SyncConn, the device stayed not ready");
}

}  // namespace pellwin::uauser
