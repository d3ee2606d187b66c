// Table rows over the camera command clients: each row calls its client
// once with a request read from plain JSON and gives the answer back as
// plain JSON, so one loop checks every client against the camera mode of
// the qerpc peer.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/ipc/camera_command_table.h"
#include "camera_support.h"
#include "pbjson/decode.h"
#include "pbjson/encode.h"

namespace pellwin::ipc::testing {

struct ClientRow {
    const char* name;
    uint64_t id;
    const char* req;   // plain JSON of the request
    const char* resp;  // what the camera answers, plain JSON
    qerpc::ServiceDesc& (*desc)();
    // One QECall: the request read from JSON, the response as JSON.
    std::function<Result<std::string>(const qerpc::RPCCliConnPtr&, const std::string&)> call;
};

// A request that does not read from the JSON fails here, before anything
// is sent.
template <typename Client, typename Req>
Result<std::string> CallJson(const Client& client, const std::string& reqJson) {
    Req req;
    auto st = pbjson::FromJson(reqJson, req);
    if (!st) return st.error();
    auto a = client.QECall(Context::Background(), req);
    if (!a.ok()) return a.error();
    if (a.value().packet->Code != 0) return Error("code " + std::to_string(a.value().packet->Code));
    return pbjson::ToJson(*a.value().resp);
}

#define CLIENT_ROW(Cmd, reqJson, respJson)                                                                          \
    ::pellwin::ipc::testing::ClientRow {                                                                            \
        #Cmd, Cmd::kCmdID, reqJson, respJson, &Cmd::_QERpc_ServiceDesc,                                             \
            [](const ::pellwin::qerpc::RPCCliConnPtr& c, const std::string& j) {                                    \
            return ::pellwin::ipc::testing::CallJson<decltype(Cmd::New##Cmd##Client(c)), Cmd::Req>(               \
                Cmd::New##Cmd##Client(c), j);                                                                       \
        }                                                                                                           \
    }

// Every row against one camera: the client gets the typed answer the
// camera scripted, and the camera saw each request as it was sent.
inline void ExpectScriptedAnswers(const std::vector<ClientRow>& rows) {
    auto svc = std::make_shared<qerpc::Service>();
    for (const auto& row : rows) svc->RegisterService(row.desc(), std::any());  // answers decode through these
    auto cam = StartCamera();
    auto conn = DialCamera(*cam, svc);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto* entry = FindCameraCommand(row.id);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->name, row.name);
        EXPECT_TRUE(entry->client);
        std::string error;
        ASSERT_TRUE(cam->ScriptJson(row.id, row.resp, error)) << error;
        auto got = row.call(conn, row.req);
        ASSERT_TRUE(got.ok()) << got.error().text();
        EXPECT_EQ(got.value(), row.resp);
    }
    size_t seen = 0;
    for (const auto& f : cam->Frames()) {
        if (f.frame.rpcType != packets::kRPCRequest) continue;
        for (const auto& row : rows) {
            if (row.id != f.frame.cmdId) continue;
            EXPECT_EQ(f.json, row.req) << row.name;
            ++seen;
        }
    }
    EXPECT_EQ(seen, rows.size());
    (void)conn->Close();
    cam->Stop();
}

}  // namespace pellwin::ipc::testing
