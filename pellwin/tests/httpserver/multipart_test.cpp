// The multipart writer's framing, read back as a multipart reader would.
#include <gtest/gtest.h>

#include <regex>

#include "httpserver/multipart.h"

namespace pellwin::httpserver {
namespace {

struct Collect : StreamWriter {
    std::string out;
    std::vector<size_t> writes;
    bool fail = false;
    Status Write(std::string_view data) override {
        if (fail) return Error("gone");
        out.append(data);
        writes.push_back(data.size());
        return Ok();
    }
};

TEST(Multipart, PartsAreFramedAndClosedOnce) {
    const std::string b = MultipartWriter::RandomBoundary();
    EXPECT_TRUE(std::regex_match(b, std::regex("[0-9a-f]{60}"))) << b;
    EXPECT_NE(MultipartWriter::RandomBoundary(), b);
    Collect sink;
    {
        MultipartWriter w(sink, b);
        ASSERT_TRUE(w.WritePart({{"Content-Type", "image/jpeg"}}, "one").ok());
        const std::string big(100000, 'x');
        ASSERT_TRUE(w.WritePart({{"Content-Type", "image/jpeg"}}, big).ok());
        EXPECT_EQ(sink.writes.back(), big.size()) << "a body goes out as one write";
        ASSERT_TRUE(w.Close().ok());
        ASSERT_TRUE(w.Close().ok());
    }
    const std::string want = "--" + b + "\r\nContent-Type: image/jpeg\r\n\r\none\r\n--" + b +
                             "\r\nContent-Type: image/jpeg\r\n\r\n" + std::string(100000, 'x') + "\r\n--" + b +
                             "--\r\n";
    EXPECT_EQ(sink.out, want) << "closed once, by Close, not again by the destructor";
}

TEST(Multipart, AWriterLeftOpenClosesAtItsEndAndFailuresAreSaid) {
    Collect sink;
    { MultipartWriter w(sink, "bb"); }
    EXPECT_EQ(sink.out, "\r\n--bb--\r\n");
    Collect gone;
    gone.fail = true;
    MultipartWriter w(gone, "bb");
    EXPECT_FALSE(w.WritePart({}, "x").ok());
    EXPECT_FALSE(w.Close().ok());
    EXPECT_FALSE(w.WritePart({}, "x").ok()) << "nothing after the close";
}

}  // namespace
}  // namespace pellwin::httpserver
