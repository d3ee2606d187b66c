// Audio/video frames against recorded wire bytes: every kind of frame the
// sender makes (each cipher, partial and whole encryption, the extension
// and source layouts) packs to exactly the recorded bytes, and the recorded
// frames and the fresh ones decode alike in the qerpc peer.
//
// The recorded bytes live in golden/avpacket_frames.txt, one "name hex" line
// per case. OSTREL_WRITE_AV_GOLDEN=1 rewrites that file from the current
// code instead of comparing; do that only on purpose.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "baselib/common/format.h"
#include "peer_client.h"
#include "qerpc/packets/avpacket.h"
#include "qerpc/packets/cipher.h"
#include "qerpc_peer.h"
#include "support/hex.h"

namespace pellwin::packets {
namespace {

using testsupport::H;

// A fixed key keeps the recorded bytes stable between runs.
const Bytes& wireKey() {
    static const Bytes k = ToBytes("recorded-av-frames-key");
    return k;
}

// Bytes that differ at every position, so a shifted or partly encrypted
// block shows.
Bytes pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 31 + (i >> 8));
    return b;
}

struct Case {
    const char* name;
    uint8_t flag;
    uint8_t encType;
    uint64_t encLength;
    size_t payload;
    size_t ext;  // bytes of extension data (flags 9 and 10)
    uint8_t source;
    uint64_t fileId;
    uint8_t offset;
    uint8_t keyFrame;
    uint8_t format;
    uint64_t channel;
    uint64_t seq;
    uint64_t timestamp;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> rows = {
        {"clear", kFlagPlain, kEncNone, 0, 100, 0, 0, 0, 0, 1, 2, 0, 1, 40},
        {"cbc128 16 of 1000", kFlagPlain, kEncAES128CBC, 16, 1000, 0, 0, 0, 0, 1, 2, 1, 2, 80},
        {"cbc192 32 of 1000", kFlagPlain, kEncAES192CBC, 32, 1000, 0, 0, 0, 0, 0, 2, 1, 3, 120},
        {"cbc256 16 of 4000", kFlagPlain, kEncAES256CBC, 16, 4000, 0, 0, 0, 0, 1, 1, 2, 4, 160},
        {"cbc256 whole 64", kFlagPlain, kEncAES256CBC, 64, 64, 0, 0, 0, 0, 1, 2, 0, 5, 200},
        {"cbc256 nothing encrypted", kFlagPlain, kEncAES256CBC, 0, 300, 0, 0, 0, 0, 0, 2, 0, 6, 240},
        {"cfb128 16 of 500", kFlagPlain, kEncAES128CFB, 16, 500, 0, 0, 0, 0, 1, 2, 3, 7, 280},
        {"cfb192 whole 48", kFlagPlain, kEncAES192CFB, 48, 48, 0, 0, 0, 0, 0, 3, 0, 8, 320},
        {"cfb256 64 of 3000", kFlagPlain, kEncAES256CFB, 64, 3000, 0, 0, 0, 0, 1, 2, 7, 9, 360},
        {"cbc256 empty payload", kFlagPlain, kEncAES256CBC, 16, 0, 0, 0, 0, 0, 0, 2, 0, 10, 400},
        {"large fields", kFlagPlain, kEncAES256CBC, 16, 700, 0, 0, 0, 0, 0, 5, 0x0FFFFFFF, 0x0FFFFFFF,
         0x7FFFFFFFFFFFull},
        {"ext source 1", kFlagExt, kEncAES256CBC, 16, 200, 20, 1, 0, 0, 1, 2, 0, 11, 440},
        {"ext source 2 file", kFlagExt, kEncAES128CFB, 32, 256, 7, 2, 77, 0, 1, 2, 0, 12, 480},
        {"source with offset", kFlagSource, kEncAES192CBC, 16, 300, 5, 3, 0, 3, 0, 2, 1, 13, 520},
        {"source file clear", kFlagSource, kEncNone, 0, 120, 9, 2, 99, 1, 1, 2, 0, 14, 560},
        {"ext no data", kFlagExt, kEncAES256CFB, 16, 160, 0, 1, 0, 0, 1, 2, 0, 15, 600},
    };
    return rows;
}

AVPacket frameOf(const Case& c) {
    AVPacket a;
    a.MessageType = kTypeAV;
    a.Flag = c.flag;
    a.Key = wireKey();
    a.AutoCrypt = true;
    a.AVIFrame = c.keyFrame;
    a.AVFormat = c.format;
    a.EncType = c.encType;
    a.AVChannel = c.channel;
    a.AVSeq = c.seq;
    a.Timestamp = c.timestamp;
    a.EncLength = c.encLength;
    a.Source = c.source;
    a.FileID = c.fileId;
    a.OffSet = c.offset;
    a.Payload = pattern(c.payload, static_cast<uint8_t>(c.seq));
    a.ExtData = pattern(c.ext, static_cast<uint8_t>(0xA0 + c.seq));
    return a;
}

std::string goldenPath() { return AV_GOLDEN_FILE; }

std::map<std::string, Bytes> readGolden() {
    std::map<std::string, Bytes> out;
    std::ifstream in(goldenPath());
    std::string line;
    while (std::getline(in, line)) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        out[line.substr(0, tab)] = H(line.substr(tab + 1));
    }
    return out;
}

void writeGolden() {
    std::ofstream out(goldenPath(), std::ios::trunc);
    for (const Case& c : cases()) {
        AVPacket a = frameOf(c);
        auto wire = a.Pack();
        ASSERT_TRUE(wire.ok()) << c.name << ": " << wire.error().text();
        out << c.name << '\t' << HexEncode(wire.value()) << '\n';
    }
}

bool rewriting() {
    const char* v = std::getenv("OSTREL_WRITE_AV_GOLDEN");
    return v && std::string(v) == "1";
}

TEST(AVPacketWire, PacksToTheRecordedBytes) {
    if (rewriting()) {
        writeGolden();
        GTEST_SKIP() << "rewrote " << goldenPath();
    }
    const auto golden = readGolden();
    ASSERT_EQ(golden.size(), cases().size()) << goldenPath();
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        AVPacket a = frameOf(c);
        auto wire = a.Pack();
        ASSERT_TRUE(wire.ok()) << wire.error().text();
        auto it = golden.find(c.name);
        ASSERT_NE(it, golden.end());
        EXPECT_EQ(HexEncode(wire.value()), HexEncode(it->second));
        // The record keeps the payload as it went out, the leading block encrypted.
        ASSERT_GE(wire.value().size(), a.Payload.size());
        EXPECT_EQ(Bytes(wire.value().end() - static_cast<long>(a.Payload.size()), wire.value().end()), a.Payload);
    }
}

// The peer decodes what it receives under its key: each frame must come out
// with the case's fields and its plain payload and extension data.
void expectDecoded(const qerpc_peer::Frame& f, const Case& c) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(f.error.empty()) << f.error;
    ASSERT_TRUE(f.av.has_value());
    const AVPacket plain = frameOf(c);
    EXPECT_EQ(f.flag, c.flag);
    EXPECT_EQ(f.seq, c.seq);
    EXPECT_EQ(f.encType, c.encType);
    EXPECT_EQ(f.payload, plain.Payload);
    EXPECT_EQ(f.av->keyFrame, c.keyFrame);
    EXPECT_EQ(f.av->format, c.format);
    EXPECT_EQ(f.av->channel, c.channel);
    EXPECT_EQ(f.av->timestamp, c.timestamp);
    EXPECT_EQ(f.av->encLength, c.encLength);
    if (c.flag != kFlagPlain) {
        EXPECT_EQ(f.av->source, c.source);
        EXPECT_EQ(f.av->fileId, c.source == 2 ? c.fileId : 0);
        EXPECT_EQ(f.av->extData, plain.ExtData);
    }
    if (c.flag == kFlagSource) {
        EXPECT_EQ(f.av->offset, c.offset);
    }
}

TEST(AVPacketWire, RecordedAndFreshFramesDecodeAlikeAtThePeer) {
    const auto golden = readGolden();
    ASSERT_EQ(golden.size(), cases().size()) << goldenPath();

    qerpc_peer::QerpcPeer::Config cfg;
    cfg.key = wireKey();
    cfg.lifetime = std::chrono::seconds(60);
    qerpc_peer::QerpcPeer peer(cfg);
    std::string error;
    ASSERT_TRUE(peer.Start(error)) << error;
    qerpc_peer::PeerClient client;
    ASSERT_TRUE(client.Connect("tcp", peer.Port(), {}, error)) << error;

    // Recorded frames first, then the same cases packed now.
    for (const Case& c : cases()) ASSERT_TRUE(client.SendRaw(golden.at(c.name))) << c.name;
    for (const Case& c : cases()) {
        AVPacket a = frameOf(c);
        auto wire = a.Pack();
        ASSERT_TRUE(wire.ok()) << c.name << ": " << wire.error().text();
        ASSERT_TRUE(client.SendRaw(wire.value())) << c.name;
    }
    const size_t n = cases().size();
    ASSERT_TRUE(peer.WaitFrames([&](const std::vector<qerpc_peer::Frame>& fs) { return fs.size() >= 2 * n; },
                                std::chrono::seconds(20)));
    const auto frames = peer.Frames();
    ASSERT_EQ(frames.size(), 2 * n);
    for (size_t i = 0; i < n; ++i) {
        expectDecoded(frames[i], cases()[i]);
        expectDecoded(frames[n + i], cases()[i]);
        EXPECT_EQ(frames[i].payload, frames[n + i].payload) << cases()[i].name;
    }
}

}  // namespace
}  // namespace pellwin::packets
