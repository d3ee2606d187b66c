// A session's creation against the fake directory, the fake NAT servers and
// the gateway stub: what each of them is asked. The NAT record and the port
// mapping are the process's own, so this program makes the first session.
#include <gtest/gtest.h>

#include "base/glbs/GetServersByUser.pb.h"
#include "common/global/conf.h"
#include "common/global/global.h"
#include "fake_glbs.h"
#include "fake_nat.h"
#include "fake_http/igd_stub.h"
#include "model/session.h"
#include "model/sessiontasks.h"
#include "peer_proto.h"
#include "ravlink/ravlinknat/NatTest1.pb.h"
#include "support/run_key.h"
#include "testsupport/wait.h"
#include "uauser/conncache/conncache.h"
#include "uauser/directory_rig.h"

namespace pellwin::model {
namespace {

using namespace std::chrono_literals;
using ostrel::testsupport::waitUntil;

TEST(CreateSessionRemote, AsksTheDirectoryTheNatServersAndTheGateway) {
    fake_nat::FakeNat::Config ncfg;
    ncfg.key = testsupport::RunKey();
    ncfg.upnp = 1;
    fake_nat::FakeNat nat(ncfg);
    std::string error;
    ASSERT_TRUE(nat.Start(error)) << error;
    ::common::ResSrv natSrv;
    natSrv.set_res_srv(uauser::kSrvNat);
    natSrv.set_ipaddr("127.0.0.1");
    natSrv.add_ports(nat.Port());
    auto dir = uauser::testing::StartDirectory("udp", "cid", "csecret", {natSrv});
    fake_http::IgdStub gw;
    ASSERT_TRUE(gw.start({}));

    const auto saved = global::PrivateConf;
    global::PrivateConf.GlbsPorts = {dir->Port()};
    global::PrivateConf.UpnpIgdUrl = gw.descriptionUrl();

    CreateSession::Req req;
    req.set_user("alice");
    req.set_pass("alice-pass");
    req.set_client_id("cid");
    req.set_client_seckey("csecret");
    req.set_iotgw("127.0.0.1");
    req.set_glbs("127.0.0.1");
    auto [resp, code, err] = MCreateSession(qorvtx::Context::Background(), req);
    EXPECT_EQ(code, 0u);
    EXPECT_FALSE(err.has_value());
    ASSERT_NE(resp, nullptr);
    EXPECT_EQ(resp->session_id().size(), 36u);
    EXPECT_EQ(resp->expired_time(), 0);

    {
        auto si = global::SessionCache.Get(resp->session_id());
        ASSERT_TRUE(si.ok());
        const auto port = std::to_string(dir->Port());
        EXPECT_EQ(si.value()->UserConfig->GlbsAddrs(),
                  (std::vector<std::string>{"udp://127.0.0.1:" + port, "tcp://127.0.0.1:" + port}));
        EXPECT_TRUE(si.value()->UserConnCache->Server(uauser::kSrvNat)) << "the directory's answer is kept";
    }

    const auto asked = qerpc_peer::Requests<GetServersByUser::Req>(dir->Peer().Frames(), fake_glbs::kServersByUser);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked[0].access_key(), "cid");
    EXPECT_EQ(asked[0].res_srv_size(), 2) << "the NAT and P2P servers";

    ASSERT_TRUE(waitUntil([&] {
        return !qerpc_peer::Requests<NatTest1::Req>(nat.First().Frames(), fake_nat::kNatTest1).empty();
    }));
    EXPECT_EQ(qerpc_peer::Requests<NatTest1::Req>(nat.First().Frames(), fake_nat::kNatTest1)[0].user_id(), "alice");

    ASSERT_TRUE(waitUntil([&] { return !gw.added().empty(); })) << "the gateway maps the camera server";
    EXPECT_EQ(gw.added()[0].protocol, "TCP");

    // The session gone, nothing holds the mapping any more.
    global::SessionCache.Remove(resp->session_id());
    SessionTasks().JoinAll();
    EXPECT_TRUE(waitUntil([&] { return !gw.deletedPorts().empty(); }));

    global::PrivateConf = saved;
    gw.stop();
    dir->Stop();
    nat.Stop();
}

}  // namespace
}  // namespace pellwin::model
