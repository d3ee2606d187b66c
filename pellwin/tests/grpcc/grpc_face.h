// The agent's gRPC face as a client meets it: every command service
// registered through the command table's gRPC column on a server the
// runner's GrpcServ builds on 127.0.0.1, a channel to it, the default logger
// captured, and the agent's tables emptied after each test.
#pragma once

#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/global/conf.h"
#include "common/global/global.h"
#include "controller/commandtable.h"
#include "controller/grpcc/commandservices.h"
#include "micro/rpcmultiserv/grpcserv.h"
#include "model/sessiontasks.h"
#include "qerpc/grpclimits.h"
#include "ravlink/useragent/api_unit_grpc_headers.h"
#include "support/free_port.h"
#include "support/log_capture.h"

namespace pellwin::controller::grpcc::testing {

using namespace std::chrono_literals;
using Headers = std::multimap<std::string, std::string>;

// One line of the captured log with its fields.
struct LogEntry {
    std::string level, msg, raw;
    std::vector<std::string> keys;  // the field keys after the message, in order
    rapidjson::Document doc;

    std::string Str(const char* key) const {
        return doc.HasMember(key) && doc[key].IsString() ? doc[key].GetString() : std::string("<none>");
    }
    bool Has(const char* key) const { return doc.HasMember(key); }
};

inline std::vector<std::shared_ptr<LogEntry>> Entries(const testsupport::LogCapture& logs) {
    std::vector<std::shared_ptr<LogEntry>> out;
    for (const auto& raw : logs.RawLines()) {
        auto e = std::make_shared<LogEntry>();
        e->raw = raw;
        e->doc.Parse(raw.data(), raw.size());
        if (e->doc.HasParseError() || !e->doc.IsObject()) continue;
        e->level = e->Str("lev");
        e->msg = e->Str("msg");
        bool after = false;
        for (auto it = e->doc.MemberBegin(); it != e->doc.MemberEnd(); ++it) {
            const std::string k = it->name.GetString();
            if (after) e->keys.push_back(k);
            if (k == "msg") after = true;
        }
        out.push_back(std::move(e));
    }
    return out;
}

// The closing lines of this face for one method: "pprof." and "grpc, step: ...".
inline std::vector<std::shared_ptr<LogEntry>> Closings(const testsupport::LogCapture& logs, const std::string& method) {
    std::vector<std::shared_ptr<LogEntry>> out;
    for (auto& e : Entries(logs))
        if ((e->msg == "pprof." || e->msg.rfind("grpc, step: ", 0) == 0) && e->Str("method") == method)
            out.push_back(e);
    return out;
}

// The services of the table's order, in the order the registrar met them.
struct Registered {
    std::vector<std::unique_ptr<grpc::Service>> services;
    std::vector<std::string> order;

    rpcmultiserv::GrpcRegistrar Registrar() {
        return [this](grpc::ServerBuilder& b) {
            for (const auto& row : CommandTable) {
                auto s = RegisterCommandService(row.name, b);
                if (!s) continue;
                order.emplace_back(row.name);
                services.push_back(std::move(s));
            }
        };
    }
};

class GrpcFace : public ::testing::Test {
protected:
    testsupport::LogCapture logs;
    global::PrivateConfig saved;
    Registered reg;
    std::unique_ptr<grpc::Server> server;
    std::shared_ptr<grpc::Channel> channel;
    uint16_t port = 0;

    void SetUp() override {
        saved = global::PrivateConf;
        global::PrivateConf.Factory.Enable = false;
        // Session creation searches no gateway and asks no directory that
        // could answer: nothing leaves the machine.
        global::PrivateConf.GlbsPorts = {testsupport::FreePort(SOCK_DGRAM)};
        global::PrivateConf.UpnpIgdUrl = "http://127.0.0.1:" + std::to_string(testsupport::FreePort()) + "/igd.xml";
        port = testsupport::FreePort();
        auto srv = rpcmultiserv::GrpcServ("127.0.0.1:" + std::to_string(port), reg.Registrar());
        ASSERT_TRUE(srv.ok()) << srv.error().text();
        server = std::move(srv).value();
        channel = qerpc::NewLimitedChannel("127.0.0.1:" + std::to_string(port), grpc::InsecureChannelCredentials());
    }

    void TearDown() override {
        if (server) server->Shutdown();
        server.reset();
        model::SessionTasks().JoinAll();
        std::vector<std::string> keys;
        (void)global::SessionCache.IterCb(
            [&](const std::string& k, const global::SessionInfoPtr&) { keys.push_back(k); });
        for (const auto& k : keys) global::SessionCache.Remove(k);
        std::vector<std::string> conns;
        (void)global::ConnectionCache.IterCb(
            [&](const std::string& k, const global::ConnectionInfoPtr&) { conns.push_back(k); });
        for (const auto& k : conns) global::ConnectionCache.Remove(k);
        global::PrivateConf = saved;
    }

    // One unary call through the generated stub of `Svc` (the unit's QERpc).
    template <typename Svc, typename Req, typename Resp>
    grpc::Status Call(const Req& req, Resp& resp, Headers* headers = nullptr, const Headers& metadata = {},
                      std::chrono::milliseconds deadline = 30s,
                      const std::shared_ptr<grpc::Channel>& over = nullptr) {
        auto stub = Svc::NewStub(over ? over : channel);
        grpc::ClientContext ctx;
        ctx.set_deadline(std::chrono::system_clock::now() + deadline);
        for (const auto& [k, v] : metadata) ctx.AddMetadata(k, v);
        auto st = stub->PCall(&ctx, req, &resp);
        if (headers) {
            headers->clear();
            for (const auto& [k, v] : ctx.GetServerInitialMetadata())
                headers->emplace(std::string(k.data(), k.size()), std::string(v.data(), v.size()));
        }
        return st;
    }
};

inline std::string Header(const Headers& h, const std::string& key) {
    auto it = h.find(key);
    return it == h.end() ? std::string("<none>") : it->second;
}

}  // namespace pellwin::controller::grpcc::testing
