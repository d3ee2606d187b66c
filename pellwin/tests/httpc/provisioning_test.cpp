// Bluetooth Wi-Fi provisioning and the data-point codec over the HTTP
// routes, on sessions made by CreateSession: the request's packets read back
// with an independent AES pass under the configured key, the camera's answer
// put together from packets in any order, broken packets and answers
// refused with the list left as it was, and data-point frames checked
// against a CRC of the test's own.
#include <openssl/evp.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <random>
#include <set>
#include <thread>

#include "common/global/conf.h"
#include "common/global/global.h"
#include "controller/httpc/postpattern.h"
#include "httpc_fixture.h"
#include "iot/qorviotpb/convert.h"
#include "iot/qorviotpb/iotpb.h"
#include "support/openssl_reference.h"
#include "uauser/localconndata.h"

namespace pellwin::httpc_test {
namespace {

// Base64 turns each started group of 3 bytes into 4 characters, and EVP_EncodeBlock adds a
// terminating zero, hence the extra byte of room. The returned count leaves that zero out, so the
// resize removes it; empty input gives an empty text.
std::string base64(const Bytes& b) {
    std::string out(4 * ((b.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), b.data(), static_cast<int>(b.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

// Decodes whole groups of 4 characters and then takes off the padding. For "AP8=" EVP_DecodeBlock
// reports 3 bytes; the one '=' lowers this to 2, giving 00 FF.
Bytes unbase64(const std::string& s) {
    Bytes out(s.size() / 4 * 3 + 3);
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()));
    EXPECT_GE(n, 0) << s;
    size_t len = n < 0 ? 0 : static_cast<size_t>(n);
    // EVP_DecodeBlock counts the padding as zero bytes.
    for (size_t i = s.size(); i > 0 && s[i - 1] == '='; --i) --len;
    out.resize(len);
    return out;
}

// The body's list of Base64 texts under `key`.
std::vector<Bytes> bytesList(const std::string& body, const char* key) {
    rapidjson::Document d;
    d.Parse(body.c_str());
    std::vector<Bytes> out;
    // The checks run from left to right, so the key is looked up only in a parsed object. A
    // missing key or a null in place of the list is recorded as a failure, and the caller gets an
    // empty vector.
    if (d.HasParseError() || !d.IsObject() || !d.HasMember(key) || !d[key].IsArray()) {
        ADD_FAILURE() << "no list " << key << " in " << body;
        return out;
    }
    for (const auto& v : d[key].GetArray()) out.push_back(unbase64(v.GetString()));
    return out;
}

// CRC-16/XMODEM: polynomial 0x1021, start 0, no reflection.
uint16_t crc16Xmodem(const uint8_t* p, size_t n) {
    // Each byte is XORed into the upper half, then 8 shifts follow. When a 1 leaves at the top,
    // the polynomial is XORed in. The casts cut the result back to 16 bits, because the shifts are
    // done in int.
    uint16_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= static_cast<uint16_t>(p[i] << 8);
        for (int b = 0; b < 8; ++b) crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
    }
    return crc;
}

// A frame as the wire carries it: header, length, sequence, type, payload
// and the CRC of everything before it.
Bytes frame(uint8_t type, const Bytes& payload) {
    // The length counts what follows it: sequence, type, payload and the two CRC bytes, so payload
    // + 4. An empty payload gives 00 04 in a frame of 8 bytes, and a payload of 2 gives 00 06 in a
    // frame of 10.
    Bytes f{0x55, 0xAA, static_cast<uint8_t>((payload.size() + 4) >> 8), static_cast<uint8_t>(payload.size() + 4), 0,
            type};
    f.insert(f.end(), payload.begin(), payload.end());
    const uint16_t crc = crc16Xmodem(f.data(), f.size());
    // The CRC goes on the wire with its high byte first, like the length.
    f.push_back(static_cast<uint8_t>(crc >> 8));
    f.push_back(static_cast<uint8_t>(crc));
    return f;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Gives every test a fresh session, and with it an empty packet list and an empty decode stream.
// The helpers send one route each and put the session id into the body.
class Provisioning : public AgentTest {
protected:
    void SetUp() override {
        // The base class has to be set up first, as the session is made on its agent.
        AgentTest::SetUp();
        sid = agent().CreateSession();
        ASSERT_FALSE(sid.empty());
    }

    Envelope call(Client& c, const std::string& command, const std::string& more) {
        // more holds ready JSON fields without braces. The comma is added only when there are
        // some, so that an empty text still gives a valid object.
        return c.Command(command, Sprintf(R"({"session_id":"%s"%s%s})", sid, more.empty() ? "" : ",", more));
    }
    Envelope get(Client& c, const std::string& ssid, const std::string& pwd) {
        // Both texts go into the JSON as they are, without escaping, so callers must not pass
        // quotes or backslashes.
        return call(c, "ConnBleWifiGet", Sprintf(R"("ssid":"%s","ssid_pwd":"%s")", ssid, pwd));
    }
    Envelope put(Client& c, const Bytes& packet) {
        return call(c, "ConnBleWifiPut", Sprintf(R"("ble_data":"%s")", base64(packet)));
    }
    Envelope decode(Client& c, const Bytes& in, bool clear = false) {
        return call(c, "ConnQorvppDecode",
                    Sprintf(R"("input_bytes":"%s","clear_buffer":%s)", base64(in), clear ? "true" : "false"));
    }

    // The camera's answer under the configured key, cut into packets.
    static std::vector<Bytes> answerPackets(const std::vector<std::string>& pstr) {
        // The camera's side is played by a separate LocalConnData with the same key, so the answer
        // does not depend on any state of the session under test.
        uauser::LocalConnData camera(global::PrivateConf.LocalConnKey);
        auto cmd = uauser::NewSimpleIotCmd("", "", 0);
        cmd.mutable_cmds(0)->set_cid(10008);
        for (const auto& s : pstr) cmd.mutable_cmds(0)->add_pstr(s);
        auto body = camera.Encode(cmd);
        EXPECT_TRUE(body.ok());
        std::vector<Bytes> out;
        // Packets are numbered from 1 and the total is not known beforehand: the loop ends at the
        // first index that cannot be split off. If encoding failed, it does not run and the list
        // stays empty.
        for (int i = 1; body.ok(); ++i) {
            auto f = camera.SmallPacketSplitByIdx(body.value(), 20, i);
            if (!f.ok()) break;
            out.push_back(f.value());
        }
        return out;
    }
    // An answer of exactly three packets.
    static std::vector<Bytes> threePackets(const std::string& did, std::string& lsign) {
        // lsign is also a result: it is lengthened one letter at a time until three packets are
        // needed, and the caller needs its final value to know the expected answer. The cipher
        // grows in blocks of 16 bytes and a packet holds 17, so the count cannot jump from two to
        // four.
        lsign = "sign";
        auto p = answerPackets({did, lsign});
        while (p.size() < 3) p = answerPackets({did, lsign += "s"});
        EXPECT_EQ(p.size(), 3u);
        return p;
    }
    static std::string answerBody(const std::string& did, const std::string& lsign) {
        return Sprintf(R"({"did":"%s","lsign":"%s"})", did, lsign);
    }

    std::string sid;
};

// The reply while the answer is incomplete: result 0 with both fields empty, so a client tells
// "not yet" from the fields and not from an error.
constexpr const char* kEmptyAnswer = R"({"did":"","lsign":""})";

TEST_F(Provisioning, PacketsCarryTheCommandUnderTheConfiguredKey) {
    Client c(agent());
    const std::string ssid = "home-net-7", pwd = "secret-pw-9";
    const Envelope e = get(c, ssid, pwd);
    ASSERT_EQ(e.result, 0u) << e.errorMsg;
    const auto packets = bytesList(e.body, "ble_data");
    // With two packets or more, both a full one and the last one are checked.
    ASSERT_GE(packets.size(), 2u);
    Bytes body;
    for (size_t i = 0; i < packets.size(); ++i) {
        const Bytes& p = packets[i];
        ASSERT_GE(p.size(), 4u);
        // 20 bytes are 3 head bytes (total, sequence, payload length) and up to 17 of payload.
        ASSERT_LE(p.size(), 20u);
        EXPECT_EQ(p[0], packets.size()) << "one total";
        EXPECT_EQ(p[1], i + 1) << "sequence from 1";
        EXPECT_EQ(p[2], p.size() - 3);
        if (i + 1 < packets.size()) {
            EXPECT_EQ(p[2], 17u) << "17 payload bytes but the last";
        }
        body.insert(body.end(), p.begin() + 3, p.end());
    }
    // Adding 16 before dividing by 17 rounds up. A body of 50 bytes gives 66 / 17 = 3 packets, and
    // 52 would give 68 / 17 = 4.
    EXPECT_EQ(packets.size(), (body.size() + 16) / 17);

    // Head byte (shared key, AES-256-CBC), the cipher's length, the cipher.
    ASSERT_GE(body.size(), 2u);
    EXPECT_EQ(body[0], 0x03);
    ASSERT_LT(body[1], 0x80);
    // The body must end with the cipher: one head byte, one length byte and as many bytes as that
    // length says, with nothing after them.
    ASSERT_EQ(body.size(), size_t{2} + body[1]);
    const std::string& keyText = global::PrivateConf.LocalConnKey;
    const Bytes key(keyText.begin(), keyText.end());
    // The initialization vector is not sent. It is the last 16 bytes of the key text, so the other
    // side can work it out from the key alone.
    const Bytes iv(key.end() - 16, key.end());
    const Bytes plain = testsupport::EvpCipher(EVP_aes_256_cbc(), false, true, key, iv, Bytes(body.begin() + 2, body.end()));
    qorviotpb::Iotpb ipb;
    ASSERT_TRUE(ipb.Unpack(plain).ok());
    const auto cmd = qorviotpb::ConvertToQeiotCmd(ipb);
    EXPECT_TRUE(cmd.ans());
    ASSERT_EQ(cmd.cmds_size(), 1);
    EXPECT_EQ(cmd.cmds(0).cid(), 10008);
    // The command has three texts: network, password and an empty third one, which has to be
    // present.
    EXPECT_EQ(std::vector<std::string>(cmd.cmds(0).pstr().begin(), cmd.cmds(0).pstr().end()),
              (std::vector<std::string>{ssid, pwd, ""}));

    // The packet count follows the body's length: ceil(length / 17).
    std::set<size_t> counts;
    // Names of 1, 4, 7 and so on up to 58 letters make bodies of different lengths. The payloads
    // are added up without their 3 head bytes and checked against the packet count.
    for (size_t n = 1; n <= 60; n += 3) {
        const auto more = bytesList(get(c, std::string(n, 'n'), "").body, "ble_data");
        size_t length = 0;
        for (const auto& p : more) length += p.size() - 3;
        EXPECT_EQ(more.size(), (length + 16) / 17) << length;
        counts.insert(more.size());
    }
    // Makes sure that the formula was tried on different counts and did not hold merely because
    // the bodies had the same size.
    EXPECT_GE(counts.size(), 3u) << "bodies of several packet counts were seen";

    const Envelope noSsid = get(c, "", pwd);
    EXPECT_EQ(noSsid.result, 104u);
    EXPECT_EQ(noSsid.errorMsg, "SessionId, Ssid 不能为空");
    ASSERT_TRUE(c.Marker(logs));
    for (const auto& line : logs.RawLines()) {
        EXPECT_EQ(line.find(pwd), std::string::npos) << line;
        // The packet holds the password only in encrypted form, but under a key both sides share,
        // so its Base64 text must not be logged either.
        EXPECT_EQ(line.find(base64(packets[0])), std::string::npos) << "no packet in the log: " << line;
    }
}

TEST_F(Provisioning, TheAnswerCompletesInAnyOrderAndReadsAgain) {
    Client c(agent());
    std::string lsign;
    const auto packets = threePackets("DEV-0042", lsign);
    for (const auto& order : std::vector<std::vector<size_t>>{{0, 1, 2}, {2, 0, 1}}) {
        // A new request empties the packet list. The second turn depends on this: without it the
        // answer of the first turn would still be there.
        ASSERT_EQ(get(c, "net", "pw").result, 0u);
        EXPECT_EQ(call(c, "ConnBleWifiResp", "").body, kEmptyAnswer) << "right after the request: nothing yet";
        for (size_t i = 0; i < order.size(); ++i) {
            const Envelope e = put(c, packets[order[i]]);
            EXPECT_EQ(e.result, 0u) << e.errorMsg;
            // Whichever packet comes last completes the answer. In the order 2, 0, 1 the packet
            // with the highest sequence comes first and must not end the collection early.
            EXPECT_EQ(e.body, i + 1 < order.size() ? kEmptyAnswer : answerBody("DEV-0042", lsign)) << i;
        }
        // Reading the answer does not use it up, so a client may ask again.
        const Envelope again = call(c, "ConnBleWifiResp", "");
        EXPECT_EQ(again.result, 0u);
        EXPECT_EQ(again.body, answerBody("DEV-0042", lsign));
    }
    ASSERT_TRUE(c.Marker(logs));
    for (const auto& line : logs.RawLines()) EXPECT_EQ(line.find(lsign), std::string::npos) << line;
}

TEST_F(Provisioning, BrokenPacketsAndAnswersAreRefusedAndNotKept) {
    Client c(agent());
    ASSERT_EQ(get(c, "net", "pw").result, 0u);
    std::string lsign;
    const auto packets = threePackets("DEV-9", lsign);
    // One good packet is kept first. It sets the total to 3, which the row with sequence 4 needs,
    // and gives the refusals below something they could spoil.
    ASSERT_EQ(put(c, packets[0]).body, kEmptyAnswer);
    // The packet 05 04 agrees with itself, as 4 is not above 5, and fails only against the total
    // of 3 already kept. The packet 02 03 fails on its own. In 01 01 05 aa the length says 5 while
    // one byte follows.
    const struct {
        const char* name;
        Bytes packet;
        const char* text;  // none: any reason
    } refused[] = {
        {"two bytes, the second not above the first", {0x01, 0x01}, "EOF"},
        {"sequence above its total", {0x02, 0x03, 0x01, 0xaa}, "buf: 020301aa, Seq > Total: 3 > 2 的值"},
        {"sequence above the first packet's total", {0x05, 0x04, 0x01, 0xaa}, "seq: 4, 大于total: 3"},
        {"length 254", cat({{0x01, 0x01, 0xfe}, Bytes(254, 0x11)}), nullptr},
        {"length not the payload's", {0x01, 0x01, 0x05, 0xaa}, "buf: 010105aa, Length: 5, 数据报文与长度不匹配"},
        {"sequence 0", {0x03, 0x00, 0x01, 0xaa}, "Seq: 0, 序号从1开始"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        const Envelope e = put(c, r.packet);
        EXPECT_EQ(e.result, 99u);
        if (r.text) {
            EXPECT_EQ(e.errorMsg, r.text);
        }
        EXPECT_EQ(e.body, R"("")");
    }
    // The last packet spoilt: its cipher cut short of a block.
    Bytes spoilt = packets[2];
    spoilt.pop_back();
    // The length byte is corrected after the cut, so the packet passes the packet checks and the
    // failure comes only when the joined body is decoded.
    spoilt[2] = static_cast<uint8_t>(spoilt.size() - 3);
    // With packets one and two kept, the spoilt third one completes the set and sets off the
    // decoding.
    ASSERT_EQ(put(c, packets[1]).body, kEmptyAnswer);
    const Envelope undecodable = put(c, spoilt);
    EXPECT_EQ(undecodable.result, 99u);
    EXPECT_EQ(undecodable.errorMsg.rfind("t.Decode(out), ", 0), 0u) << undecodable.errorMsg;
    EXPECT_EQ(call(c, "ConnBleWifiResp", "").body, kEmptyAnswer) << "the spoilt packet was taken back";
    // Nothing refused was kept: the good last packet completes the answer.
    EXPECT_EQ(put(c, packets[2]).body, answerBody("DEV-9", lsign));

    // A camera answer of one text only is no answer.
    ASSERT_EQ(get(c, "net", "pw").result, 0u);
    const auto oneText = answerPackets({"DEV-9"});
    // Leaves out the last packet, as that one makes the answer complete and is expected to fail.
    // Writing i + 1 < size also holds for an empty list.
    for (size_t i = 0; i + 1 < oneText.size(); ++i) ASSERT_EQ(put(c, oneText[i]).result, 0u);
    const Envelope short_ = put(c, oneText.back());
    EXPECT_EQ(short_.result, 99u);
    // The packets and the cipher are fine here; the refusal comes from the decoded command, which
    // needs two texts, the device and its sign.
    EXPECT_EQ(short_.errorMsg, "len(icmd.Cmds[0].Pstr) < 2, 参数错误");
}

TEST_F(Provisioning, PutsOfOneSessionAtOnceGiveOneAnswer) {
    {
        Client c(agent());
        ASSERT_EQ(get(c, "net", "pw").result, 0u);
    }
    std::string lsign;
    const auto packets = threePackets("DEV-7", lsign);
    const std::string whole = answerBody("DEV-7", lsign);
    std::vector<std::thread> callers;
    // Counted atomically, because eight threads report here.
    std::atomic<int> odd{0};
    for (unsigned t = 0; t < 8; ++t)
        callers.emplace_back([&, t] {
            Client c(agent());
            std::vector<size_t> order{0, 1, 2};
            // The thread number is the seed, so each thread shuffles in its own way and the same
            // way in every run; only the interleaving differs.
            std::mt19937 rng(t);
            for (int round = 0; round < 4; ++round) {
                std::shuffle(order.begin(), order.end(), rng);
                for (size_t i : order) {
                    const Envelope e = put(c, packets[i]);
                    // Packets arrive again and again after the answer is complete. Such repeats
                    // must not be refused, and no reply may hold a partly built or mixed answer.
                    if (e.result != 0 || (e.body != kEmptyAnswer && e.body != whole)) ++odd;
                }
            }
        });
    for (auto& t : callers) t.join();
    EXPECT_EQ(odd.load(), 0) << "every put answered nothing yet or the whole answer";
    Client c(agent());
    EXPECT_EQ(call(c, "ConnBleWifiResp", "").body, whole);
}

TEST_F(Provisioning, GetAnswersTheFixedTextAndLeavesTheSessionAlone) {
    Client c(agent());
    ASSERT_EQ(get(c, "net", "pw").result, 0u);
    // One packet of an announced three stays in the list, so a GET that cleared or extended it
    // would change the count checked below.
    ASSERT_EQ(put(c, {0x03, 0x01, 0x01, 0xaa}).result, 0u);
    const Envelope enc = call(c, "ConnQorvppEncode", R"("iot_cmds":{"cmds":[{"cid":5}]})");
    rapidjson::Document d;
    d.Parse(enc.body.c_str());
    ASSERT_TRUE(d.IsObject() && d.HasMember("output_bytes"));
    const Bytes f = unbase64(d["output_bytes"].GetString());
    // Three bytes are too few for a frame, so the session holds them. They are the second piece of
    // state a GET could disturb.
    ASSERT_EQ(decode(c, Bytes(f.begin(), f.begin() + 3)).result, 0u);
    for (const char* command : {"ConnBleWifiGet", "ConnBleWifiPut", "ConnBleWifiResp", "ConnQorvppEncode",
                                "ConnQorvppDecode", "ConnGetConninfo", "ConnGetNetworkInfo", "ConnCustomCmd",
                                "ConnExecIOTCMD", "ConnFirmwareNotify", "ConnWifiAPGet", "ConnWifiGet", "ConnWifiSet",
                                "ConnReboot", "ConnReset"}) {
        SCOPED_TRACE(command);
        // The session id stands in the query, so a handler that did act on GET would have the
        // session to act on. Sent as a POST, ConnBleWifiGet would empty the packet list.
        const auto a = c.Call("GET", controller::HttpRoute(command) + "?session_id=" + sid);
        EXPECT_EQ(a.status, 200);
        EXPECT_EQ(a.body, controller::httpc::kGetText);
    }
    // The packet list and the held bytes are as they were: the rest of the
    // frame completes it.
    auto session = global::SessionCache.Get(sid);
    ASSERT_TRUE(session.ok());
    EXPECT_EQ(session.value()->BleWifi->SmallPacketCount(), 1u);
    // Only the remainder is sent. It decodes only if the first three bytes are still held and
    // nothing was added after them.
    const Envelope e = decode(c, Bytes(f.begin() + 3, f.end()));
    EXPECT_EQ(e.result, 0u) << e.errorMsg;
    EXPECT_EQ(e.body, R"({"iot_cmds":[{"cmds":[{"cid":5}]}]})");
}

TEST_F(Provisioning, EncodedFramesCarryTheirLengthTypeAndCrc) {
    const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // 0x31C3 is the published check value of this CRC for the digits 1 to 9. It comes first,
    // because the frames below are judged by this function.
    ASSERT_EQ(crc16Xmodem(check, sizeof check), 0x31C3) << "the test's own CRC";
    Client c(agent());
    // No command and a null command both give a frame of type 4 with an empty payload, 55 AA 00 04
    // 00 04 and the CRC, and not an error.
    for (const char* none : {"", R"("iot_cmds":null)"}) {
        const Envelope e = call(c, "ConnQorvppEncode", none);
        ASSERT_EQ(e.result, 0u) << e.errorMsg;
        EXPECT_EQ(e.body, Sprintf(R"({"output_bytes":"%s"})", base64(frame(0x04, {})))) << none;
    }
    const std::string cmd = R"("iot_cmds":{"did":"dev-1","seq":9,"cmds":[{"cid":1201,"pint":[3,-4],"pstr":["lamp"]}]})";
    const Envelope e = call(c, "ConnQorvppEncode", cmd);
    ASSERT_EQ(e.result, 0u) << e.errorMsg;
    rapidjson::Document d;
    d.Parse(e.body.c_str());
    ASSERT_TRUE(d.IsObject() && d.HasMember("output_bytes"));
    const Bytes f = unbase64(d["output_bytes"].GetString());
    // An empty frame has 8 bytes, so anything longer carries a payload.
    ASSERT_GT(f.size(), 8u);
    EXPECT_EQ(f[0], 0x55);
    EXPECT_EQ(f[1], 0xAA);
    // The header and the length field itself, 4 bytes together, are not counted in the length.
    EXPECT_EQ(size_t{f[2]} << 8 | f[3], f.size() - 4);
    EXPECT_EQ(f[4], 0x00);
    EXPECT_EQ(f[5], 0x04);
    EXPECT_EQ(size_t{f[f.size() - 2]} << 8 | f[f.size() - 1], crc16Xmodem(f.data(), f.size() - 2));
    // The sequence stays 0 and nothing in the frame depends on earlier calls.
    EXPECT_EQ(call(c, "ConnQorvppEncode", cmd).body, e.body) << "the same command, the same frame";

    // The frame decodes back to the command.
    const Envelope back = decode(c, f);
    ASSERT_EQ(back.result, 0u) << back.errorMsg;
    EXPECT_EQ(back.body, R"({"iot_cmds":[{"did":"dev-1","cmds":[{"cid":1201,"pint":[3,-4],"pstr":["lamp"]}],"seq":9}]})");
}

TEST_F(Provisioning, DecodedStreamsOnTheSession) {
    Client c(agent());
    auto encode = [&](const std::string& text) {
        const Envelope e = call(c, "ConnQorvppEncode", Sprintf(R"("iot_cmds":{"cmds":[{"cid":1,"pstr":["%s"]}]})", text));
        rapidjson::Document d;
        d.Parse(e.body.c_str());
        return unbase64(d["output_bytes"].GetString());
    };
    auto entry = [](const std::string& text) { return Sprintf(R"({"cmds":[{"cid":1,"pstr":["%s"]}]})", text); };
    const Bytes a = encode("a"), b = encode("b");
    // The cut after 7 bytes lies just behind the type and the first payload byte: the length is
    // already known, but the frame is not complete and has to be held.
    const Bytes aHead(a.begin(), a.begin() + 7), aTail(a.begin() + 7, a.end());
    Bytes badCrc = a;
    // Flips the last CRC byte only, so header and length still fit and the CRC check alone can
    // refuse the frame.
    badCrc.back() ^= 0xFF;
    // The frame is correct apart from its type, so it has to be consumed as a frame and shows up
    // as a null entry.
    const Bytes typeFive = frame(0x05, {0x01, 0x02});
    struct Step {
        Bytes in;
        bool clear;
        uint64_t result;
        std::string body;  // on failure: the start of the text
    };
    const std::string none = R"({"iot_cmds":null})";
    // The steps of a case share one stream. 01 02 03 is held without an error, being too short to
    // judge; the next frame is joined to it and the call fails on 0102. The same frame then
    // decodes, so a failure also drops the held bytes. A length of 2 is refused at once, as
    // sequence, type and CRC alone take 4.
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"a frame over two calls", {{aHead, false, 0, none}, {aTail, false, 0, "{\"iot_cmds\":[" + entry("a") + "]}"}}},
        {"two frames in one call", {{cat({a, b}), false, 0, "{\"iot_cmds\":[" + entry("a") + "," + entry("b") + "]}"}}},
        {"clear_buffer drops a held half", {{aHead, false, 0, none}, {b, true, 0, "{\"iot_cmds\":[" + entry("b") + "]}"}}},
        {"a bad CRC, then a good frame",
         {{badCrc, false, 32, "t.GoInputByte(req.InputBytes, 0), l.Unpack(cmdb), body: ["},
          {a, false, 0, "{\"iot_cmds\":[" + entry("a") + "]}"}}},
        {"three bytes without a header, then good frames",
         {{{0x01, 0x02, 0x03}, false, 0, none},
          {a, false, 32, "t.GoInputByte(req.InputBytes, 0), qorvpp.QorvppSplit(b), fix header: 0102, not match"},
          {a, false, 0, "{\"iot_cmds\":[" + entry("a") + "]}"}}},
        {"a frame of another type is a null entry", {{cat({typeFive, a}), false, 0, "{\"iot_cmds\":[null," + entry("a") + "]}"}}},
        {"a length field of 2",
         {{Bytes{0x55, 0xAA, 0x00, 0x02, 0x00, 0x04}, false, 32,
           "t.GoInputByte(req.InputBytes, 0), l.Unpack(cmdb), length: 2, too short"}}},
        {"nothing in", {{{}, false, 0, none}}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        // All cases use one session, so bytes left over from the case before are dropped first.
        ASSERT_EQ(decode(c, {}, true).result, 0u) << "a fresh stream";
        for (size_t i = 0; i < tc.steps.size(); ++i) {
            const auto& s = tc.steps[i];
            const Envelope e = decode(c, s.in, s.clear);
            EXPECT_EQ(e.result, s.result) << i << ": " << e.errorMsg;
            if (s.result == 0) {
                EXPECT_EQ(e.body, s.body) << i;
            } else {
                // Only the start of the text is compared, since the rest may show the frame's
                // bytes.
                EXPECT_EQ(e.errorMsg.rfind(s.body, 0), 0u) << i << ": " << e.errorMsg;
                EXPECT_EQ(e.body, R"("")");
            }
        }
    }
}

TEST_F(Provisioning, DecodesOfOneSessionAtOnceLoseNoFrame) {
    Bytes f;
    {
        Client c(agent());
        const Envelope e = call(c, "ConnQorvppEncode", R"("iot_cmds":{"cmds":[{"cid":7}]})");
        rapidjson::Document d;
        d.Parse(e.body.c_str());
        f = unbase64(d["output_bytes"].GetString());
    }
    const std::string one = R"({"cmds":[{"cid":7}]})";
    std::atomic<int> entries{0}, odd{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 8; ++t)
        callers.emplace_back([&] {
            Client c(agent());
            for (int k = 0; k < 10; ++k) {
                // Each call brings two whole frames, so nothing needs to be held between calls.
                // The reply must show exactly these two; a frame split between callers or given to
                // another one counts as odd.
                const Envelope e = decode(c, cat({f, f}));
                if (e.result != 0 || e.body != "{\"iot_cmds\":[" + one + "," + one + "]}") ++odd;
                else entries += 2;
            }
        });
    for (auto& t : callers) t.join();
    EXPECT_EQ(odd.load(), 0);
    // 8 threads with 10 calls of 2 frames each make 160 entries.
    EXPECT_EQ(entries.load(), 160);
}

}  // namespace
}  // namespace pellwin::httpc_test
