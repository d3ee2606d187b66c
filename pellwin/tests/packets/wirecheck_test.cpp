/*
 * Feeds hand-written protobuf bytes to WireLengthsFit and checks that it accepts records whose
 * claimed lengths stay inside the bytes that enclose them and refuses the others. The last test
 * goes through the packet layer instead: it packs a frame with a broken extension block and
 * expects ReadTCPPacket to fail with the extension's decode error.
 */
#include "qerpc/packets/wirecheck.h"

#include <gtest/gtest.h>

#include "qerpc/cmdext/cmdext.pb.h"
#include "qerpc/packets/cmdpacket.h"
#include "qerpc/packets/readers.h"
#include "test_support.h"

namespace pellwin::packets {
namespace {

using testing::H;
using testing::RunKey;

// The descriptor tells the check which fields are records to descend into: a bad length inside the
// token is found, while an unknown bytes field is passed over whole.
bool fits(const Bytes& b) { return WireLengthsFit(b.data(), b.size(), cmdext::QERpcExt::descriptor()); }

TEST(WireLengthsFit, AcceptsWellFormedRecords) {
    cmdext::QERpcExt ext;
    ext.set_traceid("trace");
    ext.mutable_token()->set_uid("u");
    ext.mutable_token()->set_token_expired(-1);
    ext.mutable_clientid()->set_company_code("c");
    ext.add_arg_ints(-5);
    ext.add_arg_strs("s");
    EXPECT_TRUE(fits(ToBytes(ext.SerializeAsString())));
    EXPECT_TRUE(fits({}));
    EXPECT_TRUE(fits(H("98 06 07")));                 // unknown varint field
    EXPECT_TRUE(fits(H("a3 06 08 01 a4 06")));        // unknown group 100 holding a varint
    EXPECT_TRUE(fits(H("a2 06 02 ff ff")));           // unknown bytes field, contents not looked at
}

TEST(WireLengthsFit, RefusesLengthsPastTheirRecord) {
    // In the first row tag 0a claims 5 bytes and one follows. In the second the token's own 3
    // bytes fit, but the string inside it claims 127.
    struct Row {
        const char* name;
        const char* hex;
    } rows[] = {
        {"top-level string", "0a 05 61"},
        {"string inside the token", "1a 03 0a 7f 61"},
        {"unknown field inside the token", "1a 07 0a 01 75 12 fb f5 fe 0a"},
        {"cut varint", "08 ff"},
        {"cut fixed64", "09 01 02"},
        {"unclosed group", "a3 06 08 01"},
        {"stray end group", "a4 06"},
        {"bad wire type", "0f 00"},
    };
    for (const auto& r : rows) EXPECT_FALSE(fits(H(r.hex))) << r.name;
}

TEST(WireLengthsFit, HugeClaimedStringFailsTheExtensionDecode) {
    // A block whose token claims a string far longer than the block.
    CmdPacket c;
    c.MessageType = kTypePBBin;
    c.Flag = kFlagExt;
    c.Key = RunKey();
    c.CmdSeq = 1;
    c.CmdID = 12;
    // Tag 1a is followed by the length fb f5 fe 0a, which is 23051003, with 12 bytes left in the
    // block.
    c.ExtData = H("0a 01 75 12 01 72 1a fb f5 fe 0a 62 b7 fa dd 0a fc 01 74 12 01 01 a8");
    Bytes frame = c.Pack().value();
    BytesReader r(frame);
    auto got = ReadTCPPacket(r);
    ASSERT_FALSE(got.ok());
    EXPECT_NE(got.error().text().find("proto.Unmarshal(cmd.ExtData, cmd.CmdExt), "), std::string::npos);
}

}  // namespace
}  // namespace pellwin::packets
