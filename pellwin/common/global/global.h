// The agent's process-wide session state: the four tables and the lookups
// that get from a user and a device id to a connection or to the client.
// The tables are concurrent and need no further lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/global/sessioninfo.h"
#include "common/mcache/cache.h"

namespace pellwin::global {

// Session id -> session.
extern mcache::Cache<SessionInfoPtr> SessionCache;
// ConnKey(user, did) -> the user's open connection to the device.
extern mcache::Cache<ConnectionInfoPtr> ConnectionCache;
// ConnKey(user, did) -> Unix ms of the last close request: keyed by user too,
// so a close by one user cannot cancel another user's open of the device.
extern mcache::Cache<int64_t> Closecache;
// Remote address of a bound WebSocket -> session id.
extern mcache::Cache<std::string> WebSocketCache;

// The device callbacks every session's connections are made with; set once
// at start-up, none before.
void SetUserAgentCB(uauser::QorvSdkCBPtr cb);
uauser::QorvSdkCBPtr UserAgentCB();

// "user-did", unescaped: either part may hold hyphens itself.
std::string ConnKey(const std::string& user, const std::string& did);

std::pair<uauser::RavlinkPtr, bool> GetRavlink(const std::string& user, const std::string& did);

// What a device callback needs to reach the client of the session that
// opened the connection; all empty when the connection or the session is
// unknown.
struct SessionByDid {
    SessionInfoPtr Session;
    std::string CallbackURL;
    AVListPtr AVQueue;
    WebsocketConnPtr WebsocketConn;
    std::string LastRecvdid;
    RecvmsgQueuePtr RecvmsgChan;
    std::mutex* WebsocketLock = nullptr;
};
SessionByDid GetSessionInfoByDidAdv(const std::string& user, const std::string& did);

// By user: with several sessions of one user, the one the walk visits last.
std::string GetSessionByUser(const std::string& user);
SessionInfoPtr GetSessionInfoByUser(const std::string& user);
struct SessionByUser {
    std::string CallbackURL;
    AVListPtr AVQueue;
    WebsocketConnPtr WebsocketConn;
    RecvmsgQueuePtr RecvmsgChan;
    std::mutex* WebsocketLock = nullptr;
};
SessionByUser GetSessionInfoByUserAdv(const std::string& user);

// The connections opened by the session, in walk order.
std::vector<uauser::RavlinkPtr> GetConnsBySessionID(const std::string& sessionID);
std::vector<ConnectionInfoPtr> GetConnInfosBySessionID(const std::string& sessionID);

}  // namespace pellwin::global
