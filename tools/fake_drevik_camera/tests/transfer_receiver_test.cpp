// The fake camera's transfer receiver on its own: reassembly, the checks at
// the end of an upload, scripted refusals, resends, silence and progress.
#include "fake_drevik_camera/transfer_receiver.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

namespace {

using fake_drevik::Bytes;
using fake_drevik::TransferReceiver;
using fake_drevik::TransferRecord;
using fake_drevik::TransferScript;
namespace cmd = fake_drevik::transfer_cmd;

void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

Bytes payloadOf(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
    return b;
}

uint32_t crcOf(const Bytes& b) { return static_cast<uint32_t>(crc32(0L, b.data(), static_cast<uInt>(b.size()))); }

// A header naming the payload's length and CRC where the kind keeps them.
Bytes headerFor(TransferRecord::Kind kind, const Bytes& payload) {
    const bool firmware = kind == TransferRecord::Kind::Firmware;
    Bytes h(firmware ? 544 : 64, 0);
    put32(h, firmware ? 60 : 36, static_cast<uint32_t>(payload.size()));
    put32(h, firmware ? 64 : 40, crcOf(payload));
    return h;
}

struct Upload {
    uint32_t start, startTransfer, data, stopTransfer;
};

// Sends a whole upload in chunks; the answers of the chunks in order.
std::vector<uint32_t> upload(TransferReceiver& r, const Upload& c, const Bytes& header, const Bytes& payload,
                             size_t chunk, uint32_t* end = nullptr) {
    EXPECT_EQ(r.receive(c.start, header).result, 100u);
    EXPECT_EQ(r.receive(c.startTransfer, {}).result, 100u);
    std::vector<uint32_t> answers;
    for (size_t at = 0; at < payload.size();) {
        const size_t n = std::min(chunk, payload.size() - at);
        const TransferReceiver::Answer a = r.receive(c.data, Bytes(payload.begin() + at, payload.begin() + at + n));
        answers.push_back(a.answer ? a.result : 0);
        if (!a.answer || (a.result != 100 && a.result != 125)) break;
        if (a.result == 100) at += n;
    }
    const uint32_t result = r.receive(c.stopTransfer, {}).result;
    if (end) *end = result;
    return answers;
}

const Upload kFirmware{cmd::kOtaStart, cmd::kOtaStartTransfer, cmd::kOtaData, cmd::kOtaStopTransfer};
const Upload kFile{cmd::kFileStart, cmd::kFileStartTransfer, cmd::kFileData, cmd::kFileStopTransfer};

TEST(TransferReceiver, ReassemblesAndChecksBothKinds) {
    for (const auto kind : {TransferRecord::Kind::Firmware, TransferRecord::Kind::File}) {
        SCOPED_TRACE(kind == TransferRecord::Kind::Firmware ? "firmware" : "file");
        const Upload& c = kind == TransferRecord::Kind::Firmware ? kFirmware : kFile;
        TransferReceiver r;
        const Bytes payload = payloadOf(70000);
        const Bytes header = headerFor(kind, payload);
        uint32_t end = 0;
        upload(r, c, header, payload, 32768, &end);
        EXPECT_EQ(end, 100u);
        const TransferRecord& t = r.record();
        EXPECT_EQ(t.kind, kind);
        EXPECT_EQ(t.header, header);
        EXPECT_EQ(t.data, payload);
        ASSERT_EQ(t.chunks.size(), 3u);
        EXPECT_EQ(t.chunks[2].offset, 65536u);
        EXPECT_EQ(t.chunks[2].length, 4464u);
        EXPECT_TRUE(t.upload_ended);
        EXPECT_TRUE(t.upload_intact);
        EXPECT_EQ(t.count(c.data), 3u);
    }
}

TEST(TransferReceiver, AWrongLengthOrCrcIsRefusedAtTheEnd) {
    const Bytes payload = payloadOf(5000);
    Bytes header = headerFor(TransferRecord::Kind::Firmware, payload);
    header[64] ^= 1;
    TransferReceiver r;
    uint32_t end = 0;
    upload(r, kFirmware, header, payload, 4096, &end);
    EXPECT_EQ(end, 160u);
    EXPECT_FALSE(r.record().upload_intact);

    header = headerFor(TransferRecord::Kind::File, payload);
    put32(header, 36, 4999);
    upload(r, kFile, header, payload, 4096, &end);
    EXPECT_EQ(end, 160u);
    EXPECT_TRUE(r.record().upload_ended);
    EXPECT_FALSE(r.record().upload_intact);
}

TEST(TransferReceiver, ScriptedAnswers) {
    const Bytes payload = payloadOf(10000);
    const Bytes header = headerFor(TransferRecord::Kind::Firmware, payload);
    {
        TransferReceiver r;
        TransferScript s;
        s.resend[1] = 2;
        r.setScript(s);
        EXPECT_EQ(upload(r, kFirmware, header, payload, 4096), (std::vector<uint32_t>{100, 125, 125, 100, 100}));
        EXPECT_EQ(r.record().data, payload);
        EXPECT_EQ(r.record().chunks[1].offset, r.record().chunks[3].offset) << "the same chunk again";
    }
    {
        TransferReceiver r;
        TransferScript s;
        s.unanswered_chunks = {2};
        r.setScript(s);
        EXPECT_EQ(upload(r, kFirmware, header, payload, 4096), (std::vector<uint32_t>{100, 100, 0}));
        EXPECT_EQ(r.record().chunks.back().result, 0u);
    }
    {
        TransferReceiver r;
        TransferScript s;
        s.silent_after_chunks = 2;
        r.setScript(s);
        ASSERT_EQ(r.receive(cmd::kOtaStart, header).result, 100u);
        ASSERT_EQ(r.receive(cmd::kOtaStartTransfer, {}).result, 100u);
        EXPECT_FALSE(r.receive(cmd::kOtaData, Bytes(4096, 1)).fall_silent);
        EXPECT_TRUE(r.receive(cmd::kOtaData, Bytes(4096, 1)).fall_silent);
    }
    {
        TransferReceiver r;
        TransferScript s;
        s.refuse[cmd::kOtaStartProgram] = 144;
        s.refuse[cmd::kFileData] = 151;
        s.unanswered = {cmd::kOtaStop};
        r.setScript(s);
        EXPECT_EQ(r.receive(cmd::kOtaStartProgram, {}).result, 144u);
        EXPECT_FALSE(r.receive(cmd::kOtaStop, {}).answer);
        EXPECT_EQ(upload(r, kFile, headerFor(TransferRecord::Kind::File, payload), payload, 4096),
                  std::vector<uint32_t>{151});
        EXPECT_TRUE(r.record().data.empty());
        EXPECT_EQ(r.record().chunks.at(0).result, 151u);
    }
}

TEST(TransferReceiver, OrderIsKept) {
    TransferReceiver r;
    EXPECT_EQ(r.receive(cmd::kOtaData, Bytes(10, 1)).result, 161u) << "no transfer started";
    EXPECT_EQ(r.receive(cmd::kOtaStartTransfer, {}).result, 161u) << "no start request";
    EXPECT_EQ(r.receive(cmd::kOtaStopTransfer, {}).result, 161u);
    EXPECT_TRUE(r.record().data.empty());
}

TEST(TransferReceiver, ProgressPollsFollowTheScript) {
    TransferReceiver r;
    TransferScript s;
    s.progress = {10, 55, 0xFFFFFFFFu, 100};
    r.setScript(s);
    std::vector<uint32_t> seen;
    for (int i = 0; i < 6; ++i) {
        const TransferReceiver::Answer a = r.receive(cmd::kOtaProgress, {});
        ASSERT_EQ(a.result, 100u);
        ASSERT_EQ(a.payload.size(), 4u);
        seen.push_back(uint32_t(a.payload[0]) | uint32_t(a.payload[1]) << 8 | uint32_t(a.payload[2]) << 16 |
                       uint32_t(a.payload[3]) << 24);
    }
    EXPECT_EQ(seen, (std::vector<uint32_t>{10, 55, 0xFFFFFFFFu, 100, 100, 100}));
    EXPECT_EQ(r.record().polls, 6);
    r.script().progress.clear();
    EXPECT_TRUE(r.receive(cmd::kOtaProgress, {}).payload.empty());
}

}  // namespace
