// The controller of a command the agent only answers by leaving it be: a
// request from the camera is dropped, an answer nobody waited for with a
// failure code is logged, and the end of each packet's handling is logged
// with its own command name.
#pragma once

#include <string>

#include "baselib/common/clock.h"
#include "logs/qelog.h"
#include "qerpc/binding.h"
#include "ravlink/ipc/user/conntext.h"

namespace pellwin::ipcuser {

enum class DestructLine {
    Plain,     // "<conn>, <Cmd>, DestructHandle, useMs: <ms>."
    WithSeq,   // "<conn>, cmdseq: <seq>, <Cmd>, DestructHandle, useMs: <ms>."
    None,
};

template <typename Req, typename Resp>
class QuietController : public qerpc::Rpcer<Req, Resp> {
public:
    explicit QuietController(std::string name, DestructLine line = DestructLine::Plain)
        : name_(std::move(name)), line_(line) {}

    void DestructHandle(const qerpc::RPCConnPtr& conn, packets::CmdPacket& pkt, int64_t start) override {
        LogDestruct(name_, line_, conn, pkt, start);
    }
    Status ReqHandle(const qerpc::RPCConnPtr&, packets::CmdPacket&, Req&) override { return Ok(); }
    Status RespHandle(const qerpc::RPCConnPtr& conn, packets::CmdPacket& pkt, Resp&) override {
        LogFailedAnswer(conn, pkt);
        return Ok();
    }

    static void LogFailedAnswer(const qerpc::RPCConnPtr& conn, const packets::CmdPacket& pkt) {
        if (pkt.Code == 0) return;
        logs::DefaultLog()->Errorf("%s, %s, Seq: %d, Response recv error code: %d.", ConnText(conn), pkt.CmdName,
                                   pkt.CmdSeq, pkt.Code);
    }
    static void LogDestruct(const std::string& name, DestructLine line, const qerpc::RPCConnPtr& conn,
                            const packets::CmdPacket& pkt, int64_t start) {
        const int64_t used = common::GetTimeMs() - start;
        switch (line) {
        case DestructLine::Plain:
            logs::DefaultLog()->Infof("%s, %s, DestructHandle, useMs: %d.", ConnText(conn), name, used);
            break;
        case DestructLine::WithSeq:
            logs::DefaultLog()->Infof("%s, cmdseq: %d, %s, DestructHandle, useMs: %d.", ConnText(conn), pkt.CmdSeq,
                                      name, used);
            break;
        case DestructLine::None: break;
        }
    }

private:
    const std::string name_;
    const DestructLine line_;
};

}  // namespace pellwin::ipcuser
