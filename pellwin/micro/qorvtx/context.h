// Context: the agent's own request context. It carries a request id for
// tracing, the request's source and caller, the qerpc command extension, a
// logger stamped with the request id, a store of typed values shared by every
// copy, and optionally a parent that gives cancellation, deadlines and
// further values. One mutex per store guards the values and the lazily made
// request id, so copies handed to other tasks stay safe.
#pragma once

#include <any>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "AuthAccessToken.pb.h"
#include "UserDeviceCallback.pb.h"
#include "baselib/common/context.h"
#include "logs/qelog.h"
#include "micro/qorvtx/reqsrc.h"
#include "qerpc/cmdext/cmdext.pb.h"
#include "qerpc/packets/cmdpacket.h"

namespace pellwin::qorvtx {

// A value key: a name, or a private tag only its owner can make.
class Key {
public:
    Key(std::string name) : name_(std::move(name)) {}  // NOLINT: names are keys
    Key(const char* name) : name_(name) {}             // NOLINT
    static Key Private(const void* tag) { return Key(tag); }
    bool operator<(const Key& o) const { return std::tie(tag_, name_) < std::tie(o.tag_, o.name_); }
    bool operator==(const Key& o) const { return tag_ == o.tag_ && name_ == o.name_; }

private:
    explicit Key(const void* tag) : tag_(tag) {}
    const void* tag_ = nullptr;
    std::string name_;
};

// The qerpc connection as a request sees it.
class QERPCConn {
public:
    virtual ~QERPCConn() = default;
    virtual Result<std::any> GetAttr() const = 0;
    virtual Status SetAttr(std::any value) = 0;
};

// What FromGRPC reads of an incoming gRPC call.
struct GRPCCall {
    std::string peer;                                    // "ipv4:h:p", "ipv6:[h]:p"
    std::multimap<std::string, std::string> metadata;    // values of one key in arrival order
    pellwin::ContextPtr done;                            // the call's cancellation; none: background
};

// What FromHTTP reads of a request.
struct HTTPRequest {
    std::string remoteAddr;  // "host:port"
    std::string reqIdHeader;  // the "req_id" header, empty when absent
};

class Context;
using ContextPtr = std::shared_ptr<Context>;

class Context : public std::enable_shared_from_this<Context> {
public:
    using Clock = pellwin::Context::Clock;
    using CancelFunc = std::function<void()>;

    // No parent, no request id, source public, no extension, the agent's
    // global logger.
    static ContextPtr Background();

    // Initialisers: they change this context and return it.
    ContextPtr FromPublic();
    ContextPtr FromQERPC(QERPCConn* conn, const packets::CmdPacket* packet);
    ContextPtr FromGRPC(const GRPCCall& call);
    ContextPtr FromHTTP(const HTTPRequest& request);
    template <typename M>
    ContextPtr FromMQ(const M& message) {
        return fromMQ(message.MsgId());
    }
    template <typename M>
    ContextPtr FromMQOld(const M& message) {
        return fromMQ(message.GetMsgId());
    }
    ContextPtr SetCmdExt(std::shared_ptr<cmdext::QERpcExt> ext);

    // The request id, made on first use: a v4 UUID as 32 hex digits.
    std::string GetReqId();
    ContextPtr SetRegId(const std::string& id);
    ReqSrc GetReSrc() const { return reqSrc_; }
    ContextPtr SetReqSrc(ReqSrc s);
    std::pair<pellwin::ContextPtr, bool> GetParent() const;
    pellwin::ContextPtr GetParentMust();
    ContextPtr SetParent(pellwin::ContextPtr parent);
    // "req_id: <id>"; empty for an absent context.
    static std::string String(const ContextPtr& c);
    std::string String() { return "req_id: " + GetReqId(); }

    // Copies share the value store, the extension and the logger.
    ContextPtr Clone() const;
    // A copy with a new request id added to its logger.
    ContextPtr Derive() const;
    template <typename... A>
    ContextPtr LogWith(const A&... kv) const {
        auto c = Clone();
        c->log_ = log_->With(kv...);
        return c;
    }
    ContextPtr WithValue(const Key& key, std::any value);
    std::pair<ContextPtr, CancelFunc> WithCancel();
    std::pair<ContextPtr, CancelFunc> WithTimeout(Clock::duration d);
    std::pair<ContextPtr, CancelFunc> WithDeadline(Clock::time_point t);

    // The parent's; without one: no deadline, never done, no error.
    std::optional<Clock::time_point> Deadline() const;
    bool Done() const;
    std::optional<::pellwin::Error> Err() const;
    // Waits until done or the timeout; false without a parent.
    bool WaitDone(Clock::duration timeout) const;
    std::any Value(const Key& key) const { return GetValue(key).first; }

    void SetValue(const Key& key, std::any value);
    // The store first, then the parent chain.
    std::pair<std::any, bool> GetValue(const Key& key) const;
    void SetValueStr(const Key& key, const std::string& v) { SetValue(key, v); }
    std::string GetValueStr(const Key& key) const;
    void SetValueInt32(const Key& key, int32_t v) { SetValue(key, v); }
    int32_t GetValueInt32(const Key& key) const;

    // The typed values.
    std::string GetUID() const;
    void SetUID(const std::string& uid);
    std::shared_ptr<AuthAccessToken::Resp> GetToken() const;
    void SetToken(std::shared_ptr<AuthAccessToken::Resp> token);
    std::string GetAccessToken() const;
    void SetAccessToken(const std::string& token);
    std::shared_ptr<UserDeviceCallback::Req> GetUserDeviceCallback();
    void SetUserDeviceCallback(std::shared_ptr<UserDeviceCallback::Req> req = nullptr);
    bool IsSrvCall() const;
    void SetSrvCall(bool on = true);
    int32_t GetUserDidRC() const;
    void SetUserDidRC(int32_t rc);
    std::string GetClientId() const;
    void SetClientId(const std::string& id);
    // The part of the uid before its first "-"; empty without one.
    std::string GetCountryByUid() const;

    // A new logger on each call: the global one with this request id.
    logs::QELogPtr Log();
    template <typename... A>
    logs::QELogPtr With(const A&... kv) {
        return Log()->With(kv...);
    }
    ContextPtr LogWithReqId();
    const logs::QELogPtr& Logger() const { return log_; }

#define QORVTX_LEVEL(Name)                                        \
    template <typename... A>                                      \
    void Name(const logs::LogArg& first, const A&... rest) {      \
        log_->Name(first, rest...);                               \
    }                                                             \
    template <typename... A>                                      \
    void Name##f(const logs::LogFormat& f, const A&... a) {       \
        log_->Name##f(f, a...);                                   \
    }                                                             \
    template <typename... A>                                      \
    void Name##w(const logs::LogFormat& msg, const A&... kv) {    \
        log_->Name##w(msg, kv...);                                \
    }
    QORVTX_LEVEL(Debug)
    QORVTX_LEVEL(Info)
    QORVTX_LEVEL(Warn)
    QORVTX_LEVEL(Error)
    QORVTX_LEVEL(DPanic)
    QORVTX_LEVEL(Panic)
    QORVTX_LEVEL(Fatal)
#undef QORVTX_LEVEL

    std::string RemoteIP;
    std::shared_ptr<cmdext::QERpcExt> Ext;

    Context() = default;  // use Background

private:
    struct Store {
        mutable std::mutex mu;
        std::map<Key, std::any> values;
    };
    // A parent: cancellation from a standard context, values by WithValue.
    struct ValueNode {
        Key key;
        std::any value;
        std::shared_ptr<const ValueNode> next;
    };
    struct Parent {
        pellwin::ContextPtr cancel;
        std::shared_ptr<const ValueNode> values;
    };

    ContextPtr fromMQ(const std::string& msgId);
    ContextPtr commonEnding();
    ContextPtr self() { return shared_from_this(); }
    void ensureParent();
    std::pair<ContextPtr, CancelFunc> withCancelContext(pellwin::ContextPtr derived);

    mutable std::mutex idMu_;
    std::string reqId_;  // guarded by idMu_
    std::shared_ptr<Store> store_ = std::make_shared<Store>();
    std::optional<Parent> parent_;
    ReqSrc reqSrc_ = ReqSrc::Public;
    logs::QELogPtr log_;
};

}  // namespace pellwin::qorvtx
