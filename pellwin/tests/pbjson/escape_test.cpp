// The characters on which the log line and the API form escape apart, each
// through both writers as their callers use them.
#include <gtest/gtest.h>

#include <string>

#include "Echo.pb.h"
#include "logs/encoder.h"
#include "logs/jsonescape.h"
#include "pbjson/encode.h"

namespace pellwin {
namespace {

struct Row {
    const char* name;
    std::string text;
    std::string log;  // inside the log line's string
    std::string api;  // inside the API form's string
};

// Runs the text through the log encoder and cuts out what stands between "msg":" and the next
// quote followed by a brace. This relies on msg being the last key of the line and on row texts
// that do not contain that pair. On failure it returns a description, which then shows up in the
// failed comparison.
std::string logged(const std::string& text) {
    logs::Entry e;
    e.message = text;
    std::string line;
    logs::EncodeEntry(logs::Encoding::Json, e, line);
    const std::string key = "\"msg\":\"";
    auto at = line.find(key);
    if (at == std::string::npos) return "no msg in " + line;
    at += key.size();
    auto end = line.find("\"}", at);
    if (end == std::string::npos) return "no end in " + line;
    return line.substr(at, end - at);
}

// Here text must be the first key, so the prefix is compared at position 0. The value ends at the
// next quote followed by a comma, which works because more keys follow. A row whose text holds a
// quote and then a comma would be cut short, as the escaped quote matches too.
std::string api(const std::string& text) {
    Echo::Req r;
    r.set_text(text);
    auto j = pbjson::ToJson(r);
    if (!j.ok()) return "failed: " + j.error().text();
    const std::string key = "{\"text\":\"";
    if (j.value().compare(0, key.size(), key) != 0) return "no text in " + j.value();
    auto end = j.value().find("\",", key.size());
    if (end == std::string::npos) return "no end in " + j.value();
    return j.value().substr(key.size(), end - key.size());
}

class EscapeSets : public ::testing::TestWithParam<Row> {};

// The first two checks go through the complete writers, the last two call the escaper directly. If
// only the first pair fails, the writer or the cutting is at fault, not the escape set.
TEST_P(EscapeSets, EachWriterKeepsItsOwn) {
    const Row& row = GetParam();
    EXPECT_EQ(logged(row.text), row.log);
    EXPECT_EQ(api(row.text), row.api);
    // The escaper itself with each policy gives the same.
    std::string viaLog, viaApi;
    logs::AppendJsonEscaped(viaLog, row.text, logs::kLogEscapes);
    logs::AppendJsonEscaped(viaApi, row.text, logs::kApiEscapes);
    EXPECT_EQ(viaLog, row.log);
    EXPECT_EQ(viaApi, row.api);
}

INSTANTIATE_TEST_SUITE_P(
    Characters, EscapeSets,
    ::testing::Values(
        // Where the sets differ.
        Row{"Delete", "a\x7f" "b", "a\\u007fb", "a\x7f" "b"},
        Row{"LessThan", "<b>", "<b>", "\\u003cb\\u003e"},
        Row{"Ampersand", "x&y", "x&y", "x\\u0026y"},
        Row{"LineSeparator", "a\xE2\x80\xA8" "b", "a\xE2\x80\xA8" "b", "a\\u2028b"},
        Row{"ParagraphSeparator", "a\xE2\x80\xA9" "b", "a\xE2\x80\xA9" "b", "a\\u2029b"},
        Row{"InvalidByte", "a\xFF" "b", "a\xEF\xBF\xBD" "b", "a\\ufffdb"},
        Row{"TruncatedSequence", "a\xE2\x80", "a\xEF\xBF\xBD\xEF\xBF\xBD", "a\\ufffd\\ufffd"},
        // Where they agree.
        Row{"QuoteAndBackslash", "\"\\", "\\\"\\\\", "\\\"\\\\"},
        Row{"NamedControls", "\n\r\t", "\\n\\r\\t", "\\n\\r\\t"},
        Row{"OtherControl", std::string("\x01\x1f", 2), "\\u0001\\u001f", "\\u0001\\u001f"},
        Row{"ValidUtf8", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
            "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        Row{"NearLineSeparator", "\xE2\x80\xAA", "\xE2\x80\xAA", "\xE2\x80\xAA"}),
    [](const ::testing::TestParamInfo<Row>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace pellwin
