/*
 * Checks that the readers deliver a whole value or an error and no partial value. A BytesReader is
 * used up as it is read, so calls that need the same input get a reader each. Input that ends
 * before the first byte gives Eof, and input that ends inside a value gives UnexpectedEof.
 */
#include "qorvbyte/qorvbyte.h"

#include <gtest/gtest.h>

#include "support/hex.h"

namespace pellwin::qorvbyte {
namespace {

using testsupport::H;

TEST(Qorvbyte, ReadersFillOrFail) {
    Bytes data = H("12 34 56");
    BytesReader r(data);
    auto adv = ReadUint16Adv(r);
    ASSERT_TRUE(adv.ok());
    EXPECT_EQ(adv.value().value, 0x1234);
    EXPECT_EQ(adv.value().raw[0], 0x12);
    EXPECT_EQ(adv.value().raw[1], 0x34);
    // Two of the three bytes are gone, so this takes the last and the next read meets a plain end.
    EXPECT_EQ(ReadUint8(r).value(), 0x56);
    EXPECT_TRUE(ReadUint8(r).error().isEof());

    struct Row {
        const char* name;
        const char* input;
        Error::Kind kind;
    } rows[] = {
        {"nothing", "", Error::Kind::Eof},
        {"half a value", "12", Error::Kind::UnexpectedEof},
    };
    for (const Row& row : rows) {
        Bytes in = H(row.input);
        BytesReader a(in), b(in);
        auto u = ReadUint16(a);
        ASSERT_FALSE(u.ok()) << row.name;
        EXPECT_FALSE(u.hasValue()) << row.name;
        EXPECT_TRUE(u.error().is(row.kind)) << row.name;
        EXPECT_TRUE(ReadUint16Adv(b).error().is(row.kind)) << row.name;
    }
}

TEST(Qorvbyte, ReadNIsAllOrNothing) {
    Bytes data = H("01 02 03 04");
    BytesReader whole(data);
    EXPECT_EQ(ReadN(whole, 4).value(), data);

    BytesReader cut(data);
    // Four bytes are there and six are wanted, so the four are not handed out.
    auto got = ReadN(cut, 6);
    ASSERT_FALSE(got.ok());
    EXPECT_FALSE(got.hasValue());
    EXPECT_TRUE(got.error().is(Error::Kind::UnexpectedEof));

    BytesReader huge(data);
    EXPECT_FALSE(ReadN(huge, uint64_t{1} << 50).ok());  // a peer's length never allocates it

    BytesReader zero(data);
    EXPECT_TRUE(ReadN(zero, 0).value().empty());
}

}  // namespace
}  // namespace pellwin::qorvbyte
