// A session of user-1 with a LAN connection to a camera of the qerpc
// peer's camera mode in the agent's tables, the request context its
// front end would hand over, and a way to run a logic function on a
// request given as JSON.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "baselib/common/error.h"
#include "common/global/global.h"
#include "common/global/valuectx.h"
#include "logic/logic.h"
#include "pbjson/decode.h"
#include "qerpc/tcpcliconn.h"
#include "support/session_tables.h"
#include "uauser/ravlink_cmds_support.h"

namespace pellwin::logic::testing {

inline qorvtx::ContextPtr RequestContext(const global::SessionInfoPtr& session) {
    auto ctx = qorvtx::Context::Background();
    auto v = std::make_shared<global::CtxValue>();
    v->ReqType = 1;
    v->RemoteIP = "127.0.0.1";
    global::SetCtxValue(ctx, v);
    global::SetToken(ctx, session);
    return ctx;
}

struct LogicCamera {
    std::string did;
    uauser::testing::CommandCamera cam;
    global::SessionInfoPtr session;
    qorvtx::ContextPtr ctx;

    explicit LogicCamera(const std::string& id) : did(id), cam(id) {
        session = testsupport::AddSession("user-1", "sess-" + id);
        auto ci = std::make_shared<global::ConnectionInfo>();
        ci->SessionID = session->SessionID;
        ci->Did = did;
        ci->Conn = cam.link;
        (void)global::ConnectionCache.Set(global::ConnKey("user-1", did), ci);
        ctx = RequestContext(session);
    }
    ~LogicCamera() {
        global::ConnectionCache.Remove(global::ConnKey("user-1", did));
        global::SessionCache.Remove(session->SessionID);
    }

    // Calls to a camera that stays silent end at the given time-out, and the
    // connection stays open after one; the time-out it had comes back.
    int64_t SetTimeout(int64_t ms) {
        auto conn = cam.link->GetConn();
        conn->SetautoClose(false);
        return std::dynamic_pointer_cast<qerpc::TCPCliConn>(conn)->SyncWriteTimeoutMs.exchange(ms);
    }
};

// What a logic function gave: the reply in protobuf's short text form.
struct Outcome {
    std::string reply;
    uint64_t code = 0;
    std::optional<std::string> error;
};

using Run = std::function<Outcome(const qorvtx::ContextPtr& ctx, const std::string& did)>;

template <typename Req, typename Resp>
using LogicFn = LogicResult<Resp> (*)(const qorvtx::ContextPtr&, const qerpc::RPCConnPtr&, const qerpc::CmdPacketPtr&,
                                      const Req&);

template <typename Req, typename Resp>
Outcome Invoke(LogicFn<Req, Resp> fn, const qorvtx::ContextPtr& ctx, const Req& req) {
    auto [reply, code, err] = fn(ctx, nullptr, nullptr, req);
    Outcome out;
    EXPECT_NE(reply, nullptr) << "every path returns a reply";
    if (reply) out.reply = reply->ShortDebugString();
    out.code = code;
    if (err) out.error = err->text();
    EXPECT_EQ(code == 0, !err.has_value()) << "a non-zero code comes with an error, and only then";
    return out;
}

// The request from JSON, addressed to the camera under test.
template <typename Req, typename Resp>
Run Call(LogicFn<Req, Resp> fn, std::string reqJson) {
    return [fn, reqJson](const qorvtx::ContextPtr& ctx, const std::string& did) {
        Req req;
        Status st = pbjson::FromJson(reqJson, req);
        EXPECT_TRUE(st.ok()) << reqJson << ": " << (st.ok() ? "" : st.error().text());
        req.set_did(did);
        return Invoke(fn, ctx, req);
    };
}

}  // namespace pellwin::logic::testing
