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
#include "iot/qorviotpb/localpacket.h"
#include "qerpc/packets/cipher.h"
#include "logic/lconnblewifiget.h"
#include "logic/lconnblewifiput.h"
#include "logic/lconnblewifiresp.h"
#include "logic_rig.h"
#include "support/log_capture.h"
#include "support/openssl_reference.h"

namespace pellwin::logic::testing {
namespace {

// 32 characters, the key length of AES-256. The test decrypts with the last 16 of them as the
// initial vector.
const std::string kKey = "t3stKeyOfThirtyTwoCharacters0123";

// One cached session whose key is known to the test, so the test can both decrypt requests and
// play the camera. The destructor takes the session out of the global cache, which lets a loop
// build a new one under the same id.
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
        // Called directly and not through Invoke, because the caller may want the reply message
        // itself with its binary fragments, not only its printed form. The reply can be null, so
        // it is tested before each use.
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

// Cuts a body with the codec's own splitter, asking for fragments from index 1 until it refuses
// one. With 20-byte fragments and three bytes of header, a body of 35 bytes gives payloads of 17,
// 17 and 1.
std::vector<Bytes> fragmentsOf(const Bytes& body) {
    uauser::LocalConnData cutter(kKey);
    std::vector<Bytes> out;
    for (int i = 1;; ++i) {
        auto f = cutter.SmallPacketSplitByIdx(body, 20, i);
        if (!f.ok()) break;
        out.push_back(f.value());
    }
    return out;
}

// The camera's answer under the shared key, cut into its fragments.
std::vector<Bytes> answerFragments(const std::vector<std::string>& pstr) {
    // A separate object with the same key plays the camera, so the session under test shares no
    // state with it. The first text is read back as the did and the second as the lsign.
    uauser::LocalConnData camera(kKey);
    auto cmd = uauser::NewSimpleIotCmd("", "", 0);
    cmd.mutable_cmds(0)->set_cid(10008);
    for (const auto& s : pstr) cmd.mutable_cmds(0)->add_pstr(s);
    auto body = camera.Encode(cmd);
    EXPECT_TRUE(body.ok());
    return fragmentsOf(body.value());
}

TEST(LogicBleWifi, TheRequestIsCutIntoFragmentsThatDecryptToTheCommand) {
    testsupport::LogCapture log;
    BleSession s("sess-ble-get");
    // Lengths from 1 to 120 make the encrypted body, and with it the number of fragments, grow
    // from row to row.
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
        // Adding 16 before dividing rounds up: 34 bytes give 50 / 17 = 2 fragments, and 35 give 51
        // / 17 = 3.
        EXPECT_EQ(static_cast<size_t>(n), (body.size() + 16) / 17) << "the fewest fragments of 17 payload bytes";

        ASSERT_GE(body.size(), 2u);
        EXPECT_EQ(body[0], 0x03) << "the shared key";
        // The length is a varint, seven bits per byte with the lowest first, and a set high bit
        // means that more follow. Bytes 0x90 0x01 give 16 + 128 = 144. Afterwards at stands on the
        // first cipher byte, and the size check proves that nothing trails the cipher text.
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
        // The password must not show up in any captured log line, checked after each request.
        for (const auto& line : log.RawLines()) EXPECT_EQ(line.find(pwd), std::string::npos) << line;
    }
}

TEST(LogicBleWifi, TheAnswerCompletesOnItsLastFragmentInAnyOrder) {
    // The lsign is lengthened until the answer fills three fragments, because the orders below use
    // the indices 0, 1 and 2.
    std::string lsign = "ls";
    auto frags = answerFragments({"DEV-0042", lsign});
    while (frags.size() < 3) frags = answerFragments({"DEV-0042", lsign += "s"});
    ASSERT_EQ(frags.size(), 3u);

    // Each order ends on a different fragment, so completion must depend on the whole set being
    // there and not on the highest sequence number arriving.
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

TEST(LogicBleWifi, BadFragmentsAndBrokenAnswersLeaveTheListAsItWas) {
    testsupport::LogCapture log;
    BleSession s("sess-ble-bad");
    // This fragment stays in the list and fixes the total at 3. The case {5, 4, ...} below relies
    // on it: sequence 4 is within its own total of 5 and is refused only against the stored 3.
    ASSERT_EQ(s.put({3, 1, 1, 0xaa}).code, kCodeOK) << "the first of three: the answer is unfinished";
    struct Case {
        const char* name;
        Bytes fragment;
        const char* error;  // none: the frame reader's text, whatever it says
    } refused[] = {
        {"sequence above its own total", {2, 3, 1, 0xaa}, nullptr},
        {"sequence above the first fragment's total", {5, 4, 1, 0xaa}, "seq: 4, 大于total: 3"},
        {"sequence 0", {3, 0, 1, 0xaa}, "Seq: 0, 序号从1开始"},
        {"fewer than three bytes", {1, 1}, "EOF"},
        {"length not the payload's", {1, 1, 5, 0xaa}, nullptr},
        {"longer than the fragment size", Bytes(25, 0x01), nullptr},
        {"nothing", {}, nullptr},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        auto out = s.put(c.fragment);
        EXPECT_EQ(out.code, kCodeLocalCodec);
        if (c.error) EXPECT_EQ(out.error.value_or(""), c.error);
        EXPECT_EQ(out.reply, "");
    }

    // Answers whose fragments are all there but read as no answer: the
    // completing fragment is refused and taken back.
    struct Broken {
        const char* name;
        std::vector<Bytes> fragments;
        const char* error;  // the start of the reason
    };
    qorviotpb::Iotpb noCommand;  // the codec encodes no such command: packed by hand
    qorviotpb::LocalPacket packet;
    packet.EncType = packets::kEncAES256CBC;
    // The packet keeps a pointer, so noCommand has to live until Pack has run.
    packet.IPB = &noCommand;
    auto encoded = packet.Pack(kKey);
    ASSERT_TRUE(encoded.ok()) << encoded.error().text();
    // The last row is a single complete fragment: total 1, sequence 1, length 4. Its body names
    // the shared key and a cipher length of 2, which is no whole AES block, so decoding fails.
    const std::vector<Broken> broken = {
        {"one text", answerFragments({"DEV-1"}), "len(icmd.Cmds[0].Pstr) < 2, 参数错误"},
        {"no command", fragmentsOf(encoded.value()), "len(icmd.Cmds) == 0, is nil"},
        {"not under the key", {{1, 1, 4, 0x03, 0x02, 0xde, 0xad}}, "t.Decode(out), "},
    };
    for (const auto& c : broken) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(s.get("net", "pw").code, kCodeOK);
        // The fragments before the last are accepted, since nothing is decoded until the set is
        // complete. The error therefore has to come from the completing put.
        for (size_t i = 0; i + 1 < c.fragments.size(); ++i) ASSERT_EQ(s.put(c.fragments[i]).code, kCodeOK);
        auto out = s.put(c.fragments.back());
        EXPECT_EQ(out.code, kCodeLocalCodec);
        EXPECT_EQ(out.error.value_or("").rfind(c.error, 0), 0u) << out.error.value_or("");
        // Had the refused fragment stayed, the list would still be complete and this read would
        // meet the broken answer again. An OK with an empty reply shows that it was taken out.
        auto again = s.resp();
        EXPECT_EQ(again.code, kCodeOK) << "the list is unfinished again";
        EXPECT_EQ(again.reply, "");
    }
    EXPECT_TRUE(log.Has("len(icmd.Cmds[0].Pstr) < 2, 参数错误.", "warn"));

    // A good answer after a broken last fragment: the repeated fragment
    // replaces nothing that was refused.
    ASSERT_EQ(s.get("net", "pw").code, kCodeOK);
    auto good = answerFragments({"DEV-2", "sign"});
    for (size_t i = 0; i + 1 < good.size(); ++i) ASSERT_EQ(s.put(good[i]).code, kCodeOK);
    // The length byte is set to match the shortened payload, so the fragment passes the frame
    // check and fails only when the joined answer is decoded. The untouched fragment must then
    // still complete the list.
    Bytes spoilt = good.back();  // a cipher text cut short of its block
    spoilt.pop_back();
    spoilt[2] = static_cast<uint8_t>(spoilt.size() - 3);
    EXPECT_EQ(s.put(spoilt).code, kCodeLocalCodec);
    EXPECT_EQ(s.put(good.back()).reply, "did: \"DEV-2\" lsign: \"sign\"");
}

TEST(LogicBleWifi, TheListHoldsAtMostOneMessagesWorthOfFragments) {
    BleSession s("sess-ble-full");
    // The same fragment is sent 255 times and accepted each time, so repeats take up room too.
    // With only sequence 1 of 255 present the message never completes, and the list fills without
    // a decode.
    for (int i = 0; i < 255; ++i) ASSERT_EQ(s.put({255, 1, 1, 0xaa}).code, kCodeOK) << i;
    // A sequence not seen before, so the refusal is due to the list's size alone. 255 is also the
    // largest total that the one-byte field can hold.
    auto full = s.put({255, 2, 1, 0xbb});
    EXPECT_EQ(full.code, kCodeLocalCodec);
    EXPECT_EQ(full.error.value_or(""), "len: 255, 超过SmallPacket允许的分包最大数");
    ASSERT_EQ(s.get("net", "pw").code, kCodeOK);
    EXPECT_EQ(s.put({255, 2, 1, 0xbb}).code, kCodeOK) << "a new exchange starts an empty list";
}

TEST(LogicBleWifi, PutsOfOneSessionAtOnceKeepEveryFragment) {
    BleSession s("sess-ble-many");
    ASSERT_EQ(s.get("net", "pw").code, kCodeOK);
    std::string lsign = "ls";
    auto frags = answerFragments({"DEV-7", lsign});
    while (frags.size() < 3) frags = answerFragments({"DEV-7", lsign += "s"});
    std::vector<std::thread> callers;
    // One thread per fragment, each sending only its own ten times, so the answer can complete
    // only from fragments put by different threads. Three fragments make 30 puts, far below the
    // limit of 255. Single results are ignored, as which put completes the answer depends on
    // timing; the read after the joins decides.
    for (const auto& f : frags)
        callers.emplace_back([&s, f] {
            for (int k = 0; k < 10; ++k) (void)s.put(f);
        });
    for (auto& t : callers) t.join();
    EXPECT_EQ(s.resp().reply, "did: \"DEV-7\" lsign: \"" + lsign + "\"");
}

}  // namespace
}  // namespace pellwin::logic::testing
