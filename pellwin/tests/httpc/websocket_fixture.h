// The session WebSocket endpoint on a real HTTP server on 127.0.0.1 (free
// ports, plain and TLS under the test CA) with the agent's filters, its sockets on an I/O context of the test,
// sessions put straight into the tables, and clients that connect to it.
#pragma once

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/global/conf.h"
#include "common/global/global.h"
#include "controller/httpc/websocket.h"
#include "httpserver/filters.h"
#include "httpserver/server.h"
#include "support/log_capture.h"
#include "support/session_tables.h"
#include "support/test_pki.h"
#include "support/wsclient.h"
#include "testsupport/wait.h"

namespace pellwin::testsupport {

inline constexpr char kWsToken[] = "ws-test-token-5f1c";
inline constexpr char kPingAnswer[] = R"({"method":"Ping","result":120})";

// Which of the server's listeners a client reaches.
enum class Scheme { Ws, Wss };
inline const char* SchemeName(Scheme s) { return s == Scheme::Wss ? "wss" : "ws"; }

class WebsocketEndpoint : public ::testing::Test {
protected:
    void SetUp() override {
        global::PrivateConf.WsReadLimitBytes = 16LL << 20;
        global::PrivateConf.WsWriteTimeoutMs = 5000;
        global::PrivateConf.WsQueueBytes = 8LL << 20;
        work_.emplace(io_.get_executor());
        for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { io_.run(); });
        httpserver::Settings s;
        s.HTTPPort = 0;
        s.EnableHTTPS = true;
        s.HTTPSPort = 0;
        s.HTTPSCertFile = Pki().serverCert;
        s.HTTPSKeyFile = Pki().serverKey;
        server_ = std::make_unique<httpserver::Server>(s);
        server_->InsertFilter(httpserver::OriginRule("http://origin", {"http://allowed.example"}, true));
        server_->InsertFilter(httpserver::TokenCheck(kWsToken, true));
        server_->InsertFilter(httpserver::Cors({"http://allowed.example"}));
        server_->Routes().Add("/ws/pellora", controller::httpc::WebsocketControllerFactory(io_.get_executor()));
        ASSERT_TRUE(server_->Start().ok());
    }
    void TearDown() override {
        server_->Stop();
        // Whatever a case left bound ends here, so the reads finish.
        (void)global::SessionCache.IterCb([](const std::string&, const global::SessionInfoPtr& si) {
            if (auto ws = si->TakeWebsocketConn()) ws->Close();
        });
        for (const auto& k : keys(global::ConnectionCache)) global::ConnectionCache.Remove(k);
        for (const auto& k : keys(global::SessionCache)) global::SessionCache.Remove(k);
        for (const auto& k : keys(global::WebSocketCache)) global::WebSocketCache.Remove(k);
        work_.reset();
        for (auto& t : threads_) t.join();
    }

    template <typename V>
    static std::vector<std::string> keys(const mcache::Cache<V>& c) {
        std::vector<std::string> out;
        (void)c.IterCb([&](const std::string& k, const V&) { out.push_back(k); });
        return out;
    }

    // A session that reaches its client over the WebSocket only.
    global::SessionInfoPtr Session(const std::string& user, const std::string& id) {
        auto s = AddSession(user, id);
        s->CallbackURL.clear();
        return s;
    }

    uint16_t PortOf(Scheme scheme) const {
        return scheme == Scheme::Wss ? server_->HTTPSPort() : server_->HTTPPort();
    }
    std::unique_ptr<WsClient> Connect(WsClient::Options o = {}, Scheme scheme = Scheme::Ws) {
        o.headers.emplace_back("X-Pellwin-Token", kWsToken);
        if (scheme == Scheme::Wss) o.caFile = Pki().caCert;
        return std::make_unique<WsClient>(PortOf(scheme), std::move(o));
    }
    // A client already bound to the session: the bind has been handled.
    std::unique_ptr<WsClient> Bound(const global::SessionInfoPtr& s, WsClient::Options o = {},
                                    Scheme scheme = Scheme::Ws) {
        auto c = Connect(std::move(o), scheme);
        EXPECT_TRUE(c->Open());
        const int before = logs_.Count("WebsocketLogin OK");
        c->SendBinary(R"({"session_id":")" + s->SessionID + R"("})");
        EXPECT_TRUE(logs_.WaitFor("WebsocketLogin OK", std::chrono::seconds(20), before + 1));
        return c;
    }
    // Everything the client sent before has been read: an unknown session's
    // Ping is answered on the same ordered path. Returns the messages that
    // came since the call, before that answer.
    static std::vector<WsClient::Message> Settled(WsClient& c) {
        const size_t n = c.Messages().size();
        EXPECT_TRUE(c.SendBinary(R"({"method":"Ping","session_id":"marker-none"})"));
        if (!c.WaitMessages(n + 1)) {
            ADD_FAILURE() << "the marker ping was not answered";
            return c.Messages();
        }
        auto all = c.Messages();
        EXPECT_EQ(all.back().data, kPingAnswer);
        return std::vector<WsClient::Message>(all.begin() + static_cast<long>(n), all.end() - 1);
    }

    boost::asio::io_context io_;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
    std::vector<std::thread> threads_;
    std::unique_ptr<httpserver::Server> server_;
    LogCapture logs_;
};

}  // namespace pellwin::testsupport
