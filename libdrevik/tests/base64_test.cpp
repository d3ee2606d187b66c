// Both Base64 codecs: RFC 4648 vectors, line breaks, size rules, odd input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "test_keys.h"
#include "utility/base64.h"
#include "utl_base64.h"

using drevik_test::randomBytes;
using Bytes = std::vector<uint8_t>;

namespace {

std::string lineEncode(const Bytes& data, bool breaks) {
    const size_t size = b64_encode(data.data(), nullptr, data.size(), breaks);
    std::string out(size + 8, '#');
    const size_t written = b64_encode(data.data(), &out[0], data.size(), breaks);
    EXPECT_EQ(written, size) << "size query disagrees for " << data.size() << " bytes";
    EXPECT_EQ(out[written], '#');  // no terminator written
    out.resize(written);
    return out;
}

Bytes lineDecode(const std::string& text) {
    const size_t size = b64_decode(text.data(), nullptr, text.size());
    Bytes out(size + 8, 0xee);
    const size_t written = b64_decode(text.data(), out.data(), text.size());
    EXPECT_EQ(written, size) << "size query disagrees for \"" << text << "\"";
    for (size_t i = written; i < out.size(); ++i) EXPECT_EQ(out[i], 0xee) << "written past the size";
    out.resize(written);
    return out;
}

std::string allocEncode(const Bytes& data) {
    static const uint8_t none = 0;  // an empty vector has no data pointer
    char* text = utl_base64_encode(data.empty() ? &none : data.data(), data.size());
    std::string out = text ? text : "(null)";
    std::free(text);
    return out;
}

Bytes allocDecode(const std::string& text, bool* isNull = nullptr) {
    size_t len = 12345;
    uint8_t* out = utl_base64_decode(text.c_str(), &len);
    if (isNull) *isNull = out == nullptr;
    Bytes result = out ? Bytes(out, out + len) : Bytes();
    std::free(out);
    return result;
}

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace

TEST(Base64, Rfc4648VectorsThroughBothCodecs) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, text] : vectors) {
        const Bytes data = bytesOf(plain);
        EXPECT_EQ(lineEncode(data, true), text);
        EXPECT_EQ(lineEncode(data, false), text);
        EXPECT_EQ(lineDecode(text), data) << text;
        EXPECT_EQ(allocEncode(data), text);
        if (*text) {
            EXPECT_EQ(allocDecode(text), data) << text;
        }
    }
}

TEST(Base64, LineBreaksEvery76CharactersAfterFullGroupsOnly) {
    struct Row {
        size_t bytes;
        size_t chars;
        std::vector<size_t> feeds;  // positions of "\n"
    };
    const Row rows[] = {
        {56, 76, {}}, {57, 77, {76}}, {58, 81, {76}}, {114, 154, {76, 153}}, {113, 153, {76}}, {171, 231, {76, 153, 230}},
    };
    for (const Row& row : rows) {
        const Bytes data = randomBytes(row.bytes, row.bytes);
        const std::string text = lineEncode(data, true);
        EXPECT_EQ(text.size(), row.chars) << row.bytes;
        std::vector<size_t> feeds;
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n') feeds.push_back(i);
        EXPECT_EQ(feeds, row.feeds) << row.bytes;
        EXPECT_EQ(b64_decode(text.data(), nullptr, text.size()), row.bytes) << row.bytes;
        EXPECT_EQ(lineDecode(text), data) << row.bytes;
        EXPECT_EQ(lineEncode(data, false).find('\n'), std::string::npos);
    }
}

TEST(Base64, RoundTripsOfEveryLength) {
    for (size_t len = 0; len < 400; ++len) {
        const Bytes data = randomBytes(len, 1000 + len);
        for (bool breaks : {false, true}) {
            const std::string text = lineEncode(data, breaks);
            ASSERT_EQ(b64_decode(text.data(), nullptr, text.size()), len) << len << " " << breaks;
            ASSERT_EQ(lineDecode(text), data) << len << " " << breaks;
        }
        ASSERT_EQ(allocEncode(data).size(), (len + 2) / 3 * 4);
        if (len) {
            ASSERT_EQ(allocDecode(allocEncode(data)), data) << len;
        }
    }
}

TEST(Base64, LineDecoderTakesOddInputWithoutWritingPastItsSize) {
    // Foreign characters count as 0; the remainder rule gives 1 or 2 bytes;
    // a single left-over character gives nothing.
    EXPECT_EQ(lineDecode("!!!!"), Bytes(3, 0));
    EXPECT_EQ(lineDecode("Zm9vY"), bytesOf("foo"));
    EXPECT_EQ(lineDecode("Zm9vYg"), bytesOf("foob"));
    EXPECT_EQ(lineDecode("="), Bytes());
    EXPECT_EQ(lineDecode("=="), Bytes());
    EXPECT_EQ(lineDecode(""), Bytes());
    EXPECT_EQ(b64_decode(nullptr, nullptr, 4), 0u);
    // A text with a line feed at 76 followed by unbroken characters: every
    // non-break character counts, and the size query says so.
    const Bytes head = randomBytes(57, 1);
    Bytes want = head;
    want.insert(want.end(), 57, 0);  // 76 'A's are 57 zero bytes; 3 more give 2
    want.insert(want.end(), 2, 0);
    EXPECT_EQ(lineDecode(lineEncode(head, true) + std::string(79, 'A')), want);
}

// Line breaks of any kind, anywhere, are no data; padding ends the data.
TEST(Base64, LineBreaksAndPaddingNeverBecomeBytes) {
    struct Row {
        const char* name;
        std::string text;
        Bytes want;
    };
    const Bytes foobar = bytesOf("foobar");
    const std::vector<Row> rows = {
        {"padding then LF", "Zg==\n", bytesOf("f")},
        {"padding then CRLF", "Zg==\r\n", bytesOf("f")},
        {"one pad then LF", "Zm8=\n", bytesOf("fo")},
        {"trailing LF", "Zm9vYmFy\n", foobar},
        {"trailing CRLF", "Zm9vYmFy\r\n", foobar},
        {"leading CRLF", "\r\nZm9vYmFy", foobar},
        {"LF inside a group", "Zm9\nvYmFy", foobar},
        {"CRLF inside a group", "Zm\r\n9vYm\r\nFy", foobar},
        {"lone CR", "Zm9v\rYmFy", foobar},
        {"only breaks", "\r\n\n\r", Bytes()},
        {"no padding, remainder 2", "Zg", bytesOf("f")},
        {"no padding, remainder 3", "Zm8", bytesOf("fo")},
        {"empty", "", Bytes()},
        {"data after padding is not read", "Zg==Zm9v", bytesOf("f")},
        {"padding and breaks several times", "Zg==\n==\r\n", bytesOf("f")},
    };
    for (const auto& row : rows) EXPECT_EQ(lineDecode(row.text), row.want) << row.name;

    // The encoder's own 76-column output, and the same with CRLF line ends.
    for (size_t len : {0u, 1u, 56u, 57u, 58u, 114u, 200u, 1000u}) {
        const Bytes data = randomBytes(len, 7 + static_cast<unsigned>(len));
        const std::string lf = lineEncode(data, true);
        std::string crlf;
        for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        EXPECT_EQ(lineDecode(lf), data) << len << " bytes, LF";
        EXPECT_EQ(lineDecode(crlf), data) << len << " bytes, CRLF";
        EXPECT_EQ(lineDecode(lf + "\n"), data) << len << " bytes, trailing LF";
        EXPECT_EQ(lineDecode(crlf + "\r\n"), data) << len << " bytes, trailing CRLF";
    }
}

// The allocating decoder skips line breaks and refuses anything else that is
// not Base64 with null: it never guesses at a byte.
TEST(Base64, AllocatingDecoderSkipsLineBreaksAndRefusesTheRest) {
    struct Row {
        const char* name;
        std::string text;
        bool refused;
        Bytes want;
    };
    const Bytes foobar = bytesOf("foobar");
    const std::vector<Row> rows = {
        {"CRLF between groups", "Zm9v\r\nYmFy", false, foobar},
        {"LF between groups", "Zm9v\nYmFy", false, foobar},
        {"CRLF inside a group", "Zm\r\n9vYm\r\nFy", false, foobar},
        {"LF inside a group", "Zm9vY\nmFy", false, foobar},
        {"lone CR", "Zm9v\rYmFy", false, foobar},
        {"trailing CRLF", "Zm9vYmFy\r\n", false, foobar},
        {"trailing LF", "Zm9vYmFy\n", false, foobar},
        {"leading CRLF", "\r\nZm9vYmFy", false, foobar},
        {"padding then CRLF", "Zg==\r\n", false, bytesOf("f")},
        {"break inside the padding", "Zg=\n=", false, bytesOf("f")},
        {"two pads", "Zg==", false, bytesOf("f")},
        {"one pad", "Zm8=", false, bytesOf("fo")},
        {"zero bytes without padding stay", "AAAA", false, Bytes(3, 0)},
        {"padding drops no zero byte it did not add", "AAAAAA==", false, Bytes(4, 0)},
        {"leftover bits beside the padding are no byte", "Zh==", false, bytesOf("f")},
        {"leftover bits beside one pad are no byte", "Zm9=", false, bytesOf("fo")},
        {"url-safe characters are not this alphabet", "Zm9-", true, {}},
        {"space", "Zm9v YmFy", true, {}},
        {"tab", "Zm9v\tYmFy", true, {}},
        {"outside the alphabet", "****", true, {}},
        {"high byte", "Zm9\xc3", true, {}},
        {"no padding, two left over", "Zg", true, {}},
        {"no padding, three left over", "Zm8", true, {}},
        {"no padding after a whole group", "AAECAw", true, {}},
        {"one left over", "Zm9vY", true, {}},
        {"padding in the middle", "Zg==Zm9v", true, {}},
        {"padding inside a group", "Z=g=", true, {}},
        {"three pads", "Z===", true, {}},
        {"padding only", "====", true, {}},
        {"padding after a whole group", "Zm9v=", true, {}},
        {"empty", "", true, {}},
        {"line breaks only", "\r\n\n", true, {}},
    };
    for (const Row& row : rows) {
        bool isNull = !row.refused;
        const Bytes got = allocDecode(row.text, &isNull);
        EXPECT_EQ(isNull, row.refused) << row.name;
        EXPECT_EQ(got, row.want) << row.name;
    }
    EXPECT_EQ(utl_base64_decode(nullptr, nullptr), nullptr);
    EXPECT_EQ(utl_base64_encode(nullptr, 3), nullptr);
    EXPECT_EQ(allocEncode(Bytes()), "");
}

// The encoder's own text, broken into lines of any length with either line
// end, decodes to the same bytes.
TEST(Base64, AllocatingDecoderReadsBrokenLinesOfItsOwnText) {
    for (size_t len : {1u, 2u, 3u, 16u, 57u, 100u}) {
        const Bytes data = randomBytes(len, 31 + static_cast<unsigned>(len));
        const std::string text = allocEncode(data);
        for (const char* end : {"\n", "\r\n"}) {
            for (size_t every : {1u, 3u, 4u, 76u}) {
                std::string broken;
                for (size_t i = 0; i < text.size(); ++i) {
                    broken += text[i];
                    if ((i + 1) % every == 0) broken += end;
                }
                EXPECT_EQ(allocDecode(broken), data) << len << " bytes, a break every " << every;
            }
        }
    }
}
