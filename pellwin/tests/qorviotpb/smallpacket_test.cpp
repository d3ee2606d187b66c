/*
 * Checks how a long message is cut into numbered fragments and how one fragment is read back. A
 * fragment is three head bytes (total, number from 1, payload length) and the payload, at most Mtu
 * bytes together when Mtu is not 0. Split gives the count, GetSplitByIdx builds one fragment from
 * the whole message, and Unpack checks and stores one. Joining the payloads in order is left to
 * the caller.
 */
#include "iot/qorviotpb/smallpacket.h"

#include <gtest/gtest.h>

#include <map>

#include "baselib/common/format.h"
#include "support/hex.h"

namespace pellwin::qorviotpb {
namespace {

using testsupport::H;

// Steps of 7 modulo 256 repeat only after 256 bytes, so a payload cut a few bytes off does not
// match by chance.
Bytes message(size_t n) {
    Bytes m(n);
    for (size_t i = 0; i < n; ++i) m[i] = static_cast<uint8_t>(i * 7 + 1);
    return m;
}

Bytes slice(const Bytes& m, size_t from, size_t to) {
    return Bytes(m.begin() + static_cast<long>(from), m.begin() + static_cast<long>(to));
}

TEST(SmallPacket, FortyBytesMakeThreeFragments) {
    SmallPacket sp;
    sp.Mtu = 20;
    Bytes m = message(40);
    // 20 less 3 head bytes leaves 17 for payload, and 40 is 17 + 17 + 6.
    EXPECT_EQ(sp.Split(m), 3);

    auto first = sp.GetSplitByIdx(m, 1);
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first.value().total, 3);
    Bytes want1 = H("03 01 11");
    Append(want1, slice(m, 0, 17));
    EXPECT_EQ(first.value().bytes, want1);

    auto third = sp.GetSplitByIdx(m, 3);
    ASSERT_TRUE(third.ok());
    Bytes want3 = H("03 03 06");
    Append(want3, slice(m, 34, 40));
    EXPECT_EQ(third.value().bytes, want3);
    // The object keeps the head values of the fragment built last, here number 3 with 6 bytes.
    EXPECT_EQ(sp.Total, 3);
    EXPECT_EQ(sp.Seq, 3);
    EXPECT_EQ(sp.Length, 6);
}

TEST(SmallPacket, FragmentCountLimitsAndIndexes) {
    SmallPacket sp;
    sp.Mtu = 20;
    // 255 fragments of 17 bytes hold 4335, the most a one-byte total can number; one byte more
    // makes Split return 0.
    Bytes max = message(4335);
    EXPECT_EQ(sp.Split(max), 255);
    EXPECT_EQ(sp.GetSplitByIdx(max, 255).value().total, 255);

    Bytes over = message(4336);
    EXPECT_EQ(sp.Split(over), 0);
    auto refused = sp.GetSplitByIdx(over, 1);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().text(), "数组长度超过SmallPacket允许的分包最大数");

    Bytes m300 = message(300);
    // Fragment 16 starts at 15 * 17 = 255 and ends at 272, so its offsets outgrow a uint8.
    auto sixteenth = sp.GetSplitByIdx(m300, 16);
    ASSERT_TRUE(sixteenth.ok());
    EXPECT_EQ(sixteenth.value().bytes[3], m300[255]);
    EXPECT_EQ(sixteenth.value().bytes.size(), 3u + 17);

    auto beyond = sp.GetSplitByIdx(m300, 19);  // 300 bytes take 18 fragments
    ASSERT_FALSE(beyond.ok());
    EXPECT_EQ(beyond.error().text(), "idx: 19, total: 18, total 小于 idx的值");
    // This result holds an error and a value at once, so a caller that asked too far still learns
    // the total.
    ASSERT_TRUE(beyond.hasValue());
    EXPECT_EQ(beyond.value().total, 18);

    auto emptyMessage = sp.GetSplitByIdx(Bytes{}, 1);
    ASSERT_FALSE(emptyMessage.ok());
    EXPECT_EQ(emptyMessage.error().text(), "idx: 1, total: 0, total 小于 idx的值");
    // 0 comes back for an empty message as well as for one too long, so the count alone does not
    // tell them apart.
    EXPECT_EQ(sp.Split(Bytes{}), 0);

    auto zero = sp.GetSplitByIdx(m300, 0);
    ASSERT_FALSE(zero.ok());
    EXPECT_EQ(zero.error().text(), "idx: 0, fragments count from 1");

    // An Mtu of 3 leaves no payload: nothing can be cut, and nothing divides by zero.
    SmallPacket none;
    none.Mtu = 3;
    EXPECT_EQ(none.Split(m300), 0);
    EXPECT_FALSE(none.GetSplitByIdx(m300, 1).ok());
    EXPECT_FALSE(none.GetSplitByIdx(Bytes{}, 1).ok());
}

TEST(SmallPacket, UnpackChecksEachFragment) {
    auto fragment = [](const char* head, size_t payload) {
        Bytes f = H(head);
        Append(f, message(payload));
        return f;
    };
    const Bytes whole = fragment("03 01 11", 17);
    const Bytes sixteen = fragment("03 01 11", 16);
    const Bytes long21 = fragment("01 01 15", 21);  // 21 > 20 - 3
    // With Mtu 0 the payload limit is 253, which is 256 - 3, so 254 is the first length refused.
    const Bytes mtu0Max = fragment("01 01 FD", 253);
    const Bytes mtu0Over = fragment("01 01 FE", 254);
    struct Row {
        const char* name;
        uint8_t mtu;
        Bytes fragment;
        std::string error;  // empty: accepted
    } rows[] = {
        {"a whole fragment", 20, whole, ""},
        {"empty", 20, H(""), "EOF"},
        {"total only", 20, H("03"), "EOF"},
        {"no length", 20, H("03 01"), "EOF"},
        {"seq above total", 20, H("03 04 01 AA"), "buf: 030401aa, Seq > Total: 4 > 3 的值"},
        {"length above the MTU", 20, long21, "buf: " + HexEncode(long21) + ", 数据格式长度字段超过MTU最大值"},
        {"fewer bytes than the length", 20, sixteen, "buf: " + HexEncode(sixteen) + ", Length: 17, 数据报文与长度不匹配"},
        {"Mtu 0 takes 253 bytes", 0, mtu0Max, ""},
        {"Mtu 0 refuses 254", 0, mtu0Over, "buf: " + HexEncode(mtu0Over) + ", 数据格式长度字段超过MTU最大值"},
    };
    for (const Row& row : rows) {
        SmallPacket sp;
        sp.Mtu = row.mtu;
        // A marker payload shows that a refused fragment leaves the object as it was, so Unpack
        // must finish its checks before it stores a field.
        sp.Payload = H("EE");
        auto st = sp.Unpack(row.fragment);
        if (row.error.empty()) {
            ASSERT_TRUE(st.ok()) << row.name << ": " << st.error().text();
            EXPECT_EQ(sp.Total, row.fragment[0]) << row.name;
            EXPECT_EQ(sp.Length, row.fragment.size() - 3) << row.name;
            EXPECT_EQ(sp.Payload, slice(row.fragment, 3, row.fragment.size())) << row.name;
            continue;
        }
        ASSERT_FALSE(st.ok()) << row.name;
        EXPECT_EQ(st.error().text(), row.error) << row.name;
        EXPECT_EQ(sp.Payload, H("EE")) << row.name << ": the record is kept";
        EXPECT_EQ(sp.Total, 0) << row.name;
    }
}

TEST(SmallPacket, FragmentsReassembleByTheirNumbers) {
    SmallPacket sender;
    sender.Mtu = 20;
    Bytes m = message(100);
    uint8_t total = sender.Split(m);
    std::map<uint8_t, Bytes> received;
    for (int idx = total; idx >= 1; --idx) {  // arriving in reverse order
        auto f = sender.GetSplitByIdx(m, static_cast<uint8_t>(idx));
        ASSERT_TRUE(f.ok());
        SmallPacket r;
        r.Mtu = 20;
        ASSERT_TRUE(r.Unpack(f.value().bytes).ok());
        EXPECT_EQ(r.Total, total);
        // The map sorts by fragment number, so arrival order does not matter, and a repeated
        // fragment would replace its equal. 100 bytes make six fragments, the last of 15 bytes.
        received[r.Seq] = r.Payload;
    }
    Bytes joined;
    for (auto& [seq, payload] : received) Append(joined, payload);
    EXPECT_EQ(joined, m);
    SmallPacket one{20, 2, 1, 1, H("AB")};
    EXPECT_EQ(one.Pack().value(), H("02 01 01 AB"));
}

}  // namespace
}  // namespace pellwin::qorviotpb
