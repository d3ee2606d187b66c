/*
 * Checks the Iotpb wire format from both ends: Pack turns a record into bytes and Unpack reads
 * them back. One worked example supplies the known bytes and also the starting record for the
 * failure tests. Those tests check the exact error text and that a failed call leaves the record
 * as it was. The tables separate input that ends between fields, which decodes, from a declared
 * length or count that is not met, which fails.
 */
#include "iot/qorviotpb/iotpb.h"

#include <gtest/gtest.h>

#include "support/hex.h"

namespace pellwin::qorviotpb {
namespace {

using testsupport::H;

// Version 1, device "d1", sequence 5, time stamp 1000, command 30501 with 1 and 2.
Iotpb example() {
    Iotpb p;
    p.Ver = 1;
    p.Did = "d1";
    p.Seq = 5;
    p.TimeStamp = 1000;
    BaseCmd c;
    c.Cid = 30501;
    c.Ints = {1, 2};
    p.Cmds.push_back(c);
    return p;
}

// 04 is the head with version 1; 02 64 31 is the length and text of the did, 00 an empty sdid, 05
// the sequence. E8 07 is 104 + 7 * 128 = 1000. After the command count 01, A5 EE 01 is 37 + 110 *
// 128 + 16384 = 30501. Then come two integers, 1 and 2, and zero counts for strings, bytes and
// floats.
const char* const kExampleHex = "04 02 64 31 00 05 E8 07 01 A5 EE 01 02 01 02 00 00 00";

TEST(Iotpb, WorkedExampleRoundTripsWithItsCounts) {
    Iotpb p = example();
    auto packed = p.Pack();
    ASSERT_TRUE(packed.ok());
    EXPECT_EQ(packed.value(), H(kExampleHex));
    // Pack also writes the lengths and counts into the record it packs; example() leaves them
    // unset.
    EXPECT_EQ(p.DidLength, 2);
    EXPECT_EQ(p.SdidLength, 0);
    EXPECT_EQ(p.CmdCount, 1);
    EXPECT_EQ(p.Cmds[0].IntCount, 2);
    EXPECT_EQ(p.Cmds[0].StrCount, 0);
    EXPECT_EQ(p.Cmds[0].ByteLength, 0u);
    EXPECT_EQ(p.Cmds[0].Float32Count, 0);

    Iotpb back;
    ASSERT_TRUE(back.Unpack(packed.value()).ok());
    EXPECT_EQ(back, p);
    EXPECT_EQ(back.String(), "ans: 0, type: 0, did: d1, sdid: , seq: 5, tt: 1000");
    EXPECT_EQ(back.Debug(), back.String());
}

TEST(Iotpb, EveryFieldKindRoundTrips) {
    Iotpb p;
    // 15 is the largest version the head can carry.
    p.Ver = 15;
    p.Ans = 1;
    p.RPCType = 1;
    p.Did = "dev-1";
    p.Sdid = "sub";
    // All 64 bits set takes the longest varint, ten bytes.
    p.Seq = UINT64_MAX;
    p.TimeStamp = 1700000000123;
    BaseCmd c;
    c.Cid = INT32_MAX;
    c.Ints = {-1, 0, INT64_MIN, INT64_MAX};
    // 255 bytes is the longest string that the one-byte length allows, and the empty one must
    // still take its place in the list.
    c.Strs = {"", "ssid", std::string(255, 'x')};
    c.Bytes = H("00 FF 10");
    c.Floats = {1.5f, -0.0f, 3.4e38f};
    // The empty second command reads back correctly only if the first was consumed to its last
    // byte.
    p.Cmds = {c, BaseCmd{}};
    auto packed = p.Pack();
    ASSERT_TRUE(packed.ok());
    Iotpb back;
    ASSERT_TRUE(back.Unpack(packed.value()).ok());
    EXPECT_EQ(back, p);
}

TEST(Iotpb, WireDetails) {
    Iotpb minusOne;
    BaseCmd c;
    // A negative integer is written as its 64-bit two's complement. Nine groups of seven bits
    // cover 63 of them, hence nine FF bytes and a final 01 for the last bit.
    c.Ints = {-1};
    minusOne.Cmds = {c};
    // head, did 0, sdid 0, seq 0, ts 0, 1 command, cid 0, 1 integer: -1 in ten bytes, then 0 0 0.
    Bytes want = H("00 00 00 00 00 01 00 01 FF FF FF FF FF FF FF FF FF 01 00 00 00");
    EXPECT_EQ(minusOne.Pack().value(), want);
    Iotpb back;
    ASSERT_TRUE(back.Unpack(want).ok());
    EXPECT_EQ(back.Cmds[0].Ints[0], -1);

    Iotpb answer;
    answer.Ver = 1;
    answer.Ans = 1;
    answer.RPCType = 1;
    // The version sits above the two lowest bits: 1 << 2 is 4, and the answer and type bits add 3.
    EXPECT_EQ(answer.Pack().value()[0], 0x07);

    Iotpb floats;
    BaseCmd f;
    f.Floats = {1.5f};
    floats.Cmds = {f};
    Bytes fb = floats.Pack().value();
    EXPECT_EQ(Bytes(fb.end() - 5, fb.end()), H("01 3F C0 00 00"));  // count, then big-endian IEEE 754
}

TEST(Iotpb, LenientWhereTheInputEndsBetweenFields) {
    // Input may stop at a field boundary, and what was not reached keeps its empty or zero value.
    // This holds inside a command too: 01 05 at the end is one command with id 5 and no counts
    // after it.
    struct Row {
        const char* name;
        const char* input;
        uint8_t ver, ans, rpc;
        const char* did;
        size_t cmds;
    } rows[] = {
        {"head only", "04", 1, 0, 0, "", 0},
        {"all head bits", "FF", 15, 1, 1, "", 0},
        {"did then nothing", "04 02 64 31", 1, 0, 0, "d1", 0},
        {"no commands after the time stamp", "04 00 00 05 E8 07", 1, 0, 0, "", 0},
        {"a command of only its id", "04 00 00 00 00 01 05", 1, 0, 0, "", 1},
        {"a command without floats", "04 00 00 00 00 01 05 00 00 00", 1, 0, 0, "", 1},
    };
    for (const Row& row : rows) {
        Iotpb p;
        ASSERT_TRUE(p.Unpack(H(row.input)).ok()) << row.name;
        EXPECT_EQ(p.Ver, row.ver) << row.name;
        EXPECT_EQ(p.Ans, row.ans) << row.name;
        EXPECT_EQ(p.RPCType, row.rpc) << row.name;
        EXPECT_EQ(p.Did, row.did) << row.name;
        EXPECT_EQ(p.Sdid, "") << row.name;
        EXPECT_EQ(p.Cmds.size(), row.cmds) << row.name;
        if (row.cmds) {
            EXPECT_EQ(p.Cmds[0].Cid, 5) << row.name;
            EXPECT_TRUE(p.Cmds[0].Ints.empty() && p.Cmds[0].Floats.empty()) << row.name;
        }
    }
}

TEST(Iotpb, FieldsCutShortFailAndLeaveTheRecord) {
    // A length or count that has been read must be met: 02 05 at the end promises two commands and
    // brings one, so it fails. For varints, nine 80 bytes and 01 give 2^63, which still fits,
    // while a final 02 would be 2^64. A byte length of 2^63 must be refused against the bytes
    // left, without wrapping round.
    struct Row {
        const char* name;
        const char* input;
        const char* error;
    } rows[] = {
        {"did length 3, two bytes", "04 03 61 62", "iotpb did: 3 bytes declared, 2 left"},
        {"did length, no bytes", "04 03", "iotpb did: 3 bytes declared, 0 left"},
        {"sdid past the end", "04 00 05 61", "iotpb sdid: 5 bytes declared, 1 left"},
        {"seq varint cut short", "04 00 00 80", "iotpb seq: varint cut short or longer than 10 bytes"},
        {"seq varint of 11 bytes", "04 00 00 80 80 80 80 80 80 80 80 80 80 01",
         "iotpb seq: varint cut short or longer than 10 bytes"},
        {"seq beyond 64 bits", "04 00 00 80 80 80 80 80 80 80 80 80 02", "iotpb seq: varint beyond 64 bits"},
        {"time stamp cut short", "04 00 00 05 E8", "iotpb time stamp: varint cut short or longer than 10 bytes"},
        {"a promised command missing", "04 00 00 00 00 02 05", "iotpb cmd: command missing"},
        {"cid of 6 bytes", "04 00 00 00 00 01 80 80 80 80 80 01", "iotpb cid: varint cut short or longer than 5 bytes"},
        {"promised integer missing", "04 00 00 00 00 01 05 02 01", "iotpb ints: 2 declared, 1 present"},
        {"integer cut short", "04 00 00 00 00 01 05 01 FF", "iotpb int: varint cut short or longer than 10 bytes"},
        {"promised string missing", "04 00 00 00 00 01 05 00 01", "iotpb str: length missing"},
        {"string past the end", "04 00 00 00 00 01 05 00 01 04 61", "iotpb str: 4 bytes declared, 1 left"},
        {"byte length of 2^63 over 1 byte", "04 00 00 00 00 01 05 00 00 80 80 80 80 80 80 80 80 80 01 AA",
         "iotpb bytes: 9223372036854775808 bytes declared, 1 left"},
        {"float cut short", "04 00 00 00 00 01 05 00 00 00 01 3F C0", "iotpb float: 4 bytes declared, 2 left"},
        {"promised float missing", "04 00 00 00 00 01 05 00 00 00 02 3F C0 00 00", "iotpb float: 4 bytes declared, 0 left"},
    };
    for (const Row& row : rows) {
        // Starting from a filled record makes a partly decoded one visible, since fields read
        // before the error would have replaced these.
        Iotpb p = example();
        const Iotpb before = p;
        auto st = p.Unpack(H(row.input));
        ASSERT_FALSE(st.ok()) << row.name;
        EXPECT_EQ(st.error().text(), row.error) << row.name;
        EXPECT_EQ(p, before) << row.name;
    }
    Iotpb p;
    // Empty input is told apart from damaged input by its end-of-file error, unlike a lone head
    // byte, which decodes.
    auto empty = p.Unpack(Bytes{});
    ASSERT_FALSE(empty.ok());
    EXPECT_TRUE(empty.error().isEof());
}

TEST(Iotpb, PackRefusesWhatTheLayoutCannotCarry) {
    // Builds a fresh example and applies one change to it. The command reference is taken before
    // the change runs, so a change that resizes Cmds must not use it.
    auto withCmd = [](auto change) {
        Iotpb p = example();
        change(p, p.Cmds[0]);
        return p;
    };
    // The limits come in pairs where both sides matter: 15 and 16 for the version, 255 and 256 for
    // the did and the commands. The accepted side must also survive a round trip.
    struct Row {
        const char* name;
        Iotpb record;
        const char* error;  // nullptr: packs
    } rows[] = {
        {"Ver 15", withCmd([](Iotpb& p, BaseCmd&) { p.Ver = 15; }), nullptr},
        {"Ver 16", withCmd([](Iotpb& p, BaseCmd&) { p.Ver = 16; }), "iotpb: Ver 16 above 15"},
        {"Ans 2", withCmd([](Iotpb& p, BaseCmd&) { p.Ans = 2; }), "iotpb: Ans 2 is not 0 or 1"},
        {"RPCType 2", withCmd([](Iotpb& p, BaseCmd&) { p.RPCType = 2; }), "iotpb: RPCType 2 is not 0 or 1"},
        {"did of 255", withCmd([](Iotpb& p, BaseCmd&) { p.Did.assign(255, 'd'); }), nullptr},
        {"did of 256", withCmd([](Iotpb& p, BaseCmd&) { p.Did.assign(256, 'd'); }), "iotpb: did of 256 bytes, at most 255"},
        {"sdid of 256", withCmd([](Iotpb& p, BaseCmd&) { p.Sdid.assign(256, 's'); }),
         "iotpb: sdid of 256 bytes, at most 255"},
        {"255 commands", withCmd([](Iotpb& p, BaseCmd&) { p.Cmds.resize(255); }), nullptr},
        {"256 commands", withCmd([](Iotpb& p, BaseCmd&) { p.Cmds.resize(256); }), "iotpb: 256 commands, at most 255"},
        {"negative cid", withCmd([](Iotpb&, BaseCmd& c) { c.Cid = -1; }), "iotpb: cid -1 is negative"},
        {"256 integers", withCmd([](Iotpb&, BaseCmd& c) { c.Ints.resize(256); }),
         "iotpb: cid 30501 has 256 integers, at most 255"},
        {"256 strings", withCmd([](Iotpb&, BaseCmd& c) { c.Strs.resize(256); }),
         "iotpb: cid 30501 has 256 strings, at most 255"},
        {"256 floats", withCmd([](Iotpb&, BaseCmd& c) { c.Floats.resize(256); }),
         "iotpb: cid 30501 has 256 floats, at most 255"},
        {"a string of 256", withCmd([](Iotpb&, BaseCmd& c) { c.Strs = {std::string(256, 'x')}; }),
         "iotpb: cid 30501 has a string of 256 bytes, at most 255"},
    };
    // The rows are not const because a successful Pack stores counts in the record, which the
    // comparison with the unpacked copy then uses.
    for (Row& row : rows) {
        auto packed = row.record.Pack();
        if (!row.error) {
            ASSERT_TRUE(packed.ok()) << row.name << ": " << packed.error().text();
            Iotpb back;
            ASSERT_TRUE(back.Unpack(packed.value()).ok()) << row.name;
            EXPECT_EQ(back, row.record) << row.name;
            continue;
        }
        ASSERT_FALSE(packed.ok()) << row.name;
        EXPECT_EQ(packed.error().text(), row.error) << row.name;
        EXPECT_EQ(row.record.CmdCount, 0) << row.name << ": counts are stored only when packing succeeds";
    }
}

}  // namespace
}  // namespace pellwin::qorviotpb
