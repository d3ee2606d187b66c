#include "baselib/common/io.h"

#include <gtest/gtest.h>

#include <deque>

namespace pellwin {
namespace {

// Hands out its data in fixed pieces, then ends with a chosen error.
class PieceReader : public Reader {
public:
    PieceReader(Bytes data, size_t piece, Error end) : data_(std::move(data)), piece_(piece), end_(std::move(end)) {}
    Result<size_t> Read(uint8_t* buf, size_t n) override {
        if (pos_ >= data_.size()) return end_;
        size_t k = std::min({n, piece_, data_.size() - pos_});
        std::copy(data_.begin() + static_cast<long>(pos_), data_.begin() + static_cast<long>(pos_ + k), buf);
        pos_ += k;
        return k;
    }

private:
    Bytes data_;
    size_t piece_;
    size_t pos_ = 0;
    Error end_;
};

TEST(ReadFull, GathersPiecesAndNamesTheEnd) {
    PieceReader r(ToBytes("abcdef"), 2, Error::Eof());
    uint8_t buf[6];
    ASSERT_TRUE(ReadFull(r, buf, 6).ok());
    EXPECT_EQ(std::string(buf, buf + 6), "abcdef");
    // Nothing left: a clean end.
    EXPECT_EQ(ReadFull(r, buf, 1).error().kind(), Error::Kind::Eof);

    PieceReader part(ToBytes("abc"), 2, Error::Eof());
    EXPECT_EQ(ReadFull(part, buf, 6).error().kind(), Error::Kind::UnexpectedEof);

    PieceReader timeout(ToBytes("ab"), 2, Error("i/o timeout"));
    auto st = ReadFull(timeout, buf, 4);
    EXPECT_EQ(st.error().text(), "i/o timeout");
    EXPECT_EQ(st.error().kind(), Error::Kind::Other);
}

TEST(ReadExact, NeverAllocatesPastWhatIsThere) {
    Bytes data = ToBytes("12345");
    BytesReader r(data);
    auto short_ = ReadExact(r, 1u << 30, r.remaining());
    EXPECT_EQ(short_.error().kind(), Error::Kind::UnexpectedEof);
    EXPECT_EQ(r.remaining(), 0u);  // consumed like a full read would

    BytesReader empty(nullptr, 0);
    EXPECT_EQ(ReadExact(empty, 4, 0).error().kind(), Error::Kind::Eof);

    BytesReader again(data);
    auto ok = ReadExact(again, 3, again.remaining());
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(ToString(ok.value()), "123");
}

TEST(ReadByte, OneByteOrEof) {
    Bytes data{0x42};
    BytesReader r(data);
    EXPECT_EQ(ReadByte(r).value(), 0x42);
    EXPECT_TRUE(ReadByte(r).error().isEof());
}

}  // namespace
}  // namespace pellwin
