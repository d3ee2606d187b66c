#include "lowutil/readers.h"

#include <gtest/gtest.h>

#include "lowutil/timesec.h"
#include "support/hex.h"

namespace pellwin::lowutil {
namespace {

using testsupport::H;

// Hands out at most `step` bytes a call, as a socket does.
class TrickleReader : public Reader {
public:
    TrickleReader(Bytes d, size_t step) : data_(std::move(d)), step_(step) {}
    Result<size_t> Read(uint8_t* buf, size_t n) override {
        if (pos_ >= data_.size()) return Error::Eof();
        size_t k = std::min({n, step_, data_.size() - pos_});
        std::copy(data_.begin() + static_cast<long>(pos_), data_.begin() + static_cast<long>(pos_ + k), buf);
        pos_ += k;
        maxAsk = std::max(maxAsk, n);
        return k;
    }
    size_t maxAsk = 0;

private:
    Bytes data_;
    size_t step_;
    size_t pos_ = 0;
};

class FailingReader : public Reader {
public:
    Result<size_t> Read(uint8_t*, size_t) override { return Error("connection reset"); }
};

TEST(LowutilReaders, SixteenBitValues) {
    Bytes fffe = H("FF FE");
    BytesReader a(fffe), b(fffe);
    EXPECT_EQ(ReadInt16(a).value(), -2);
    EXPECT_EQ(ReadUint16(b).value(), 65534);

    Bytes one = H("12");
    BytesReader shortU(one), shortI(one);
    auto u = ReadUint16(shortU);
    ASSERT_FALSE(u.ok());
    EXPECT_EQ(u.value(), 0);
    EXPECT_TRUE(u.error().is(Error::Kind::UnexpectedEof));
    auto i = ReadInt16(shortI);
    ASSERT_FALSE(i.ok());
    EXPECT_EQ(i.value(), 0);

    BytesReader empty(nullptr, 0);
    auto e = ReadUint16(empty);
    EXPECT_TRUE(e.error().isEof());
    EXPECT_EQ(e.value(), 0);
}

TEST(LowutilReaders, ReadNReturnsWhatItRead) {
    TrickleReader whole(H("01 02 03 04 05"), 2);
    EXPECT_EQ(ReadN(whole, 5).value(), H("01 02 03 04 05"));

    TrickleReader partial(H("01 02 03"), 2);
    auto got = ReadN(partial, 5);
    ASSERT_FALSE(got.ok());
    EXPECT_TRUE(got.error().is(Error::Kind::UnexpectedEof));
    EXPECT_EQ(got.value(), H("01 02 03"));

    TrickleReader none(Bytes{}, 2);
    auto nothing = ReadN(none, 3);
    EXPECT_TRUE(nothing.error().isEof());
    EXPECT_TRUE(nothing.value().empty());

    FailingReader failing;
    auto failed = ReadN(failing, 3);
    EXPECT_EQ(failed.error().text(), "connection reset");

    BytesReader zero(nullptr, 0);
    EXPECT_TRUE(ReadN(zero, 0).ok());
}

TEST(LowutilReaders, ReadNDoesNotTrustALargeCount) {
    // A peer's count of 2^40 bytes over a 3-byte input: the buffer follows
    // the bytes, so this ends quickly and with what was there.
    TrickleReader r(H("0A 0B 0C"), 3);
    auto got = ReadN(r, uint64_t{1} << 40);
    EXPECT_EQ(got.value(), H("0A 0B 0C"));
    EXPECT_LE(r.maxAsk, size_t{64 * 1024});
}

TEST(LowutilClock, SecondsAgreeWithTheAgentClock) {
    int64_t before = common::GetTimeSec();
    int64_t now = GetTimeSec();
    EXPECT_GE(now, before);
    EXPECT_LE(now, common::GetTimeSec());
    EXPECT_GT(now, 1600000000);  // after 2020
}

}  // namespace
}  // namespace pellwin::lowutil
