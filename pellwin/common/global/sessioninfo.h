// The records of the agent's per-client state: one client session and one
// open device connection.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "baselib/common/channel.h"
#include "baselib/common/result.h"
#include "baselib/slist/slist.h"
#include "cmap/safechannel.h"
#include "common/global/wsframe.h"
#include "qemq/qemqclient.h"
#include "uauser/callrecords.h"
#include "uauser/config.h"
#include "uauser/conncache/conncache.h"
#include "uauser/localconndata.h"
#include "uauser/ravlink/ravlink.h"
#include "uauser/userqorvpp.h"

namespace pellwin::global {

// The client's WebSocket as the session core sees it: who it is, how to
// hand it one finished frame and how to end it.
class WebsocketConnection {
public:
    virtual ~WebsocketConnection() = default;
    virtual std::string RemoteAddr() const = 0;
    virtual void Close() = 0;
    // Queues one whole frame (header and payload) and returns at once; the
    // error when the socket is closed or just got closed for being too slow.
    // A connection without a writer takes none.
    virtual Status Send(WsFramePtr frame) {
        (void)frame;
        return Error("websocket, no writer");
    }
};
using WebsocketConnPtr = std::shared_ptr<WebsocketConnection>;

using AVList = SList<uauser::CallAVPacket>;
using AVListPtr = std::shared_ptr<AVList>;
using RecvmsgQueue = Channel<std::string>;
using RecvmsgQueuePtr = std::shared_ptr<RecvmsgQueue>;
using ReplyRegistry = cmap::SafeChannel<std::string>;
using MqClientPtr = std::shared_ptr<qemq::QEMQClient>;

// One client session. The fields set at creation and never changed are
// plain; the socket is published atomically; everything else that several
// tasks touch sits behind one per-session mutex, taken only to read or swap
// a value and never across network I/O.
class SessionInfo {
public:
    std::string Username;
    std::string SessionID;
    std::string CallbackURL;
    uauser::ConfigPtr UserConfig;
    uauser::ConnCachePtr UserConnCache;
    AVListPtr AVQueue;
    // Held by every writer for the encoding and the write of one frame.
    std::mutex WebsocketLock;
    std::shared_ptr<uauser::LocalConnData> BleWifi;
    std::shared_ptr<ReplyRegistry> SafeChan;
    // Orders the push client's start and stop, which read, decide and change
    // session state in one step. Never held across network I/O.
    std::mutex CmdLock;
    // One per codec: a provisioning exchange and a data-point stream of the
    // same session never wait on each other.
    std::mutex BleWifiLock;
    std::mutex QorvppLock;

    WebsocketConnPtr WebsocketConn() const { return std::atomic_load(&websocketConn_); }
    void SetWebsocketConn(WebsocketConnPtr c) { std::atomic_store(&websocketConn_, std::move(c)); }
    // The socket as it was, leaving none.
    WebsocketConnPtr TakeWebsocketConn() { return std::atomic_exchange(&websocketConn_, WebsocketConnPtr()); }
    // Clears the socket only while it is still `c`; true then.
    bool ClearWebsocketConnIf(WebsocketConnPtr c) {
        return c && std::atomic_compare_exchange_strong(&websocketConn_, &c, WebsocketConnPtr());
    }
    // Puts `c` in and gives back the socket it replaced.
    WebsocketConnPtr ExchangeWebsocketConn(WebsocketConnPtr c) { return std::atomic_exchange(&websocketConn_, std::move(c)); }

    std::string LastRecvdid() const;
    void SetLastRecvdid(const std::string& did);
    RecvmsgQueuePtr RecvmsgChan() const;
    void SetRecvmsgChan(RecvmsgQueuePtr q);
    MqClientPtr Mqcli() const;
    void SetMqcli(MqClientPtr c);
    // The client as it was, leaving none: whoever takes it stops it, once.
    MqClientPtr TakeMqcli();
    int64_t LastPingSec() const;
    void SetLastPingSec(int64_t sec);
    std::shared_ptr<uauser::UserQorvpp> Qorvpp() const;
    void SetQorvpp(std::shared_ptr<uauser::UserQorvpp> q);

    // The next agent-to-client call id of this session: 1, 2, 3 ...
    uint64_t GetCallid() { return callid_.fetch_add(1) + 1; }

private:
    WebsocketConnPtr websocketConn_;
    std::atomic<uint64_t> callid_{0};

    mutable std::mutex mu_;  // the fields below
    std::string lastRecvdid_;
    RecvmsgQueuePtr recvmsgChan_;
    MqClientPtr mqcli_;
    int64_t lastPingSec_ = 0;
    std::shared_ptr<uauser::UserQorvpp> qorvpp_;
};
using SessionInfoPtr = std::shared_ptr<SessionInfo>;

// One open device connection, kept under its user and device id.
struct ConnectionInfo {
    int64_t Openms = 0;    // when the open began
    int64_t Openokms = 0;  // when the dial succeeded
    std::string SessionID;  // the session that opened it
    std::string Did;
    uauser::RavlinkPtr Conn;
};
using ConnectionInfoPtr = std::shared_ptr<ConnectionInfo>;

}  // namespace pellwin::global
