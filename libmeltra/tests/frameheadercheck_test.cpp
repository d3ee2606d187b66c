// ctest-labels: tsan
// The one frame-header check every reader of device packets uses, and the
// per-stream gate that drops a failing packet with one line per fault kind.
#include <gtest/gtest.h>

#include <tarvlog/captureappender.h>

#include "core_videobase/frameheadercheck.h"
#include "support/framepackets.h"

namespace {

using meltra_test::headerPacket;

// A header that passes the check, so that a row can break one field and pin the fault on it.
// field16 is shared between kinds: here it holds 1920, while in an audio header the check takes it
// as the sample rate.
WyvFrameHeader videoHeader(uint32_t length) {
    WyvFrameHeader h;
    h.kind = 0;
    h.length = length;
    h.codec = 0;
    h.field16 = 1920;
    h.field20 = 1080;
    h.timestamp = 1000;
    return h;
}

// Kind 4 makes the check read codec as an audio codec, field16 as the sample rate and field24 as
// the channel count, as the texts of the audio rows show.
WyvFrameHeader audioHeader(uint32_t length) {
    WyvFrameHeader h;
    h.kind = 4;
    h.length = length;
    h.codec = 3;
    h.field16 = 8000;
    h.field20 = 16;
    h.field24 = 1;
    return h;
}

TEST(FrameHeaderCheck, EachFieldTheCameraSendsIsChecked) {
    struct Row {
        const char* name;
        WyvFrameHeader header;
        int packetSize;  // -1: header, payload and the 8 spare bytes
        FrameFault fault;
        const char* text;
    };
    // The header comes in by value, so each row alters its own copy.
    auto with = [](WyvFrameHeader h, auto change) {
        change(h);
        return h;
    };
    // Some rows sit on both sides of a limit: 48 bytes of header and 100 of payload need 148, so a
    // packet of 148 passes and one of 147 fails. In the same way 192000 passes as a rate and
    // 192001 does not.
    const Row rows[] = {
        {"video", videoHeader(100), -1, FrameFault::None, "none"},
        {"video, H.265, other kinds", with(videoHeader(100), [](auto& h) { h.codec = 1, h.kind = 3; }), -1,
         FrameFault::None, "none"},
        {"audio", audioHeader(320), -1, FrameFault::None, "none"},
        {"PCM, 8 channels, 192 kHz", with(audioHeader(320), [](auto& h) { h.codec = 5, h.field24 = 8, h.field16 = 192000; }),
         -1, FrameFault::None, "none"},
        {"payload fills the packet exactly", videoHeader(100), 148, FrameFault::None, "none"},
        {"kind 5", with(videoHeader(100), [](auto& h) { h.kind = 5; }), -1, FrameFault::Kind, "unknown frame kind 5"},
        {"kind -1", with(videoHeader(100), [](auto& h) { h.kind = 0xFFFFFFFFu; }), -1, FrameFault::Kind,
         "unknown frame kind -1"},
        {"length above the packet", videoHeader(100), 147, FrameFault::Length,
         "payload length 100 beyond the packet of 147 bytes"},
        {"length of 4 GiB", videoHeader(0xFFFFFFFFu), -1, FrameFault::Length,
         "payload length 4294967295 beyond the packet of 56 bytes"},
        {"under 48 bytes", videoHeader(0), 47, FrameFault::TooShort, "47 bytes hold no frame header"},
        {"length 0", videoHeader(0), -1, FrameFault::Empty, "empty payload"},
        {"video codec 2", with(videoHeader(100), [](auto& h) { h.codec = 2; }), -1, FrameFault::VideoCodec,
         "unknown video codec 2"},
        {"audio codec 6", with(audioHeader(100), [](auto& h) { h.codec = 6; }), -1, FrameFault::AudioCodec,
         "unknown audio codec 6"},
        {"channels 0", with(audioHeader(100), [](auto& h) { h.field24 = 0; }), -1, FrameFault::Channels,
         "audio channels 0"},
        {"channels 1000", with(audioHeader(100), [](auto& h) { h.field24 = 1000; }), -1, FrameFault::Channels,
         "audio channels 1000"},
        {"rate 0", with(audioHeader(100), [](auto& h) { h.field16 = 0; }), -1, FrameFault::SampleRate,
         "audio sample rate 0"},
        {"rate 192001", with(audioHeader(100), [](auto& h) { h.field16 = 192001; }), -1, FrameFault::SampleRate,
         "audio sample rate 192001"},
        // An old Drevik video header saying kind 4: its video fields are no audio.
        {"old video header of kind 4", with(videoHeader(100), [](auto& h) { h.kind = 4, h.field24 = 25; }), -1,
         FrameFault::AudioCodec, "unknown audio codec 0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A length above 4096 gets no payload, so the 4 GiB row allocates nothing of that size.
        // Its packet is 48 + 0 + 8 = 56 bytes, the number its text expects.
        const meltra_test::PacketPtr p = headerPacket(row.header, fake_media::Bytes(row.header.length > 4096 ? 0 : row.header.length, 7), row.packetSize);
        ASSERT_TRUE(p);
        WyvFrameHeader read;
        EXPECT_EQ(checkFrameHeader(p->data, p->size, &read), row.fault);
        EXPECT_EQ(frameFaultText(row.fault, read, p->size), row.text);
        // The header is read out even when a later check fails, because the fault text quotes its
        // values. Below 48 bytes there is none to compare.
        if (row.fault != FrameFault::TooShort) {
            EXPECT_EQ(read.length, row.header.length);
        }
    }
    // Null data counts as too short whatever size is claimed, and the header pointer may be null
    // here too.
    EXPECT_EQ(checkFrameHeader(nullptr, 100, nullptr), FrameFault::TooShort);
}

TEST(FrameHeaderCheck, TheGateDropsWithOneLinePerStreamAndFaultKind) {
    ScopedLogCapture log({"meltr"});
    FrameHeaderGate gate("(pvprodcthr)");
    WyvFrameHeader bad = videoHeader(100);
    bad.kind = 9;
    const meltra_test::PacketPtr kind = headerPacket(bad, fake_media::Bytes(100));
    const meltra_test::PacketPtr empty = headerPacket(videoHeader(0), {});
    const meltra_test::PacketPtr good = headerPacket(videoHeader(10), fake_media::Bytes(10, 1));
    WyvFrameHeader h;
    // The good packet in each round checks that admitting one does not make the gate report an old
    // fault again.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(gate.admit(kind.get(), "10.0.0.5:0", h));
        EXPECT_FALSE(gate.admit(empty.get(), "10.0.0.5:0", h));
        EXPECT_TRUE(gate.admit(good.get(), "10.0.0.5:0", h));
        EXPECT_EQ(h.length, 10u);
    }
    // A null packet is dropped like one of 0 bytes, which is a third fault kind with its own line.
    EXPECT_FALSE(gate.admit(nullptr, "10.0.0.5:0", h));
    // Seven packets were refused (three of kind 9, three empty, one null), yet each fault kind has
    // one line, in the order of first occurrence.
    EXPECT_EQ(log->messages(), QStringList({"(pvprodcthr) 10.0.0.5:0 --> drop packet: unknown frame kind 9",
                                            "(pvprodcthr) 10.0.0.5:0 --> drop packet: empty payload",
                                            "(pvprodcthr) 10.0.0.5:0 --> drop packet: 0 bytes hold no frame header"}));
    EXPECT_EQ(log->count("drop packet", Logger::Warning), 3);
    // reset() forgets which faults were reported, so the same packet logs again and the count goes
    // from 1 to 2.
    gate.reset();
    EXPECT_FALSE(gate.admit(kind.get(), "10.0.0.5:0", h));
    EXPECT_EQ(log->count("unknown frame kind 9"), 2);
}

}  // namespace
