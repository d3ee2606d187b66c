// One controller per API command, all from this template: the qerpc
// handlers of the command's variants, its pre-check and its after-step. The
// values hold no request state, so one serves every concurrent request.
#pragma once

#include <memory>
#include <string>
#include <type_traits>

#include "baselib/common/address.h"
#include "baselib/common/clock.h"
#include "common/global/valuectx.h"
#include "controller/cloudalert.h"
#include "controller/commandtable.h"
#include "controller/logicwiring.h"
#include "controller/postcall.h"
#include "controller/precall.h"
#include "logs/qelog.h"
#include "micro/rpcmultiserv/remoteinfo.h"
#include "qerpc/service.h"

namespace pellwin::controller {

// The code of a command whose logic is not in this build.
inline constexpr uint64_t kCodeUnavailable = 1;

// The request context of the qerpc front end: a request value of type 2
// with the peer's host.
qorvtx::ContextPtr QerpcRequestContext(const qerpc::RPCConnPtr& conn);

template <typename Req, typename Resp>
class ApiController : public qerpc::Rpcer<Req, Resp> {
public:
    ApiController(const CommandRow& row, LogicFn<Req, Resp> logic) : row_(row), logic_(std::move(logic)) {}

    const CommandRow& Row() const { return row_; }

    PreResult PreCall(const qorvtx::ContextPtr& ctx, const Req& req) const {
        return controller::PreCall(row_.pre, ctx, req);
    }
    void PostCall(const qorvtx::ContextPtr& ctx, const Req& req, Resp* resp, uint64_t code) const {
        controller::PostCall(row_.post, ctx, req, resp, code);
    }

    Status ReqHandle(const qerpc::RPCConnPtr& conn, packets::CmdPacket& pkt, Req& req) override {
        const std::string who = conn->String();
        const std::string logicName = "L" + std::string(row_.name);
        if (row_.req == ReqKind::Bare) {
            Resp empty;
            return write(conn, pkt, &empty, who);
        }
        qorvtx::ContextPtr ctx;
        if (row_.req == ReqKind::Create) {
            // Its lines carry the request id: the packet's trace id or a new one.
            ctx = qorvtx::Context::Background()->FromQERPC(nullptr, &pkt);
        } else {
            ctx = QerpcRequestContext(conn);
        }
        auto warn = [&](const char* fmt, uint64_t code, const std::optional<Error>& e) {
            const std::string text = e ? e->text() : std::string("<nil>");
            if (row_.req == ReqKind::Create) ctx->Warnf(fmt, who, code, text);
            else logs::DefaultLog()->Warnf(fmt, who, code, text);
        };
        std::shared_ptr<Resp> resp;
        bool refused = false;
        if (row_.req != ReqKind::NoPre) {
            auto [code, err] = PreCall(ctx, req);
            if (err) {
                pkt.Code = code;
                warn("%s, t.PreCall, code: %d, err: %s.", code, err);
                refused = true;
            }
        }
        if (!refused) {
            const bool needsLogic = row_.req == ReqKind::Std || row_.req == ReqKind::NoPre ||
                                    row_.req == ReqKind::Create || row_.req == ReqKind::Destroy;
            const bool unbuilt = needsLogic && !logic_;
            if (unbuilt) {
                pkt.Code = kCodeUnavailable;
                logs::DefaultLog()->Errorf("%s, %s, refused: its logic is not in this build.", who, row_.name);
            } else if (needsLogic) {
                qerpc::CmdPacketPtr packet(std::shared_ptr<void>(), &pkt);
                auto [reply, code, err] = logic_(ctx, conn, packet, req);
                resp = std::move(reply);
                if (code != 0) {
                    pkt.Code = code;
                    warn(("%s, l." + logicName + ", code: %d, err: %s.").c_str(), code, err);
                }
            } else {
                resp = std::make_shared<Resp>();
                if constexpr (std::is_same_v<Req, PlayCloudByAlert::Req>) {
                    if (row_.req == ReqKind::Alert) PlayCloudByAlertBeforeReply(ctx, req, *resp, pkt.Code);
                }
            }
        }
        Status st = write(conn, pkt, resp.get(), who);
        if (row_.req == ReqKind::PreEmptyPost || row_.req == ReqKind::Create || row_.req == ReqKind::Destroy)
            PostCall(ctx, req, resp.get(), pkt.Code);
        if constexpr (std::is_same_v<Req, PlayCloudByAlert::Req>) {
            if (row_.req == ReqKind::Alert && !refused) PlayCloudByAlertAfterReply(ctx, req, pkt.Code);
        }
        return st;
    }

    Status RespHandle(const qerpc::RPCConnPtr& conn, packets::CmdPacket& pkt, Resp&) override {
        if (pkt.Code != 0)
            logs::DefaultLog()->Errorf("%s, %s, Seq: %d, Response recv error code: %d.",
                                       conn ? conn->String() : std::string(), pkt.CmdName, pkt.CmdSeq, pkt.Code);
        return Ok();
    }

    void DestructHandle(const qerpc::RPCConnPtr& conn, packets::CmdPacket& pkt, int64_t start) override {
        const int64_t used = common::GetTimeMs() - start;
        const std::string who = conn ? conn->String() : std::string();
        if (row_.dtor == DtorKind::UseMs) {
            logs::DefaultLog()->Infof(("%s, " + std::string(row_.name) + ", DestructHandle, useMs: %d.").c_str(), who,
                                      used);
            return;
        }
        const std::string ip = conn ? common::GetIPAddr(conn->RemoteAddr()) : std::string();
        logs::DefaultLog()->Infow(logs::LogFormat(who + ", pprof."), "call_ms", used, "method", pkt.CmdName, "code",
                                  pkt.Code, "rpc_type", static_cast<int64_t>(pkt.RPCType), "ip", ip);
    }

private:
    Status write(const qerpc::RPCConnPtr& conn, packets::CmdPacket& pkt, const Resp* resp, const std::string& who) {
        auto w = qerpc::WriteResp(*conn, pkt, resp);
        if (!w.ok()) {
            logs::DefaultLog()->Errorf("%s, %s, 写回应错误: %s.", who, pkt.CmdName, w.error().text());
            return w.error();
        }
        return Ok();
    }

    const CommandRow& row_;
    LogicFn<Req, Resp> logic_;
};

// The 104 controller types, each named by its command and "er".
#define PELLWIN_CONTROLLER_TYPE(Cmd)                                                                         \
    class Cmd##er : public ApiController<Cmd::Req, Cmd::Resp> {                                              \
    public:                                                                                                  \
        Cmd##er() : ApiController(*FindCommandRow(#Cmd), LogicOf<Cmd::Req, Cmd::Resp>()) {}                  \
    };
PELLWIN_API_UNITS(PELLWIN_CONTROLLER_TYPE)
#undef PELLWIN_CONTROLLER_TYPE

// One value of each controller type registered under its command id.
void RegisterControllers(qerpc::Service& svc);

}  // namespace pellwin::controller
