// ctest-labels: tsan
// The process's camera registry: the connection records, then every camera
// command with its controller, each id once; apart from the API registry;
// a connection record registered again takes the new controller; a camera
// answer to a command the agent sends decodes through it.
#include <gtest/gtest.h>

#include <set>

#include "ExecTimetaskCMD.qerpc.h"
#include "base/ipc/camera_command_table.h"
#include "base/ipc/camera_unit_headers.h"
#include "camera_mode.h"
#include "qerpc/tcpcliconn.h"
#include "ravlink/ravlinknat/NatProbe.qerpc.h"
#include "ravlink/useragent/api_commands.h"
#include "ravlink/useragent/api_unit_headers.h"
#include "support/run_key.h"
#include "uauser/registry/cameraregistry.h"

namespace pellwin::uauser {
namespace {

using namespace std::chrono_literals;

// The connection records by id: directory, remote log, NAT, P2P, relay.
const std::set<uint64_t> kConnectionIds = {601, 602, 603, 604, 142, 91, 92, 93, 94,
                                           101, 103, 104, 105, 106, 107, 108, 110, 111, 112};

std::set<uint64_t> cameraIds() {
    std::set<uint64_t> ids;
#define CAMERA_ID(Cmd) ids.insert(::Cmd::kCmdID);
    PELLWIN_CAMERA_UNITS(CAMERA_ID)
#undef CAMERA_ID
    return ids;
}

TEST(CameraRegistry, HoldsTheConnectionRecordsAndEveryCameraCommandOnce) {
    auto svc = CameraService();
    ASSERT_EQ(svc, CameraService());  // one for the process
    ASSERT_EQ(kConnectionIds.size(), 19u);
    const auto cams = cameraIds();
    ASSERT_EQ(cams.size(), 81u);
    std::set<uint64_t> all = kConnectionIds;
    all.insert(cams.begin(), cams.end());
    EXPECT_EQ(all.size(), 100u);  // no id shared between the two groups
    for (uint64_t id : all) {
        auto* d = svc->GetService(id);
        ASSERT_NE(d, nullptr) << id;
        EXPECT_EQ(d->CmdID, id);
        EXPECT_TRUE(d->Hanlder.Load().has_value()) << id;
    }
    size_t found = 0;
    for (uint64_t id = 0; id < 3000; ++id) found += svc->GetService(id) != nullptr;
    EXPECT_EQ(found, 100u);
    for (const auto& row : ipc::CameraCommandTable) {
        if (row.id == 0) continue;
        auto* d = svc->GetService(row.id);
        ASSERT_NE(d, nullptr) << row.name;
        EXPECT_EQ(d->CmdName, row.name);
    }
}

TEST(CameraRegistry, TheApiRegistrySeesNoneOfItsRecords) {
    // The API front end's registry, filled the way it fills it.
    qerpc::Service api;
#define API_UNIT(Cmd) api.RegisterService(::Cmd::_QERpc_ServiceDesc(), std::any());
    PELLWIN_API_UNITS(API_UNIT)
#undef API_UNIT
    for (const auto& c : useragent::ApiCommands) {
        ASSERT_NE(api.GetService(c.id), nullptr) << c.name;
        EXPECT_EQ(CameraService()->GetService(c.id), nullptr) << c.name;
    }
    for (uint64_t id : cameraIds()) EXPECT_EQ(api.GetService(id), nullptr) << id;
    for (uint64_t id : kConnectionIds) EXPECT_EQ(api.GetService(id), nullptr) << id;
}

struct NatProbeCtl : qerpc::Rpcer<NatProbe::Req, NatProbe::Resp> {
    void DestructHandle(const qerpc::RPCConnPtr&, packets::CmdPacket&, int64_t) override {}
    Status ReqHandle(const qerpc::RPCConnPtr&, packets::CmdPacket&, NatProbe::Req&) override { return Ok(); }
    Status RespHandle(const qerpc::RPCConnPtr&, packets::CmdPacket&, NatProbe::Resp&) override { return Ok(); }
};

TEST(CameraRegistry, RegisteringAConnectionRecordAgainReplacesItsQuietController) {
    auto svc = CameraService();
    auto* before = svc->GetService(NatProbe::kCmdID);
    ASSERT_NE(before, nullptr);
    auto mine = std::make_shared<NatProbeCtl>();
    NatProbe::RegisterService(*svc, mine);
    auto* after = svc->GetService(NatProbe::kCmdID);
    ASSERT_EQ(after, before);  // the one record of the process
    auto slot = after->Hanlder.Load();
    auto* held = std::any_cast<NatProbe::RpcerPtr>(&slot);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->get(), mine.get());
}

TEST(CameraRegistry, AnExecTimetaskCMDAnswerDecodes) {
    qerpc_peer::CameraMode::Config cfg;
    cfg.key = testsupport::RunKey();
    qerpc_peer::CameraMode cam(cfg);
    std::string error;
    ASSERT_TRUE(cam.Start(error)) << error;
    ASSERT_TRUE(cam.ScriptJson(ExecTimetaskCMD::kCmdID, R"({"result":3,"ttcmd":{"ttid":7}})", error)) << error;
    auto conn = qerpc::DailNoReconn("tcp://127.0.0.1:" + std::to_string(cam.Port()), {}, CameraService(), 30s, nullptr);
    ASSERT_TRUE(conn.ok()) << conn.error().text();
    ExecTimetaskCMD::Req req;
    req.mutable_ttcmd()->set_ttid(7);
    auto r = ExecTimetaskCMD::NewExecTimetaskCMDClient(conn.value()).QECall(Context::Background(), req);
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(r.value().resp->result(), 3);
    EXPECT_EQ(r.value().resp->ttcmd().ttid(), 7);
    (void)conn.value()->Close();
    cam.Stop();
}

}  // namespace
}  // namespace pellwin::uauser
