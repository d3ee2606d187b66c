// QerpcCodec over the engine's input buffer: frames cut only once whole,
// the first-byte check, the 5-byte length rule and the body limit.
#include "qerpc/qerpccodec.h"

#include <gtest/gtest.h>

#include "peer_client.h"
#include "qerpc/packets/readers.h"
#include "support/run_key.h"

namespace pellwin::qerpc {
namespace {

Bytes request(uint64_t seq) { return qerpc_peer::CmdFrame({20, seq, ToBytes("payload")}, testsupport::RunKey()); }

TEST(QerpcCodec, AFrameFedByteByByteIsCutOnlyAfterItsLastByte) {
    QerpcCodec codec;
    qeloop::InBuffer in;
    Bytes f = request(1);
    for (size_t i = 0; i + 1 < f.size(); ++i) {
        in.Append(&f[i], 1);
        PktBuffer pb = codec.ReadPktBuffer(in);
        ASSERT_FALSE(pb.close) << i;
        ASSERT_TRUE(pb.err.has_value()) << "cut after byte " << i;
        EXPECT_EQ(pb.err->text(), "incomplete packet");
        EXPECT_EQ(in.InboundBuffered(), i + 1) << "peeking takes nothing";
    }
    in.Append(&f.back(), 1);
    PktBuffer pb = codec.ReadPktBuffer(in);
    ASSERT_FALSE(pb.err.has_value());
    EXPECT_EQ(pb.frame, f);
    EXPECT_EQ(in.InboundBuffered(), 0u);
    BytesReader br(pb.frame);
    auto p = packets::ReadTCPPacket(br);
    ASSERT_TRUE(p.ok()) << p.error().text();
}

TEST(QerpcCodec, FirstBytes) {
    struct Row {
        uint8_t first;
        const char* error;  // null: accepted
    };
    const Row rows[] = {
        {0x38, nullptr},
        {0x48, nullptr},
        {0x49, nullptr},
        {0x2A, nullptr},
        {0x69, nullptr},
        {0x6A, nullptr},
        {0x39, "flag: 9, not support in types: 3, value: 39"},
        {0x1A, "types: 1, not support, value: 1a"},
        {0x98, "types: 9, not support, value: 98"},
        {0x4A, "flag: 10, not support in types: 4, value: 4a"},
    };
    QerpcCodec codec;
    for (const auto& r : rows) {
        auto fb = codec.checkFirstByte(r.first);
        auto same = packets::checkFirstByte(r.first);
        EXPECT_EQ(fb.ok(), same.ok()) << int(r.first);
        if (!r.error) {
            EXPECT_TRUE(fb.ok()) << int(r.first);
            continue;
        }
        ASSERT_FALSE(fb.ok()) << int(r.first);
        EXPECT_EQ(fb.error().text(), r.error);
        qeloop::InBuffer in;
        Bytes frame{r.first, 0x00};
        in.Append(frame.data(), frame.size());
        PktBuffer pb = codec.ReadPktBuffer(in);
        EXPECT_TRUE(pb.close);
        EXPECT_EQ(pb.err->text(), r.error);
    }
}

TEST(QerpcCodec, LengthRules) {
    QerpcCodec codec;
    struct Row {
        const char* name;
        Bytes input;
        bool close;
        size_t cut;  // frame size when cut
        uint64_t length;
    };
    const Row rows[] = {
        {"five continuation bytes cut a 6-byte frame of length 0",
         {0x48, 0x80, 0x81, 0x82, 0x83, 0x84, 0x01, 0x02}, false, 6, 0},
        {"two length bytes", {0x38, 0x80, 0x01}, false, 0, 128},
        {"a length over 8,388,608 closes before the body", {0x48, 0x81, 0x80, 0x80, 0x04}, true, 0, 8388609},
        {"exactly the limit waits for its body", {0x48, 0x80, 0x80, 0x80, 0x04}, false, 0, 8388608},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        qeloop::InBuffer in;
        in.Append(r.input.data(), r.input.size());
        auto len = codec.readProtoLength(in);
        ASSERT_TRUE(len.ok());
        EXPECT_EQ(len.value().length, r.length);
        PktBuffer pb = codec.ReadPktBuffer(in);
        EXPECT_EQ(pb.close, r.close);
        if (r.close) {
            EXPECT_EQ(pb.err->text(), "Length(8388609) over 8388608");
        }
        if (r.cut) {
            ASSERT_FALSE(pb.err.has_value());
            EXPECT_EQ(pb.frame, Bytes(r.input.begin(), r.input.begin() + static_cast<long>(r.cut)));
            EXPECT_EQ(in.InboundBuffered(), r.input.size() - r.cut);
        } else if (!r.close) {
            EXPECT_EQ(pb.err->text(), "incomplete packet");
        }
    }
    qeloop::InBuffer empty;
    EXPECT_EQ(codec.ReadPktBuffer(empty).err->text(), "incomplete packet");
    qeloop::InBuffer half;
    Bytes h{0x48, 0x80};
    half.Append(h.data(), h.size());
    EXPECT_EQ(codec.readProtoLength(half).error().text(), "incomplete packet");
}

TEST(QerpcCodec, SeveralFramesInOneBufferComeOutInOrder) {
    QerpcCodec codec;
    qeloop::InBuffer in;
    Bytes all;
    for (uint64_t s = 1; s <= 3; ++s) Append(all, request(s));
    in.Append(all.data(), all.size() - 2);
    for (uint64_t s = 1; s <= 2; ++s) {
        PktBuffer pb = codec.ReadPktBuffer(in);
        ASSERT_FALSE(pb.err.has_value());
        EXPECT_EQ(pb.frame, request(s));
    }
    EXPECT_TRUE(codec.ReadPktBuffer(in).err.has_value());
    in.Append(all.data() + all.size() - 2, 2);
    EXPECT_EQ(codec.ReadPktBuffer(in).frame, request(3));
}

}  // namespace
}  // namespace pellwin::qerpc
