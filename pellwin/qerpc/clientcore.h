// What the TCP and UDP clients share: their callback set, the request
// packet of a call, the wait for its answer, the decoding of the answer and
// the routing of every received packet.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>

#include "qerpc/callbacks.h"
#include "qerpc/rpccliconn.h"
#include "qerpc/safechannel.h"
#include "qerpc/service.h"

namespace pellwin::qerpc {

struct ClientCallbacks : PacketCallbacks {
    pkgCallBack PreHookCB;
};

// The callbacks of a client, replaced whole and read without a lock, so
// that they may be set while packets arrive; empty means the default.
class ClientCallbackSet {
public:
    void SetPreHookCB(pkgCallBack cb) { edit([&](ClientCallbacks& c) { c.PreHookCB = std::move(cb); }); }
    void SetHBCB(hbCallBack cb) { edit([&](ClientCallbacks& c) { c.HBCB = std::move(cb); }); }
    void SetCmdCB(cmdCallBack cb) { edit([&](ClientCallbacks& c) { c.CmdCB = std::move(cb); }); }
    void SetAVCB(avCallBack cb) { edit([&](ClientCallbacks& c) { c.AVCB = std::move(cb); }); }
    void SetCustomerCB(customerCallBack cb) { edit([&](ClientCallbacks& c) { c.CustomerCB = std::move(cb); }); }
    void SetFileCB(fileCallBack cb) { edit([&](ClientCallbacks& c) { c.FileCB = std::move(cb); }); }

protected:
    // An empty callback leaves the one set.
    void setWakeup(WakeupCallBack cb) {
        if (cb) edit([&](ClientCallbacks& c) { c.WakeupCB = std::move(cb); });
    }
    std::shared_ptr<const ClientCallbacks> callbacks() const { return std::atomic_load(&cbs_); }

private:
    template <typename Fn>
    void edit(Fn&& change) {
        std::lock_guard<std::mutex> l(mu_);
        auto next = std::make_shared<ClientCallbacks>(*cbs_);
        change(*next);
        std::atomic_store(&cbs_, std::shared_ptr<const ClientCallbacks>(std::move(next)));
    }

    std::mutex mu_;
    std::shared_ptr<const ClientCallbacks> cbs_ = std::make_shared<ClientCallbacks>();
};

// The key of a client's outgoing packets (empty: the default key).
class SendKey {
public:
    void Set(const Bytes& key) {
        std::lock_guard<std::mutex> l(mu_);
        key_ = key;
    }
    Bytes Get() const {
        std::lock_guard<std::mutex> l(mu_);
        return key_;
    }

private:
    mutable std::mutex mu_;
    Bytes key_;
};

// How a client builds its requests.
struct RequestForm {
    uint8_t protoType = packets::kProtoStream;
    uint8_t messageType = packets::kTypePBBin;
    uint8_t cipher = 3;
    Bytes key;  // empty: the default key
    CmdExtPtr ext;  // set: flag 9 with the extension
};

// A request packet: flag 8 (9 with an extension), AutoCrypt on, RPC type 0.
Result<CmdPacketPtr> NewRequest(uint64_t seq, uint64_t cmdID, const google::protobuf::Message& req,
                                const RequestForm& form);

enum class AnswerWait { Answer, Cancelled, Timeout };

// Waits up to timeoutMs for the answer, or until the context ends: its
// cancellation closes the queue, its deadline bounds the wait, so the wait
// wakes once.
AnswerWait AwaitAnswer(const std::shared_ptr<ReplyQueue>& answers, const ContextPtr& ctx, int64_t timeoutMs,
                       CmdPacketPtr& answer);

// Figures of the answer waits, for the tests: how many wait now and how
// often a wait woke up in all.
struct AnswerWaitFigures {
    uint64_t waiting = 0;
    uint64_t wakeups = 0;
};
AnswerWaitFigures AnswerWaits();

// The answer decoded through the registry with dispatch off.
Result<InvokeAnswer> DecodeAnswer(const Service& svc, const RPCConnPtr& conn, const CmdPacketPtr& answer);

// Files an answer queue under a number for the life of one call.
class PendingCall {
public:
    PendingCall(SafeChannel& table, uint64_t seq) : table_(table), seq_(seq), answers_(std::make_shared<ReplyQueue>(2)) {
        table_.Store(seq_, answers_);
    }
    ~PendingCall() { table_.Close(seq_); }
    PendingCall(const PendingCall&) = delete;
    PendingCall& operator=(const PendingCall&) = delete;
    const std::shared_ptr<ReplyQueue>& Answers() const { return answers_; }

private:
    SafeChannel& table_;
    uint64_t seq_;
    std::shared_ptr<ReplyQueue> answers_;
};

// One synchronous call after the client checked its state: a number of
// the process-wide counter, the request, its pending entry, the write, the
// wait and the decoded answer. Each client says where the packet goes and
// what closes and what a time-out reads.
struct CallSite {
    CallSite(SafeChannel& p, const Service& s, RPCConnPtr c, Writer& w)
        : pending(p), svc(s), conn(std::move(c)), out(w) {}

    SafeChannel& pending;
    const Service& svc;
    RPCConnPtr conn;  // handed to the decoding
    Writer& out;
    int64_t timeoutMs = 3000;
    bool closeOnWriteFailure = false;
    bool closeOnTimeout = false;
    std::function<void()> close;
    std::function<Error(uint64_t seq)> timeoutError;
};
Result<InvokeAnswer> RunCall(const ContextPtr& ctx, uint64_t cmdID, const google::protobuf::Message& req,
                             const RequestForm& form, const CallSite& site);

// An asynchronous call: a fresh number, the request written to `out`;
// the number also comes with a failure after it was taken.
Result<uint64_t> SendRequest(uint64_t cmdID, const google::protobuf::Message& req, const RequestForm& form,
                             Writer& out);

// Where a received packet goes. `conn` is what callbacks and handlers get;
// `remote` names the peer in log lines; `defaultHB` handles heartbeats when
// no HBCB is set (empty: ignored).
struct RouteTarget {
    const ClientCallbacks& cb;
    SafeChannel& pending;
    const Service& svc;
    RPCConnPtr conn;
    std::string remote;
    hbCallBack defaultHB;
    bool preHooked = false;  // the pre-hook saw the packet on the reader
};

// What the reader does with a packet before anything is queued: an answer
// that a waiting call filed under its number goes to that call at once, so
// a call made from a routing job never waits behind that job.
enum class ReaderStep {
    Done,         // delivered, or consumed by the pre-hook
    Route,        // route it as usual
    RouteHooked,  // route it; the pre-hook has seen it already
};
ReaderStep MatchAnswerOnReader(const std::shared_ptr<packets::QEPacket>& pkt, const ClientCallbacks& cb,
                               SafeChannel& pending, const RPCConnPtr& conn);

// The client routing: pre-hook, answers to waiting calls, callbacks or
// their defaults, registry dispatch; a failure is logged.
void RouteClientPacket(const std::shared_ptr<packets::QEPacket>& pkt, const RouteTarget& to);

}  // namespace pellwin::qerpc
