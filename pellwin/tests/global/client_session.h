// A session of the agent's tables with one device connection and, when
// asked, a real WebSocket bound into it, whose client end reads what the
// agent writes; answers go back the way the endpoint delivers them, into the
// session's reply registry under their "callid".
#pragma once

#include <memory>
#include <string>

#include "common/global/ravlink_calls.h"
#include "common/global/wswriter.h"
#include "support/session_tables.h"
#include "support/websocket_pair.h"

namespace pellwin::testsupport {

class ClientSession {
public:
    // No callback address and no socket: the session reaches nobody.
    ClientSession(const std::string& user, const std::string& id, const std::string& did)
        : user_(user), id_(id), did_(did) {
        session_ = AddSession(user, id);
        session_->CallbackURL.clear();
        conn_ = AddConn(session_, did);
    }
    ~ClientSession() {
        // The socket lives on the pair's I/O context: it goes first.
        if (ws_) ws_->Close();
        session_->TakeWebsocketConn();
        ws_.reset();
        global::ConnectionCache.Remove(global::ConnKey(user_, did_));
        global::SessionCache.Remove(id_);
    }
    ClientSession(const ClientSession&) = delete;
    ClientSession& operator=(const ClientSession&) = delete;

    // Binds a real WebSocket whose client end reads.
    void Bind() {
        pair_ = std::make_unique<WebSocketPair>();
        ws_ = global::QueuedWebsocket::Make(pair_->TakeServerSocket(), {});
        pair_->RunIo();
        session_->SetWebsocketConn(ws_);
    }

    // What the endpoint does with a client's answer; false when it finds no
    // waiting queue (or a full one) or the text has no call id.
    bool Deliver(const std::string& answer) const {
        auto id = global::AnswerCallid(answer);
        return id.ok() && session_->SafeChan->Send(id.value(), answer);
    }

    const global::SessionInfoPtr& Session() const { return session_; }
    WebSocketPair& Pair() { return *pair_; }
    const std::shared_ptr<global::QueuedWebsocket>& Socket() const { return ws_; }
    const std::string& User() const { return user_; }
    const std::string& Did() const { return did_; }

private:
    std::string user_, id_, did_;
    global::SessionInfoPtr session_;
    global::ConnectionInfoPtr conn_;
    std::unique_ptr<WebSocketPair> pair_;
    std::shared_ptr<global::QueuedWebsocket> ws_;
};

}  // namespace pellwin::testsupport
