/*
 * Pins the wire format and the JSON names of the generated QERpcExt messages, so that a change to
 * the schema that would break its peers shows up here. The tests compare exact bytes in both
 * directions, and also cover absent submessages and fields that the schema does not know.
 */
#include <gtest/gtest.h>

#include <string>

#include "qerpc/cmdext/cmdext.pb.h"

namespace {

TEST(CmdExt, EmptyRecordEncodesToNothing) {
    cmdext::QERpcExt ext;
    EXPECT_EQ(ext.SerializeAsString(), "");
}

// Writing uses the packed form, but a protobuf parser must accept both forms for a repeated
// number. 300 is the varint AC 02: 0x2C + 2 * 128.
TEST(CmdExt, ArgIntsArePackedAndTheUnpackedFormIsRead) {
    cmdext::QERpcExt ext;
    ext.add_arg_ints(1);
    ext.add_arg_ints(300);
    // Tag 10, wire type 2 (0x52), length 3, varints 01 AC 02.
    EXPECT_EQ(ext.SerializeAsString(), std::string("\x52\x03\x01\xac\x02", 5));

    // Tag 10, wire type 0, once per element.
    cmdext::QERpcExt unpacked;
    ASSERT_TRUE(unpacked.ParseFromString(std::string("\x50\x01\x50\xac\x02", 5)));
    ASSERT_EQ(unpacked.arg_ints_size(), 2);
    EXPECT_EQ(unpacked.arg_ints(0), 1);
    EXPECT_EQ(unpacked.arg_ints(1), 300);
}

TEST(CmdExt, FieldNumbersOnTheWire) {
    cmdext::QERpcExt ext;
    ext.set_traceid("t");
    ext.set_remote_addr("r");
    ext.mutable_token()->set_uid("u");
    ext.mutable_token()->set_token_expired(5);
    ext.mutable_clientid()->set_company_code("c");
    ext.add_arg_strs("s");
    ext.set_error_msg("e");
    // A tag is the field number times 8 plus the wire type, so 0x1a is field 3 with a length. The
    // literals before "c" and "e" are split because a hex escape takes in every hex digit that
    // follows: "\x01c" would be the single byte 0x1c.
    std::string want("\x0a\x01t"
                     "\x12\x01r"
                     "\x1a\x05\x0a\x01u\x48\x05"
                     "\x22\x03\x22\x01"
                     "c"
                     "\x5a\x01s"
                     "\x62\x01"
                     "e",
                     24);
    EXPECT_EQ(ext.SerializeAsString(), want);
    cmdext::QERpcExt back;
    ASSERT_TRUE(back.ParseFromString(want));
    EXPECT_EQ(back.token().token_expired(), 5);
    EXPECT_EQ(back.clientid().company_code(), "c");
}

TEST(CmdExt, GettersOfAbsentRecordsGiveZeroValues) {
    cmdext::QERpcExt ext;
    EXPECT_FALSE(ext.has_token());
    // Reading an absent submessage gives its default instance and does not create it.
    EXPECT_EQ(ext.token().uid(), "");
    EXPECT_EQ(ext.token().login_os(), 0);
    EXPECT_EQ(ext.clientid().code(), 0);
}

TEST(CmdExt, UnknownFieldsAreCarriedAlong) {
    // Field 99 (varint 7) is not in the schema.
    std::string wire("\x0a\x01t\x98\x06\x07", 6);
    cmdext::QERpcExt ext;
    ASSERT_TRUE(ext.ParseFromString(wire));
    EXPECT_EQ(ext.SerializeAsString(), wire);
}

TEST(CmdExt, JsonNamesOfTheSchema) {
    const auto* d = cmdext::QERpcExt::descriptor();
    EXPECT_EQ(d->FindFieldByNumber(2)->json_name(), "remoteAddr");
    EXPECT_EQ(d->FindFieldByNumber(10)->json_name(), "argInts");
    EXPECT_EQ(cmdext::TokenInfo::descriptor()->FindFieldByNumber(9)->json_name(), "tokenExpired");
    EXPECT_EQ(cmdext::ClientidInfo::descriptor()->FindFieldByNumber(2)->json_name(), "vcodeConfirm");
}

}  // namespace
