// The provisioning codec of a session: Bluetooth fragments cut and joined,
// and IoT commands to and from local packets under the shared or the
// device's key.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "baselib/common/format.h"
#include "iot/qorviotpb/convert.h"
#include "support/openssl_reference.h"
#include "uauser/localconndata.h"

namespace pellwin::uauser {
namespace {

using qorviotpb::SmallPacket;

std::string randomKey() { return Sprintf("%x", testsupport::RandomBytes(16)); }

Bytes body(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 1);
    return b;
}

SmallPacket fragment(uint8_t total, uint8_t seq, std::string payload) {
    SmallPacket p;
    p.Total = total;
    p.Seq = seq;
    p.Payload.assign(payload.begin(), payload.end());
    p.Length = static_cast<uint8_t>(p.Payload.size());
    return p;
}

TEST(LocalConnData, FragmentsCoverTheBody) {
    LocalConnData d(randomKey());
    for (auto [size, total] : {std::pair{17, 1}, std::pair{18, 2}, std::pair{34, 2}, std::pair{35, 3},
                               std::pair{1, 1}, std::pair{255 * 17, 255}}) {
        SCOPED_TRACE(size);
        const Bytes b = body(static_cast<size_t>(size));
        Bytes joined;
        for (int i = 1; i <= total; ++i) {
            auto f = d.SmallPacketSplitByIdx(b, 20, i);
            ASSERT_TRUE(f.ok()) << f.error().text();
            const Bytes& bytes = f.value();
            ASSERT_GE(bytes.size(), 3u);
            EXPECT_EQ(bytes[0], total);
            EXPECT_EQ(bytes[1], i);
            EXPECT_EQ(bytes[2], bytes.size() - 3);
            EXPECT_LE(bytes.size(), 20u);
            joined.insert(joined.end(), bytes.begin() + 3, bytes.end());
        }
        EXPECT_EQ(joined, b);
        auto beyond = d.SmallPacketSplitByIdx(b, 20, total + 1);
        ASSERT_FALSE(beyond.ok());
        EXPECT_EQ(beyond.error().text(), Sprintf("idx: %d, total: %d, total 小于 idx的值", total + 1, total));
    }
    auto tooLong = d.SmallPacketSplitByIdx(body(256 * 17), 20, 1);
    ASSERT_FALSE(tooLong.ok());
    EXPECT_EQ(tooLong.error().text(), "数组长度超过SmallPacket允许的分包最大数");
    for (auto [mtu, idx] : {std::pair{3, 1}, std::pair{256, 1}, std::pair{20, 0}, std::pair{20, 256},
                            std::pair{-1, 1}}) {
        EXPECT_FALSE(d.SmallPacketSplitByIdx(body(10), mtu, idx).ok()) << mtu << " " << idx;
    }
}

TEST(LocalConnData, PackJoinsKeptFragments) {
    struct Case {
        const char* name;
        std::vector<SmallPacket> kept;
        std::string joined;  // empty: fails with `error`
        std::string error;
    };
    const std::vector<Case> cases = {
        {"none kept", {}, "", "not call SmallPacketPut"},
        {"too few", {fragment(3, 1, "a"), fragment(3, 2, "b")}, "", "接收到的数据报文数量不匹配, total: 3, len: 2"},
        {"sequence above total", {fragment(2, 1, "a"), fragment(2, 3, "c")}, "", "seq: 3, 大于total: 2"},
        {"a gap", {fragment(3, 1, "a"), fragment(3, 1, "a"), fragment(3, 3, "c")}, "", "序号: 2 缺少报文(nil)"},
        {"a fragment numbered 0", {fragment(2, 1, "a"), fragment(2, 0, "b")}, "", "序号: 0 缺少报文"},
        {"a replaced fragment", {fragment(2, 1, "aa"), fragment(2, 2, "bb"), fragment(2, 1, "cc")}, "ccbb", ""},
        {"any order", {fragment(3, 3, "z"), fragment(3, 1, "x"), fragment(3, 2, "y")}, "xyz", ""},
        {"one", {fragment(1, 1, "only")}, "only", ""},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        LocalConnData d(randomKey());
        for (const auto& p : tc.kept) d.SmallPacketPut(p);
        for (int round = 0; round < 2; ++round) {  // the kept list stays as it is
            auto r = d.SmallPacketPack();
            if (tc.joined.empty()) {
                ASSERT_FALSE(r.ok());
                EXPECT_EQ(r.error().text(), tc.error);
            } else {
                ASSERT_TRUE(r.ok()) << r.error().text();
                EXPECT_EQ(std::string(r.value().begin(), r.value().end()), tc.joined);
            }
        }
    }
}

::common::QeiotCmd command(int32_t cid) {
    auto q = NewSimpleIotCmd("dev-9", "sub-1", 12);
    auto* c = q.mutable_cmds(0);
    c->set_cid(cid);
    c->add_pint(5);
    c->add_pint(-6);
    c->add_pstr("ssid");
    c->set_pbs("\x01\x02", 2);
    return q;
}

TEST(LocalConnData, SimpleCommandIsReadyToFill) {
    auto q = NewSimpleIotCmd("dev-1", "sub-2", 33);
    EXPECT_EQ(q.did(), "dev-1");
    EXPECT_EQ(q.sdid(), "sub-2");
    EXPECT_EQ(q.seq(), 33);
    EXPECT_GT(q.timestamp(), 0);
    ASSERT_EQ(q.cmds_size(), 1);
    EXPECT_EQ(q.cmds(0).ByteSizeLong(), 0u);
}

TEST(LocalConnData, EncodeUnderTheSharedKeyBeforeTheDevice) {
    const std::string key = randomKey();
    LocalConnData d(key);
    EXPECT_FALSE(d.DeviceSet());
    ::common::QeiotCmd none;
    auto empty = d.Encode(none);
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error().text(), "qeiot.Cmds 数据长度不正确");
    auto early = d.Encode(command(5));
    ASSERT_FALSE(early.ok());
    EXPECT_EQ(early.error().text(), "must call func: SetDevice()");

    for (int32_t cid : {10008, 100}) {
        const auto cmd = command(cid);
        auto packet = d.Encode(cmd);
        ASSERT_TRUE(packet.ok()) << packet.error().text();
        const Bytes& p = packet.value();
        ASSERT_GE(p.size(), 2u);
        EXPECT_EQ(p[0], 0x03) << "shared key, version 0, AES-256-CBC";
        // A one-byte varint length for a command this small.
        ASSERT_LT(p[1], 0x80);
        ASSERT_EQ(p.size(), 2u + p[1]);
        const Bytes k(key.begin(), key.end());
        const Bytes iv(key.begin() + 16, key.end());
        const Bytes plain = testsupport::EvpCipher(EVP_aes_256_cbc(), false, true, k, iv, Bytes(p.begin() + 2, p.end()));
        qorviotpb::Iotpb ipb;
        ASSERT_TRUE(ipb.Unpack(plain).ok());
        EXPECT_EQ(qorviotpb::ConvertToQeiotCmd(ipb).SerializeAsString(), cmd.SerializeAsString());

        auto back = d.Decode(p);
        ASSERT_TRUE(back.ok()) << back.error().text();
        EXPECT_EQ(back.value().SerializeAsString(), cmd.SerializeAsString());
    }

    d.SetDevice("dev-9", "lslat-4", "scode-1");
    EXPECT_TRUE(d.DeviceSet());
    const auto own = command(5);
    auto later = d.Encode(own);
    ASSERT_TRUE(later.ok()) << later.error().text();
    EXPECT_EQ(later.value()[0], 0x83) << "device key";
    auto back = d.Decode(later.value());
    ASSERT_TRUE(back.ok()) << back.error().text();
    EXPECT_EQ(back.value().SerializeAsString(), own.SerializeAsString());
}

TEST(LocalConnData, UndecodableBodiesAreErrors) {
    LocalConnData d(randomKey());
    LocalConnData other(randomKey());
    auto foreign = other.Encode(command(100));
    ASSERT_TRUE(foreign.ok());
    Bytes cut = foreign.value();
    cut.resize(cut.size() - 5);
    for (const Bytes& b : {Bytes{}, Bytes{0x03}, Bytes{0x03, 0x10, 0x01}, foreign.value(), cut, Bytes{0x83, 0x00}})
        EXPECT_FALSE(d.Decode(b).ok()) << Sprintf("%x", b);
}

}  // namespace
}  // namespace pellwin::uauser
