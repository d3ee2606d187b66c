#include "micro/qorvtx/context.h"

#include "util/util.h"

namespace pellwin::qorvtx {

namespace {

// The private keys of the typed values: only their addresses matter.
char keyUid, keyToken, keyAccessToken, keyUserDeviceCallback, keyIsSrvCall, keyUserDidRC, keyClientId;

template <typename T>
std::optional<T> typed(const std::pair<std::any, bool>& v) {
    if (!v.second) return std::nullopt;
    if (const T* p = std::any_cast<T>(&v.first)) return *p;
    return std::nullopt;
}

}  // namespace

ContextPtr Context::Background() {
    auto c = std::make_shared<Context>();
    c->log_ = logs::DefaultLog();
    return c;
}

ContextPtr Context::commonEnding() {
    if (!Ext) {
        Ext = std::make_shared<cmdext::QERpcExt>();
        Ext->set_traceid(GetReqId());
        Ext->set_remote_addr(RemoteIP);
    }
    return LogWithReqId();
}

ContextPtr Context::FromPublic() {
    parent_ = Parent{pellwin::Context::Background(), nullptr};
    reqSrc_ = ReqSrc::Public;
    return commonEnding();
}

ContextPtr Context::FromQERPC(QERPCConn*, const packets::CmdPacket* packet) {
    parent_ = Parent{pellwin::Context::Background(), nullptr};
    reqSrc_ = ReqSrc::Qerpc;
    if (packet && packet->CmdExt) SetCmdExt(packet->CmdExt);
    return commonEnding();
}

ContextPtr Context::FromGRPC(const GRPCCall& call) {
    parent_ = Parent{call.done ? call.done : pellwin::Context::Background(), nullptr};
    reqSrc_ = ReqSrc::Grpc;
    if (!call.peer.empty()) RemoteIP = PeerHost(call.peer);
    if (auto it = call.metadata.find("req_id"); it != call.metadata.end()) SetRegId(it->second);
    return commonEnding();
}

ContextPtr Context::FromHTTP(const HTTPRequest& request) {
    parent_ = Parent{pellwin::Context::Background(), nullptr};
    reqSrc_ = ReqSrc::Http;
    RemoteIP = PeerHost(request.remoteAddr);
    if (!request.reqIdHeader.empty()) SetRegId(request.reqIdHeader);
    return commonEnding();
}

ContextPtr Context::fromMQ(const std::string& msgId) {
    parent_ = Parent{pellwin::Context::Background(), nullptr};
    reqSrc_ = ReqSrc::Mq;
    SetRegId(msgId);
    return commonEnding();
}

ContextPtr Context::SetCmdExt(std::shared_ptr<cmdext::QERpcExt> ext) {
    if (!ext) return self();
    Ext = std::move(ext);
    RemoteIP = Ext->remote_addr();
    SetRegId(Ext->traceid());
    if (Ext->traceid().empty()) Ext->set_traceid(GetReqId());
    return self();
}

std::string Context::GetReqId() {
    std::lock_guard<std::mutex> lk(idMu_);
    if (reqId_.empty()) reqId_ = util::GetUUID();
    return reqId_;
}

ContextPtr Context::SetRegId(const std::string& id) {
    std::lock_guard<std::mutex> lk(idMu_);
    reqId_ = id;
    return self();
}

ContextPtr Context::SetReqSrc(ReqSrc s) {
    reqSrc_ = s;
    return self();
}

std::pair<pellwin::ContextPtr, bool> Context::GetParent() const {
    if (!parent_) return {nullptr, false};
    return {parent_->cancel, true};
}

void Context::ensureParent() {
    if (!parent_) parent_ = Parent{pellwin::Context::Background(), nullptr};
}

pellwin::ContextPtr Context::GetParentMust() {
    ensureParent();
    return parent_->cancel;
}

ContextPtr Context::SetParent(pellwin::ContextPtr parent) {
    parent_ = Parent{parent ? std::move(parent) : pellwin::Context::Background(), nullptr};
    return self();
}

std::string Context::String(const ContextPtr& c) { return c ? c->String() : std::string(); }

ContextPtr Context::Clone() const {
    auto c = std::make_shared<Context>();
    {
        std::lock_guard<std::mutex> lk(idMu_);
        c->reqId_ = reqId_;
    }
    c->store_ = store_;
    c->parent_ = parent_;
    c->RemoteIP = RemoteIP;
    c->reqSrc_ = reqSrc_;
    c->Ext = Ext;
    c->log_ = log_;
    return c;
}

ContextPtr Context::Derive() const {
    auto c = Clone();
    c->SetRegId("");
    return c->LogWithReqId();
}

ContextPtr Context::WithValue(const Key& key, std::any value) {
    ensureParent();
    auto c = Clone();
    c->parent_->values = std::make_shared<const ValueNode>(ValueNode{key, std::move(value), parent_->values});
    return c;
}

std::pair<ContextPtr, Context::CancelFunc> Context::withCancelContext(pellwin::ContextPtr derived) {
    auto c = Clone();
    c->parent_->cancel = derived;
    return {c, [derived] { derived->Cancel(); }};
}

std::pair<ContextPtr, Context::CancelFunc> Context::WithCancel() {
    ensureParent();
    return withCancelContext(pellwin::Context::WithCancel(parent_->cancel));
}

std::pair<ContextPtr, Context::CancelFunc> Context::WithTimeout(Clock::duration d) {
    ensureParent();
    return withCancelContext(pellwin::Context::WithTimeout(parent_->cancel, d));
}

std::pair<ContextPtr, Context::CancelFunc> Context::WithDeadline(Clock::time_point t) {
    ensureParent();
    return withCancelContext(pellwin::Context::WithDeadline(parent_->cancel, t));
}

std::optional<Context::Clock::time_point> Context::Deadline() const {
    return parent_ ? parent_->cancel->Deadline() : std::nullopt;
}

bool Context::Done() const { return parent_ && parent_->cancel->Done(); }

std::optional<::pellwin::Error> Context::Err() const { return parent_ ? parent_->cancel->Err() : std::nullopt; }

bool Context::WaitDone(Clock::duration timeout) const { return parent_ && parent_->cancel->WaitFor(timeout); }

void Context::SetValue(const Key& key, std::any value) {
    std::lock_guard<std::mutex> lk(store_->mu);
    store_->values[key] = std::move(value);
}

std::pair<std::any, bool> Context::GetValue(const Key& key) const {
    {
        std::lock_guard<std::mutex> lk(store_->mu);
        auto it = store_->values.find(key);
        if (it != store_->values.end()) return {it->second, true};
    }
    if (!parent_) return {std::any(), false};
    for (auto n = parent_->values; n; n = n->next)
        if (n->key == key) return {n->value, n->value.has_value()};
    return {std::any(), false};
}

std::string Context::GetValueStr(const Key& key) const { return typed<std::string>(GetValue(key)).value_or(""); }

int32_t Context::GetValueInt32(const Key& key) const { return typed<int32_t>(GetValue(key)).value_or(0); }

std::string Context::GetUID() const {
    if (auto uid = typed<std::string>(GetValue(Key::Private(&keyUid)))) return *uid;
    if (auto token = GetToken()) return token->uid();
    return {};
}

void Context::SetUID(const std::string& uid) { SetValue(Key::Private(&keyUid), uid); }

std::shared_ptr<AuthAccessToken::Resp> Context::GetToken() const {
    return typed<std::shared_ptr<AuthAccessToken::Resp>>(GetValue(Key::Private(&keyToken))).value_or(nullptr);
}

void Context::SetToken(std::shared_ptr<AuthAccessToken::Resp> token) {
    SetValue(Key::Private(&keyToken), std::move(token));
}

std::string Context::GetAccessToken() const { return GetValueStr(Key::Private(&keyAccessToken)); }

void Context::SetAccessToken(const std::string& token) { SetValue(Key::Private(&keyAccessToken), token); }

std::shared_ptr<UserDeviceCallback::Req> Context::GetUserDeviceCallback() {
    using Ptr = std::shared_ptr<UserDeviceCallback::Req>;
    const Key key = Key::Private(&keyUserDeviceCallback);
    std::lock_guard<std::mutex> lk(store_->mu);
    auto it = store_->values.find(key);
    if (it != store_->values.end())
        if (const Ptr* p = std::any_cast<Ptr>(&it->second); p && *p) return *p;
    auto made = std::make_shared<UserDeviceCallback::Req>();
    made->mutable_body();
    store_->values[key] = made;
    return made;
}

void Context::SetUserDeviceCallback(std::shared_ptr<UserDeviceCallback::Req> req) {
    SetValue(Key::Private(&keyUserDeviceCallback), req ? std::move(req) : std::make_shared<UserDeviceCallback::Req>());
}

bool Context::IsSrvCall() const { return typed<bool>(GetValue(Key::Private(&keyIsSrvCall))).value_or(false); }

void Context::SetSrvCall(bool on) { SetValue(Key::Private(&keyIsSrvCall), on); }

int32_t Context::GetUserDidRC() const { return GetValueInt32(Key::Private(&keyUserDidRC)); }

void Context::SetUserDidRC(int32_t rc) { SetValue(Key::Private(&keyUserDidRC), rc); }

std::string Context::GetClientId() const { return GetValueStr(Key::Private(&keyClientId)); }

void Context::SetClientId(const std::string& id) { SetValue(Key::Private(&keyClientId), id); }

std::string Context::GetCountryByUid() const {
    const std::string uid = GetUID();
    const size_t dash = uid.find('-');
    return dash == std::string::npos ? std::string() : uid.substr(0, dash);
}

logs::QELogPtr Context::Log() { return logs::DefaultLog()->With("req_id", GetReqId()); }

ContextPtr Context::LogWithReqId() {
    log_ = log_->With("req_id", GetReqId());
    return self();
}

}  // namespace pellwin::qorvtx
