/*
 * Forwards each operation to the current connection, which Current() copies out under mu_. The
 * lock is released before the forwarded call, so a blocking Read does not hold up Connect, and the
 * copied pointer keeps the old connection alive until the call returns. Without a connection,
 * operations that can report an error return NotInitConnection, plain getters return zero or empty
 * values, and void setters do nothing.
 */
#include "qerpc/qeudp/client.h"

namespace pellwin::qeudp {

using qetcp::NotInitConnection;

ClientConn::ClientConn(std::string addr, int64_t readTimeoutSec)
    : ctx_(Context::WithCancel(Context::Background())), addr_(std::move(addr)), readTimeout_(readTimeoutSec) {}

// The wrapped connection existed before ctx_ did, so it is not a child of it: Cancel() and the
// destructor do not reach it through this signal.
ClientConn::ClientConn(ConnectionPtr conn, std::string addr, int64_t readTimeoutSec)
    : conn_(std::move(conn)),
      ctx_(Context::WithCancel(Context::Background())),
      addr_(std::move(addr)),
      readTimeout_(readTimeoutSec) {}

// Fires the signal that connections made by Connect derive from, which also reaches one a caller
// still holds.
ClientConn::~ClientConn() { ctx_->Cancel(); }

ConnectionPtr ClientConn::Current() const {
    std::lock_guard<std::mutex> l(mu_);
    return conn_;
}

// Resolves and dials before taking mu_, so other calls go on using the old connection meanwhile,
// and a failure leaves it in place.
Status ClientConn::Connect() {
    auto raddr = ResolveUDP4(addr_);
    if (!raddr) return raddr.error();
    auto sock = UDPSocket::Dial(raddr.value());
    if (!sock) return sock.error();
    // No remote endpoint is passed because the socket is already connected to its peer. The
    // connection then reads and writes the socket itself and needs neither queue.
    auto c = NewConnection(ctx_, std::move(sock).value(), std::nullopt, readTimeout_, nullptr, nullptr);
    std::lock_guard<std::mutex> l(mu_);
    conn_ = std::move(c);
    return Ok();
}

Status ClientConn::Disconnect() { return Close(); }

Status ClientConn::Reconnect() {
    // Without a current connection this is a plain Connect. If Connect fails, the closed
    // connection stays current.
    if (auto c = Current()) (void)c->Close();
    return Connect();
}

// The callback goes to the current connection only; after Connect or Reconnect it has to be set
// again on the new one.
Status ClientConn::SetCloseCB(CloseCallback cb) {
    auto c = Current();
    if (!c) return NotInitConnection();
    return c->SetCloseCB(std::move(cb));
}

Status ClientConn::Close() {
    auto c = Current();
    if (!c) return NotInitConnection();
    return c->Close();
}

Result<std::any> ClientConn::GetAttr() const {
    auto c = Current();
    if (!c) return NotInitConnection();
    return c->GetAttr();
}

int64_t ClientConn::GetCreateTime() const {
    auto c = Current();
    return c ? c->GetCreateTime() : 0;
}

qetcp::LastActive ClientConn::GetLastActive() const {
    auto c = Current();
    return c ? c->GetLastActive() : qetcp::LastActive{};
}

qetcp::LiveSpeed ClientConn::GetLiveSpeed() const {
    auto c = Current();
    return c ? c->GetLiveSpeed() : qetcp::LiveSpeed{};
}

bool ClientConn::GetReadRawPacket() const {
    auto c = Current();
    return c && c->GetReadRawPacket();
}

uint64_t ClientConn::GetSeqID() {
    auto c = Current();
    return c ? c->GetSeqID() : 0;
}

qetcp::Speed ClientConn::GetSpeed() const {
    auto c = Current();
    return c ? c->GetSpeed() : qetcp::Speed{};
}

Result<uint32_t> ClientConn::GetState() const {
    auto c = Current();
    if (!c) return NotInitConnection();
    return c->GetState();
}

ContextPtr ClientConn::HandleClose() const {
    auto c = Current();
    // The fallback is the client's own signal. A caller that took it before Connect is not told
    // when the later connection closes, since that cancels only the connection's own context.
    return c ? c->HandleClose() : ctx_;
}

bool ClientConn::IsClose() const {
    auto c = Current();
    // No connection counts as closed, so a caller need not tell the two cases apart before
    // reconnecting.
    return !c || c->IsClose();
}

std::string ClientConn::LocalAddr() const {
    auto c = Current();
    return c ? c->LocalAddr() : std::string();
}

std::string ClientConn::LogPre() const {
    auto c = Current();
    return c ? c->LogPre() : std::string();
}

std::string ClientConn::LogPreShort() const {
    auto c = Current();
    return c ? c->LogPreShort() : std::string();
}

Result<size_t> ClientConn::Read(uint8_t* buf, size_t n) {
    auto c = Current();
    if (!c) return NotInitConnection();
    return c->Read(buf, n);
}

std::string ClientConn::RemoteAddr() const {
    auto c = Current();
    return c ? c->RemoteAddr() : std::string();
}

Status ClientConn::SetAttr(std::any value) {
    auto c = Current();
    if (!c) return NotInitConnection();
    return c->SetAttr(std::move(value));
}

void ClientConn::SetAutoCrypt(bool on, const Bytes& key) {
    // Without a connection the setting is dropped, not kept for the next Connect.
    if (auto c = Current()) c->SetAutoCrypt(on, key);
}

Status ClientConn::SetDeadline(qetcp::Deadline t) {
    auto c = Current();
    if (!c) return NotInitConnection();
    return c->SetDeadline(t);
}

Status ClientConn::SetReadDeadline(qetcp::Deadline t) {
    auto c = Current();
    if (!c) return NotInitConnection();
    return c->SetReadDeadline(t);
}

void ClientConn::SetReadRawPacket(bool on) {
    if (auto c = Current()) c->SetReadRawPacket(on);
}

Status ClientConn::SetState(uint32_t state) {
    auto c = Current();
    if (!c) return NotInitConnection();
    return c->SetState(state);
}

Status ClientConn::SetWriteDeadline(qetcp::Deadline t) {
    auto c = Current();
    if (!c) return NotInitConnection();
    return c->SetWriteDeadline(t);
}

std::string ClientConn::String() const {
    auto c = Current();
    return c ? c->String() : std::string();
}

Result<size_t> ClientConn::Write(const uint8_t* buf, size_t n) {
    auto c = Current();
    if (!c) return NotInitConnection();
    return c->Write(buf, n);
}

}  // namespace pellwin::qeudp
