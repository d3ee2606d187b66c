/*
 * Builds command modules whose handlers decode a packet and pass the message to an EchoController,
 * which counts it and either runs the test's callback or falls back to a default. EchoService
 * registers the shared descriptor of a command id together with a controller, so the controller
 * reaches the handlers only through the std::any they are given. Requests without a callback go to
 * AnswerEcho, while responses are recorded in the controller, where WaitResps watches the counter.
 */
#include "support/echo_module.h"

#include <map>

#include "baselib/common/clock.h"
#include "testsupport/wait.h"

namespace pellwin::testsupport {
namespace {

// Errors leave as "code: %d, %s, <hook>", decoding failures included.
template <typename Msg, typename Call>
Result<qerpc::MessagePtr> handle(const std::any& hanlder, const RPCConnPtr& conn, packets::CmdPacket& pkt,
                                 bool dispatch, const qerpc::DecodeFunc& decode, const char* hook, Call call) {
    // The pointer form of any_cast gives null on a type mismatch instead of throwing, so anything
    // but an EchoControllerPtr leaves ctl empty and the message is decoded but not handed over.
    EchoControllerPtr ctl;
    if (auto p = std::any_cast<EchoControllerPtr>(&hanlder)) ctl = *p;
    // Counts on every way out of the function, a failed decode included, but only with dispatch
    // on. Declared after ctl, it is destroyed first, while ctl still holds the controller.
    struct Destruct {
        EchoController* c;
        ~Destruct() {
            if (c) c->destructs.fetch_add(1);
        }
    } destruct{dispatch ? ctl.get() : nullptr};
    auto msg = std::make_shared<Msg>();
    auto st = decode(*msg);
    if (!st) return Error::Format("code: %d, %s, %s", pkt.Code, st.error(), hook);
    if (dispatch && ctl) {
        auto r = call(*ctl, conn, pkt, *msg);
        // A failed call returns the decoded message along with the error: code 7 and error "boom"
        // in the request hook give "code: 7, boom, RequestHook".
        if (!r) return Result<qerpc::MessagePtr>(msg, Error::Format("code: %d, %s, %s", pkt.Code, r.error(), hook));
    }
    return qerpc::MessagePtr(msg);
}

}  // namespace

Status AnswerEcho(const RPCConnPtr& conn, packets::CmdPacket& pkt, const qerpctest::Req& req) {
    qerpctest::Resp resp;
    resp.set_text(req.text());
    resp.set_n(req.n());
    auto w = qerpc::WriteResp(*conn, pkt, &resp);
    if (!w.ok()) return w.error();
    return Ok();
}

qerpc::ServiceDesc& EchoDesc(uint64_t cmdID, const std::string& name) {
    static std::mutex mu;
    static std::map<uint64_t, std::unique_ptr<qerpc::ServiceDesc>> descs;
    std::lock_guard<std::mutex> l(mu);
    // A name counts only on the first call for an id; later calls get the existing descriptor
    // whatever name they pass. Entries are never removed, so the returned reference stays valid
    // after the lock is released.
    auto& d = descs[cmdID];
    if (!d) {
        d = std::make_unique<qerpc::ServiceDesc>();
        d->CmdID = cmdID;
        d->CmdName = name;
        d->ReqHandler = [](const std::any& h, const RPCConnPtr& conn, packets::CmdPacket& pkt, bool dispatch,
                           const qerpc::DecodeFunc& decode) {
            return handle<qerpctest::Req>(h, conn, pkt, dispatch, decode, "RequestHook",
                                          [](EchoController& c, const RPCConnPtr& cn, packets::CmdPacket& p,
                                             const qerpctest::Req& req) -> Status {
                                              c.reqs.fetch_add(1);
                                              return c.onReq ? c.onReq(cn, p, req) : AnswerEcho(cn, p, req);
                                          });
        };
        d->RespHandler = [](const std::any& h, const RPCConnPtr& conn, packets::CmdPacket& pkt, bool dispatch,
                            const qerpc::DecodeFunc& decode) {
            return handle<qerpctest::Resp>(h, conn, pkt, dispatch, decode, "RespHandle",
                                           [](EchoController& c, const RPCConnPtr& cn, packets::CmdPacket& p,
                                              const qerpctest::Resp& resp) -> Status {
                                               {
                                                   std::lock_guard<std::mutex> g(c.mu);
                                                   c.respSeen.push_back(resp);
                                                   c.respCodes.push_back(p.Code);
                                                   c.respSeqs.push_back(p.CmdSeq);
                                               }
                                               // Raised after the three vectors are filled, so
                                               // whoever sees n here finds at least n entries under
                                               // mu. onResp runs later and may still be busy when
                                               // WaitResps returns.
                                               c.resps.fetch_add(1);
                                               return c.onResp ? c.onResp(cn, p, resp) : Ok();
                                           });
        };
    }
    return *d;
}

qerpc::ServicePtr EchoService(uint64_t cmdID, const EchoControllerPtr& ctl, const std::string& name) {
    auto svc = std::make_shared<qerpc::Service>();
    svc->RegisterService(EchoDesc(cmdID, name), ctl);
    return svc;
}

qerpctest::Req MakeReq(const std::string& text, int64_t n) {
    qerpctest::Req r;
    r.set_text(text);
    r.set_n(n);
    return r;
}

// The counter runs over the controller's whole life, so n is a total and not a number of further
// responses.
bool WaitResps(const EchoController& ctl, int n, std::chrono::milliseconds timeout) {
    return ostrel::testsupport::waitUntil([&] { return ctl.resps.load() >= n; }, timeout);
}

}  // namespace pellwin::testsupport
