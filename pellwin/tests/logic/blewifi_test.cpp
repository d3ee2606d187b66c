// ctest-labels: tsan
// The BLE provisioning messages: the request cut into 20-byte fragments
// that an independent AES-256-CBC pass reads back, the camera's answer put
// together from fragments in any order, and refused fragments.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <thread>

#include "ConnBleWifiGet.pb.h"
#include "ConnBleWifiPut.pb.h"
#include "ConnBleWifiResp.pb.h"
#include "iot/qorviotpb/convert.h"
#include "logic/lconnblewifiget.h"
#include "logic/lconnblewifiput.h"
#include "logic/lconnblewifiresp.h"
#include "logic_rig.h"
#include "support/log_capture.h"
#include "support/openssl_reference.h"

namespace pellwin::logic::testing {
namespace {

const std::string kKey = "t3stKeyOfThirtyTwoCharacters0123";

struct BleSession {
    global::SessionInfoPtr session;
    qorvtx::ContextPtr ctx;

    explicit BleSession(const std::string& id) {
        session = testsupport::AddSession("user-ble", id);
        session->BleWifi = std::make_shared<uauser::LocalConnData>(kKey);
        ctx = RequestContext(session);
    }
    ~BleSession() { global::SessionCache.Remove(session->SessionID); }

    Outcome get(const std::string& ssid, const std::string& pwd, ConnBleWifiGet::Resp* out = nullptr) {
        ConnBleWifiGet::Req req;
        req.set_session_id(session->SessionID);
        req.set_ssid(ssid);
        req.set_ssid_pwd(pwd);
        auto [reply, code, err] = LConnBleWifiGet(ctx, nullptr, nullptr, req);
        if (out && reply) *out = *reply;
        return {reply ? reply->ShortDebugString() : "", code, err ? std::optional(err->text()) : std::nullopt};
    }
    Outcome put(const Bytes& fragment) {
        ConnBleWifiPut::Req req;
        req.set_session_id(session->SessionID);
        req.set_ble_data(std::string(fragment.begin(), fragment.end()));
        return Invoke(&LConnBleWifiPut, ctx, req);
    }
    Outcome resp() {
        ConnBleWifiResp::Req req;
        req.set_session_id(session->SessionID);
        return Invoke(&LConnBleWifiResp, ctx, req);
    }
};

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The camera's answer under the shared key, cut into its fragments.
std::vector<Bytes> answerFragments(const std::vector<std::string>& pstr) {
    uauser::LocalConnData camera(kKey);
    auto cmd = uauser::NewSimpleIotCmd("", "", 0);
    cmd.mutable_cmds(0)->set_cid(10008);
    for (const auto& s : pstr) cmd.mutable_cmds(0)->add_pstr(s);
    auto body = camera.Encode(cmd);
    EXPECT_TRUE(body.ok());
    std::vector<Bytes> out;
    for (int i = 1;; ++i) {
        auto f = camera.SmallPacketSplitByIdx(body.value(), 20, i);
        if (!f.ok()) break;
        out.push_back(f.value());
    }
    return out;
}

TEST(LogicBleWifi, TheRequestIsCutIntoFragmentsThatDecryptToTheCommand) {
    testsupport::LogCapture log;
    BleSession s("sess-ble-get");
    const std::vector<std::string> ssids{"a", "home-network", std::string(40, 'n'), std::string(120, 'w')};
    for (const std::string& ssid : ssids) {
        const std::string pwd = "pass-" + ssid.substr(0, 3) + "-9x";
        ConnBleWifiGet::Resp reply;
        auto out = s.get(ssid, pwd, &reply);
        ASSERT_EQ(out.code, kCodeOK) << out.error.value_or("");
        ASSERT_GT(reply.ble_data_size(), 0);

        Bytes body;
        const int n = reply.ble_data_size();
        for (int i = 0; i < n; ++i) {
            const Bytes f = bytesOf(reply.ble_data(i));
            ASSERT_GE(f.size(), 4u);
            ASSERT_LE(f.size(), 20u);
            EXPECT_EQ(f[0], n) << "total";
            EXPECT_EQ(f[1], i + 1) << "sequence from 1";
            EXPECT_EQ(f[2], f.size() - 3) << "payload length";
            if (i + 1 < n) {
                EXPECT_EQ(f.size(), 20u) << "only the last fragment is short";
            }
            body.insert(body.end(), f.begin() + 3, f.end());
        }
        EXPECT_EQ(static_cast<size_t>(n), (body.size() + 16) / 17) << "the fewest fragments of 17 payload bytes";

        ASSERT_GE(body.size(), 2u);
        EXPECT_EQ(body[0], 0x03) << "the shared key";
        size_t at = 1, len = 0;
        for (int shift = 0; at < body.size(); shift += 7) {
            len |= static_cast<size_t>(body[at] & 0x7f) << shift;
            if (!(body[at++] & 0x80)) break;
        }
        ASSERT_EQ(body.size(), at + len);
        const Bytes k = bytesOf(kKey);
        const Bytes iv(k.begin() + 16, k.end());
        const Bytes plain =
            testsupport::EvpCipher(EVP_aes_256_cbc(), false, true, k, iv, Bytes(body.begin() + at, body.end()));
        qorviotpb::Iotpb ipb;
        ASSERT_TRUE(ipb.Unpack(plain).ok()) << ssid;
        const auto cmd = qorviotpb::ConvertToQeiotCmd(ipb);
        EXPECT_TRUE(cmd.ans());
        ASSERT_EQ(cmd.cmds_size(), 1);
        EXPECT_EQ(cmd.cmds(0).cid(), 10008);
        ASSERT_EQ(cmd.cmds(0).pstr_size(), 3);
        EXPECT_EQ(cmd.cmds(0).pstr(0), ssid);
        EXPECT_EQ(cmd.cmds(0).pstr(1), pwd);
        EXPECT_EQ(cmd.cmds(0).pstr(2), "");
        for (const auto& line : log.RawLines()) EXPECT_EQ(line.find(pwd), std::string::npos) << line;
    }
}

TEST(LogicBleWifi, TheAnswerCompletesOnItsLastFragmentInAnyOrder) {
    std::string lsign = "ls";
    auto frags = answerFragments({"DEV-0042", lsign});
    while (frags.size() < 3) frags = answerFragments({"DEV-0042", lsign += "s"});
    ASSERT_EQ(frags.size(), 3u);

    for (const auto& order : std::vector<std::vector<int>>{{0, 1, 2}, {2, 0, 1}, {1, 2, 0}}) {
        BleSession s("sess-ble-put");
        ASSERT_EQ(s.get("net", "pw").code, kCodeOK);
        for (size_t i = 0; i < order.size(); ++i) {
            auto out = s.put(frags[static_cast<size_t>(order[i])]);
            EXPECT_EQ(out.code, kCodeOK) << out.error.value_or("");
            const std::string want = i + 1 < order.size() ? "" : "did: \"DEV-0042\" lsign: \"" + lsign + "\"";
            EXPECT_EQ(out.reply, want) << "after " << i + 1;
        }
        EXPECT_EQ(s.resp().reply, "did: \"DEV-0042\" lsign: \"" + lsign + "\"") << "read again";
        EXPECT_EQ(s.resp().reply, "did: \"DEV-0042\" lsign: \"" + lsign + "\"") << "and again";
        ASSERT_EQ(s.get("net", "pw").code, kCodeOK);
        EXPECT_EQ(s.resp().reply, "") << "a new exchange forgets the answer";
    }
}

TEST(LogicBleWifi, BadFragmentsAndShortAnswers) {
    testsupport::LogCapture log;
    BleSession s("sess-ble-bad");
    struct Case {
        const char* name;
        Bytes fragment;
    } refused[] = {
        {"sequence above total", {2, 3, 1, 0xaa}},
        {"fewer than three bytes", {1, 1}},
        {"length not the payload's", {1, 1, 5, 0xaa}},
        {"longer than the fragment size", Bytes(25, 0x01)},
        {"nothing", {}},
    };
    for (const auto& c : refused) {
        auto out = s.put(c.fragment);
        EXPECT_EQ(out.code, kCodeLocalCodec) << c.name;
        EXPECT_EQ(out.reply, "") << c.name;
    }
    EXPECT_EQ(s.resp().reply, "") << "no refused fragment was kept";

    auto one = answerFragments({"DEV-1"});
    for (const auto& f : one) EXPECT_EQ(s.put(f).reply, "");
    EXPECT_TRUE(log.Has("len(icmd.Cmds[0].Pstr) < 2, 参数错误.", "warn"));
}

TEST(LogicBleWifi, PutsOfOneSessionAtOnceKeepEveryFragment) {
    BleSession s("sess-ble-many");
    ASSERT_EQ(s.get("net", "pw").code, kCodeOK);
    std::string lsign = "ls";
    auto frags = answerFragments({"DEV-7", lsign});
    while (frags.size() < 3) frags = answerFragments({"DEV-7", lsign += "s"});
    std::vector<std::thread> callers;
    for (const auto& f : frags)
        callers.emplace_back([&s, f] {
            for (int k = 0; k < 10; ++k) (void)s.put(f);
        });
    for (auto& t : callers) t.join();
    EXPECT_EQ(s.resp().reply, "did: \"DEV-7\" lsign: \"" + lsign + "\"");
}

}  // namespace
}  // namespace pellwin::logic::testing
