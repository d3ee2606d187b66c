#include "baselib/common/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace pellwin {
namespace {

TEST(Error, KindsAndTexts) {
    struct Row {
        Error e;
        Error::Kind kind;
        const char* text;
    } rows[] = {
        {Error::Eof(), Error::Kind::Eof, "EOF"},
        {Error::UnexpectedEof(), Error::Kind::UnexpectedEof, "unexpected EOF"},
        {Error::ShortWrite(), Error::Kind::ShortWrite, "short write"},
        {Error("boom"), Error::Kind::Other, "boom"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(r.e.kind(), r.kind) << r.text;
        EXPECT_EQ(r.e.text(), r.text);
    }
}

TEST(Error, WrappingAnEndOfDataIsNoLongerOne) {
    Error inner = Error::Eof();
    Error wrapped = Error::Format("reader, %s, Data: %s", inner, "38");
    EXPECT_EQ(wrapped.text(), "reader, EOF, Data: 38");
    EXPECT_EQ(wrapped.kind(), Error::Kind::Other);
    EXPECT_FALSE(wrapped.isEof());
    // Returned unchanged, it keeps its kind.
    Result<int> passed = inner;
    EXPECT_TRUE(passed.error().isEof());
}

TEST(Result, ValueErrorOrBoth) {
    Result<std::string> v = std::string("x");
    EXPECT_TRUE(v.ok());
    EXPECT_TRUE(v.hasValue());
    EXPECT_EQ(v.value(), "x");

    Result<std::string> e = Error("bad");
    EXPECT_FALSE(e.ok());
    EXPECT_FALSE(e.hasValue());
    EXPECT_EQ(e.error().text(), "bad");

    Result<std::unique_ptr<int>> both(std::make_unique<int>(7), Error("partial"));
    EXPECT_FALSE(both.ok());
    ASSERT_TRUE(both.hasValue());
    EXPECT_EQ(*both.value(), 7);
    EXPECT_EQ(both.error().text(), "partial");
    auto taken = both.takeValue();
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(**taken, 7);

    Status ok = Ok();
    EXPECT_TRUE(ok.ok());
    Status bad = Error("no");
    EXPECT_FALSE(bad);
    EXPECT_EQ(bad.error().text(), "no");
}

}  // namespace
}  // namespace pellwin
