// The camera connection over the LAN against the qerpc peer's camera mode:
// the dial and its refusals, the pool, the once-only close, the watchdog,
// the reads and the writes.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "CustomCmd.qerpc.h"
#include "ravlink/ravlinkp2p/ConnHB.qerpc.h"
#include "ravlink/ravlinkp2p/SyncConn.qerpc.h"
#include "ravlink_support.h"
#include "uauser/conninfo.h"
#include "uauser/lanauth.h"

namespace pellwin::uauser::testing {
namespace {

using ostrel::testsupport::waitUntil;

struct Dialled {
    std::shared_ptr<RecordingSdkCB> sdk = std::make_shared<RecordingSdkCB>();
    std::shared_ptr<RecordingCloseCB> closes = std::make_shared<RecordingCloseCB>();
    ConfigPtr conf;
    LanCamera camera;
    LocalDevs local;
    RavlinkPtr link;

    explicit Dialled(const std::string& did, const std::string& kit = kNewKit,
                     std::optional<qerpc_peer::LanAuthScript> s = std::nullopt,
                     int failhb = 38, int64_t hbms = 500)
        : conf(TestConfig(sdk)), camera(did, kit, s) {
        conf->failhb = failhb;
        conf->hbms = hbms;
        local.SetDevs({camera.dev});
        link = NewRavlink(conf, std::make_shared<ConnCache>(conf), did, closes);
    }
    ~Dialled() {
        if (link) (void)link->Close();
    }
};

// A command the camera answers (an empty response by default) and how it
// went, within the call's own bound.
bool CommandAnswered(const RavlinkPtr& link, int64_t boundMs) {
    std::dynamic_pointer_cast<qerpc::TCPCliConn>(link->GetConn())->SyncWriteTimeoutMs.store(boundMs);
    CustomCmd::Req req;
    req.add_arg_int32(5);
    req.add_arg_string("a payload the cipher must carry");
    auto r = CustomCmd::NewCustomCmdClient(link->GetConn()).QECall(Context::Background(), req);
    return r.ok() && r.value().packet->Code == 0;
}

TEST(RavlinkLanDial, ConnectsAuthenticatesAndPools) {
    Dialled d("cam-lan-1");
    auto addr = d.link->LanDailByDid(d.local);
    ASSERT_TRUE(addr.ok()) << addr.error().text();
    EXPECT_EQ(addr.value(), "127.0.0.1");
    EXPECT_EQ(d.link->State(), Ravlink::kStateConnected);
    EXPECT_EQ(d.link->Type(), "local");
    EXPECT_EQ(d.link->Localip(), "127.0.0.1");
    EXPECT_EQ(d.link->code.load(), 0u);
    EXPECT_EQ(d.conf->PoolGet("cam-lan-1"), std::static_pointer_cast<void>(d.link));
    EXPECT_EQ(d.conf->GetSign("cam-lan-1"), kSalt);
    EXPECT_EQ(d.link->GetDid(), "cam-lan-1");

    auto seen = d.camera.cam->LanAuths();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].frameIndex, 0u) << "LanAuth is the first packet";
    EXPECT_EQ(seen[0].user, "cam-lan-1");
    EXPECT_EQ(seen[0].channel, 0);
    EXPECT_TRUE(seen[0].proofValid);
    EXPECT_TRUE(LanProofMatches("cam-lan-1", kSalt, seen[0].pwd));
    EXPECT_NE(seen[0].pwd, kSalt);

    // A second dial of a connected link does nothing.
    EXPECT_TRUE(d.link->Dail(d.local).ok());
    EXPECT_EQ(d.camera.cam->LanAuths().size(), 1u);
}

TEST(RavlinkLanDial, PlainSaltGoesAsItIs) {
    qerpc_peer::LanAuthScript s;
    s.salt = "$L1$00112233445566778899aabbccddeeff";
    Dialled d("cam-lan-plain", kNewKit, s);
    d.camera.dev.Lsign = s.salt;
    d.local.SetDevs({d.camera.dev});
    ASSERT_TRUE(d.link->LanDailByDid(d.local).ok());
    auto seen = d.camera.cam->LanAuths();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].pwd, s.salt);
    EXPECT_TRUE(seen[0].proofValid);
}

TEST(RavlinkLanDial, KeyOfNewerKitsOnly) {
    struct Case {
        const char* kit;
        bool cameraSwitches;
        bool answered;
    };
    const Case cases[] = {
        {kNewKit, true, true},    // the agent takes the handed-out key as the camera does
        {kOldKit, false, true},   // both stay on the default key
        {kOldKit, true, false},   // the camera switched, the agent rightly did not: refused
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kit) + (c.cameraSwitches ? " switching" : " staying"));
        qerpc_peer::LanAuthScript s;
        s.switchKey = c.cameraSwitches;
        // No heartbeats: the command is the agent's only frame after LanAuth.
        Dialled d("cam-key-" + std::to_string(n++), c.kit, s, 1);
        ASSERT_TRUE(d.link->LanDailByDid(d.local).ok());
        auto unreadable = [&] {
            size_t k = 0;
            for (const auto& f : d.camera.cam->Peer().Frames()) k += !f.error.empty();
            return k;
        };
        if (c.answered) {
            // The bound only guards against a hang: a loaded machine may be slow.
            EXPECT_TRUE(CommandAnswered(d.link, 20000));
        } else {
            // Refused: the camera cannot read the command at all, so the
            // call's bound passes unanswered.
            EXPECT_FALSE(CommandAnswered(d.link, 500));
            EXPECT_TRUE(waitUntil([&] { return unreadable() == 1; })) << "the camera read the command";
        }
        EXPECT_EQ(unreadable(), 0u + !c.answered);
        const Bytes key = d.link->GetConn()->GetFixAESKey();
        EXPECT_EQ(!key.empty(), std::string(c.kit) == kNewKit);
    }
}

TEST(RavlinkLanDial, RefusalsAndSilence) {
    {
        Dialled d("cam-known");
        auto r = d.link->LanDailByDid(LocalDevs());
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().text().rfind("localDevs.GetDevByDid(cam-known), ", 0), 0u) << r.error().text();
    }
    struct Case {
        uint64_t refuse;
        bool silent;
        uint64_t code;
    };
    const Case cases[] = {{51, false, 51}, {103, false, 103}, {104, false, 104}, {0, true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        qerpc_peer::LanAuthScript s;
        s.refuse = c.refuse;
        s.silent = c.silent;
        const std::string did = "cam-refuse-" + std::to_string(c.code);
        Dialled d(did, kNewKit, s);
        auto r = d.link->LanDailByDid(d.local);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.value(), "127.0.0.1") << "the address comes back whatever the outcome";
        EXPECT_EQ(d.link->code.load(), c.code);
        EXPECT_EQ(d.link->State(), Ravlink::kStateIdle);
        EXPECT_EQ(d.conf->GetSign(did), "");
        EXPECT_EQ(d.conf->PoolGet(did), nullptr);
        auto dialled = d.link->Dail(d.local);
        EXPECT_FALSE(dialled.ok());
        EXPECT_EQ(d.link->code.load(), c.code);
        EXPECT_EQ(d.closes->Count(), 0u);
    }
}

TEST(RavlinkPool, OneObjectPerDidFirstCallbackKept) {
    auto sdk = std::make_shared<RecordingSdkCB>();
    auto conf = TestConfig(sdk);
    auto first = std::make_shared<RecordingCloseCB>();
    auto second = std::make_shared<RecordingCloseCB>();
    auto cache = std::make_shared<ConnCache>(conf);
    LanCamera camera("cam-pool", kNewKit);
    LocalDevs local;
    local.SetDevs({camera.dev});
    auto a = NewRavlink(conf, cache, "cam-pool", first);
    auto b = NewRavlink(conf, cache, "cam-pool", second);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->State(), Ravlink::kStateIdle);
    EXPECT_EQ(a->Userid(), "user-1");
    ASSERT_TRUE(a->LanDailByDid(local).ok());
    EXPECT_TRUE(a->Close().ok());
    EXPECT_EQ(first->Count(), 1u);
    EXPECT_EQ(second->Count(), 0u);
    EXPECT_EQ(conf->PoolGet("cam-pool"), nullptr);
    auto next = NewRavlink(conf, cache, "cam-pool", second);
    EXPECT_NE(next, a) << "a closed link has left the pool";
    EXPECT_TRUE(next->Close().ok());
}

TEST(RavlinkClose, OnceFromThreeThreads) {
    Dialled d("cam-close");
    ASSERT_TRUE(d.link->LanDailByDid(d.local).ok());
    const std::string text = d.link->String();
    std::atomic<int> ok{0}, closedAlready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&] {
            auto st = d.link->Close();
            if (st.ok()) ++ok;
            else if (st.error().text() == "conn is close") ++closedAlready;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(ok.load(), 1);
    EXPECT_EQ(closedAlready.load(), 2);
    auto calls = d.closes->Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].userid, "user-1");
    EXPECT_EQ(calls[0].did, "cam-close");
    EXPECT_EQ(calls[0].text, text);
    EXPECT_EQ(d.link->State(), Ravlink::kStateIdle);
    EXPECT_TRUE(d.link->GetConn()->IsClose() || waitUntil([&] { return d.link->GetConn()->IsClose(); }));
    EXPECT_TRUE(waitUntil([&] { return d.camera.cam->Peer().Live() == 0; }));
    EXPECT_EQ(d.conf->PoolGet("cam-close"), nullptr);
}

TEST(RavlinkClose, NeverDialledHasNoCallback) {
    Dialled d("cam-idle-close");
    EXPECT_TRUE(d.link->Close().ok());
    EXPECT_EQ(d.link->Close().error().text(), "conn is close");
    EXPECT_EQ(d.closes->Count(), 0u);
    EXPECT_EQ(d.conf->PoolGet("cam-idle-close"), nullptr);
}

TEST(RavlinkWatchdog, SilentCameraIsClosedOnce) {
    Dialled d("cam-hb-silent", kNewKit, std::nullopt, 4, 100);
    ASSERT_TRUE(d.link->LanDailByDid(d.local).ok());
    d.camera.cam->SetHeartbeatAnswers(false);
    // The close callback comes before the close has finished.
    ASSERT_TRUE(waitUntil([&] { return d.closes->Count() == 1 && d.link->State() == Ravlink::kStateIdle; }, 10000));
    EXPECT_EQ(d.link->Close().error().text(), "conn is close");
    EXPECT_EQ(d.closes->Count(), 1u);
}

TEST(RavlinkWatchdog, AnsweringCameraStaysOpen) {
    Dialled d("cam-hb-alive", kNewKit, std::nullopt, 4, 100);
    ASSERT_TRUE(d.link->LanDailByDid(d.local).ok());
    auto beats = [&] {
        size_t n = 0;
        for (const auto& f : d.camera.cam->Peer().Frames())
            if (f.cmdId == 107 && f.rpcType == packets::kRPCRequest) ++n;
        return n;
    };
    // Thirty beats are three seconds at this interval, with four misses
    // allowed in a row.
    ASSERT_TRUE(waitUntil([&] { return beats() >= 30; }, 20000));
    EXPECT_EQ(d.link->State(), Ravlink::kStateConnected);
    EXPECT_EQ(d.closes->Count(), 0u);
    EXPECT_GE(d.link->GetConnInfo().RTT, 0);
    EXPECT_EQ(d.link->GetConnInfo().ConnType, "local");
}

TEST(RavlinkWatchdog, DroppedSocketClosesWithAndWithoutBeats) {
    for (int failhb : {4, 1}) {
        SCOPED_TRACE(failhb);
        Dialled d("cam-hb-drop-" + std::to_string(failhb), kNewKit, std::nullopt, failhb, 100);
        ASSERT_TRUE(d.link->LanDailByDid(d.local).ok());
        d.camera.cam->Peer().DropConnections();
        ASSERT_TRUE(
            waitUntil([&] { return d.closes->Count() == 1 && d.link->State() == Ravlink::kStateIdle; }, 10000));
        EXPECT_EQ(d.closes->Count(), 1u);
    }
}

TEST(RavlinkKeepAlive, CameraRequestsAreAnswered) {
    Dialled d("cam-keepalive");
    ASSERT_TRUE(d.link->LanDailByDid(d.local).ok());
    ASSERT_TRUE(d.camera.WaitSwitchedKey());
    ConnHB::Req hb;
    hb.set_time_ms(123456789);
    hb.set_ans_seq(7);
    const std::string hbWire = hb.SerializeAsString();
    auto seq = d.camera.cam->RequestRaw(ConnHB::kCmdID, Bytes(hbWire.begin(), hbWire.end()));
    ASSERT_TRUE(seq.ok());
    auto answer = d.camera.cam->WaitAnswer(seq.value(), 10s);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->frame.code, 0u);
    ConnHB::Resp resp;
    ASSERT_TRUE(resp.ParseFromArray(answer->frame.payload.data(), static_cast<int>(answer->frame.payload.size())));
    EXPECT_EQ(resp.time_ms(), 123456789);
    EXPECT_EQ(resp.wifi_dbm(), -30);
    EXPECT_GT(resp.time_resp_ts(), 0);

    for (int flag : {1, -1}) {
        SyncConn::Req sync;
        sync.set_sync_flag(flag);
        const std::string w = sync.SerializeAsString();
        auto s = d.camera.cam->RequestRaw(SyncConn::kCmdID, Bytes(w.begin(), w.end()));
        ASSERT_TRUE(s.ok());
        auto a = d.camera.cam->WaitAnswer(s.value(), 10s);
        ASSERT_TRUE(a.has_value());
        SyncConn::Resp sr;
        ASSERT_TRUE(sr.ParseFromArray(a->frame.payload.data(), static_cast<int>(a->frame.payload.size())));
        EXPECT_EQ(sr.sync_flag(), flag);
    }
}

TEST(RavlinkReads, TextsPerState) {
    auto sdk = std::make_shared<RecordingSdkCB>();
    auto conf = TestConfig(sdk);
    auto cache = std::make_shared<ConnCache>(conf);
    LanCamera one("cam-text-1", kNewKit), two("cam-text-2", kNewKit);
    LocalDevs local;
    local.SetDevs({one.dev, two.dev});
    auto a = NewRavlink(conf, cache, "cam-text-1", nullptr);
    auto b = NewRavlink(conf, cache, "cam-text-2", nullptr);
    EXPECT_EQ(a->String(), "cc/conn is nil, return");
    EXPECT_EQ(a->GetDid(), "");
    EXPECT_EQ(a->GetConnInfo().ConnTimems, 0);
    EXPECT_EQ(a->GetConnInfo().ConnType, "");
    EXPECT_EQ(a->GoGetLastCmd70().error().text(), "conn is nil");
    ASSERT_TRUE(a->LanDailByDid(local).ok());
    ASSERT_TRUE(b->LanDailByDid(local).ok());
    EXPECT_NE(a->String(), b->String());

    EXPECT_EQ(a->GoGetLastCmd70().error().text(), "LastCmd70 is nil");
    auto attr = a->GetConn()->GetAttr();
    ASSERT_TRUE(attr.ok());
    auto info = std::any_cast<ConnInfoPtr>(attr.value());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->RemoteDid, "cam-text-1");
    info->SetLastCmd70(std::make_shared<::common::QeiotCmd>());
    EXPECT_EQ(a->GoGetLastCmd70().error().text(), "LastCmd70.Cmds is nil");
    auto cmd = std::make_shared<::common::QeiotCmd>();
    cmd->add_cmds()->set_cid(70);
    info->SetLastCmd70(cmd);
    ASSERT_TRUE(a->GoGetLastCmd70().ok());
    EXPECT_EQ(a->GoGetLastCmd70().value().cid(), 70);

    conf->SetDeinit();
    EXPECT_EQ(a->String(), "conf.deinit is true, return");
    (void)a->Close();
    (void)b->Close();
}

TEST(RavlinkWrites, NeverDialledAndClosed) {
    Dialled d("cam-writes");
    CallAVPacket av;
    av.AVFormat = 101;
    av.Payload = Bytes(32, 1);
    const Bytes data(32, 2);
    auto all = [&] {
        return std::vector<Status>{d.link->WriteAVData(av), d.link->WriteAVQueue(av),
                                   d.link->WriteCustomerData(data), d.link->WriteFileData(1, 0, 0, data)};
    };
    for (const auto& st : all()) EXPECT_EQ(st.error().text(), "conn is nil");
    ASSERT_TRUE(d.link->LanDailByDid(d.local).ok());
    for (const auto& st : all()) EXPECT_TRUE(st.ok()) << st.error().text();
    ASSERT_TRUE(d.link->Close().ok());
    for (const auto& st : all()) EXPECT_EQ(st.error().text(), "当前连接已经断开");
}

TEST(RavlinkWrites, FileDataEncryptsItsLead) {
    Dialled d("cam-file");
    ASSERT_TRUE(d.link->LanDailByDid(d.local).ok());
    Bytes data(40);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    EXPECT_EQ(d.link->WriteFileData(9, 100, 41, data).error().text(), "加密长度超过buf长度");
    ASSERT_TRUE(d.link->WriteFileData(9, 100, 16, data).ok());
    qerpc_peer::Frame got;
    ASSERT_TRUE(d.camera.cam->Peer().WaitFrames(
        [&](const std::vector<qerpc_peer::Frame>& fs) {
            for (const auto& f : fs)
                if (f.file) {
                    got = f;
                    return true;
                }
            return false;
        },
        10s));
    EXPECT_EQ(got.file->fileId, 9u);
    EXPECT_EQ(got.file->offset, 100u);
    EXPECT_EQ(got.file->encLength, 16u);
    EXPECT_EQ(got.payload, data);
    // What travelled: the first 16 bytes not as they were, the rest plain.
    ASSERT_GE(got.raw.size(), data.size());
    const Bytes tail(got.raw.end() - 24, got.raw.end());
    EXPECT_EQ(tail, Bytes(data.begin() + 16, data.end()));
    EXPECT_NE(Bytes(got.raw.end() - 40, got.raw.end() - 24), Bytes(data.begin(), data.begin() + 16));
}

TEST(RavlinkWrites, AVDataNumberingWraps) {
    // No heartbeats: the camera is busy reading for a while, which is not
    // what this test is about.
    Dialled d("cam-seq", kNewKit, std::nullopt, 1);
    ASSERT_TRUE(d.link->LanDailByDid(d.local).ok());
    CallAVPacket av;
    av.AVFormat = 1;
    av.Payload = Bytes(4, 9);
    constexpr int kCount = 65536;
    for (int i = 0; i < kCount; ++i) ASSERT_TRUE(d.link->WriteAVData(av).ok());
    // The frames only grow: each look reads the new ones alone.
    std::vector<uint64_t> seqs;
    size_t seen = 0;
    ASSERT_TRUE(d.camera.cam->Peer().WaitFrames(
        [&](const std::vector<qerpc_peer::Frame>& fs) {
            for (; seen < fs.size(); ++seen)
                if (fs[seen].av) seqs.push_back(fs[seen].seq);
            return seqs.size() >= static_cast<size_t>(kCount);
        },
        120s));
    EXPECT_EQ(seqs.front(), 1u);
    EXPECT_EQ(seqs[65534], 65535u);
    EXPECT_EQ(seqs[65535], 1u);
    // A packet with its own number keeps it.
    av.AVSeq = 777;
    ASSERT_TRUE(d.link->WriteAVData(av).ok());
    EXPECT_TRUE(d.camera.cam->Peer().WaitFrames(
        [](const std::vector<qerpc_peer::Frame>& fs) { return fs.back().av && fs.back().seq == 777; }, 10s));
}

}  // namespace
}  // namespace pellwin::uauser::testing
