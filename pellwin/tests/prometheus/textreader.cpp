/*
 * Reads an exposition text line by line into families and stops at the first breach of the format.
 * A HELP line opens a family, its TYPE line completes it, and samples are then added to the last
 * family in the list, so the order of lines is the state of the parser. Small helpers handle
 * names, escapes, values and whole samples; they report failure by a bool and leave the line
 * number to ReadExposition. Families without samples can be found only once the whole text is
 * read.
 */
#include "textreader.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <set>

#include "prometheus/text.h"

namespace pellwin::prometheus::testing {
namespace {

struct LineError {
    size_t line;
    std::string what;
};

// Reads "name rest" after a "# HELP " or "# TYPE " prefix.
bool splitNameRest(std::string_view s, std::string& name, std::string_view& rest) {
    // Splits at the first space only, so "up Is it up" gives "up" and "Is it up". The space is
    // required, but the rest may be empty.
    const size_t sp = s.find(' ');
    if (sp == std::string_view::npos) return false;
    name = std::string(s.substr(0, sp));
    rest = s.substr(sp + 1);
    return ValidMetricName(name);
}

// Appends to out without clearing it, so the caller passes a fresh string. Only an escaped
// backslash and \n are accepted here; an escaped quote, legal in a label value, is an error in a
// help text.
bool unescapeHelp(std::string_view s, std::string& out) {
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        // Steps onto the escaped character; a backslash that ends the text has none.
        if (++i == s.size()) return false;
        if (s[i] == '\\') out += '\\';
        else if (s[i] == 'n') out += '\n';
        else return false;
    }
    return true;
}

bool parseValue(std::string_view s, double& v) {
    // The comma operator stores the value and then yields true; the error returns in parseSample
    // set why and yield false in the same way.
    if (s == "NaN") return v = std::numeric_limits<double>::quiet_NaN(), true;
    if (s == "+Inf") return v = std::numeric_limits<double>::infinity(), true;
    if (s == "-Inf") return v = -std::numeric_limits<double>::infinity(), true;
    if (s.empty()) return false;
    // std::from_chars does not take a leading plus, so one is dropped: "+5" is read as "5".
    std::string_view digits = s[0] == '+' ? s.substr(1) : s;
    auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    // The pointer check refuses leftovers such as the x in "1.5x". from_chars also understands
    // spellings like "inf" and "nan"; isfinite refuses those, leaving the three exact forms above
    // as the way to write them.
    return r.ec == std::errc() && r.ptr == digits.data() + digits.size() && std::isfinite(v);
}

// name{a="x",b="y"} value [timestamp]
bool parseSample(std::string_view s, std::string& name, Sample& out, std::string& why) {
    size_t i = 0;
    while (i < s.size() && s[i] != '{' && s[i] != ' ') ++i;
    name = std::string(s.substr(0, i));
    if (!ValidMetricName(name)) return why = "bad sample name", false;
    if (i < s.size() && s[i] == '{') {
        ++i;
        while (true) {
            // Accepts an empty pair of braces. After a comma this is not reached with a closing
            // brace, because the trailing comma check returns first.
            if (i < s.size() && s[i] == '}') break;
            size_t start = i;
            while (i < s.size() && s[i] != '=') ++i;
            const std::string label(s.substr(start, i - start));
            if (!ValidLabelName(label)) return why = "bad label name", false;
            // i stands on the equals sign or at the end of the line; the bounds check covers both
            // before the quote is looked at.
            if (i + 1 >= s.size() || s[i + 1] != '"') return why = "label value without quotes", false;
            i += 2;
            std::string value;
            bool closed = false;
            while (i < s.size()) {
                // An escape takes two characters in one round, so in a\"b" the first quote joins
                // the value and the second one closes it.
                const char c = s[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\n') return why = "raw line feed in a label value", false;
                if (c != '\\') {
                    value += c;
                    continue;
                }
                if (i == s.size()) return why = "escape at the end", false;
                const char e = s[i++];
                if (e == '\\') value += '\\';
                else if (e == '"') value += '"';
                else if (e == 'n') value += '\n';
                else return why = "unknown escape in a label value", false;
            }
            if (!closed) return why = "label value not closed", false;
            if (!ValidUtf8(value)) return why = "label value is not UTF-8", false;
            // emplace reports false when the label name is already there, and the first value
            // stays.
            if (!out.labels.emplace(label, value).second) return why = "label twice", false;
            if (i < s.size() && s[i] == ',') {
                ++i;
                if (i < s.size() && s[i] == '}') return why = "trailing comma", false;
                continue;
            }
            if (i < s.size() && s[i] == '}') break;
            return why = "expected , or }", false;
        }
        ++i;
    }
    if (i >= s.size() || s[i] != ' ') return why = "no value", false;
    std::string_view rest = s.substr(i + 1);
    const size_t sp = rest.find(' ');
    // Without a timestamp sp is npos, and substr(0, npos) takes the whole rest as the value.
    if (!parseValue(rest.substr(0, sp), out.value)) return why = "bad value", false;
    if (sp != std::string_view::npos) {
        const std::string_view ts = rest.substr(sp + 1);
        // The timestamp must be a whole integer but is not kept: Sample has no field for it.
        int64_t t = 0;
        auto r = std::from_chars(ts.data(), ts.data() + ts.size(), t);
        if (r.ec != std::errc() || r.ptr != ts.data() + ts.size()) return why = "bad timestamp", false;
    }
    return true;
}

}  // namespace

Result<std::vector<ParsedFamily>> ReadExposition(std::string_view text) {
    std::vector<ParsedFamily> out;
    // No text at all is a valid exposition with no families, which is what a registry without
    // samples writes.
    if (text.empty()) return out;
    // This also guarantees that the search for a line feed in the loop finds one for every line.
    if (text.back() != '\n') return Error("exposition: the last line has no line feed");
    if (!ValidUtf8(text)) return Error("exposition: not UTF-8");
    std::set<std::string> names;
    // Holds the label sets of the current family only and is cleared at each HELP. The map sorts
    // by label name, so {a="1",b="2"} and {b="2",a="1"} count as the same series.
    std::set<std::map<std::string, std::string>> seriesOfCurrent;
    size_t lineNo = 0;
    size_t pos = 0;
    auto fail = [&](const std::string& why) {
        return Error::Format("exposition, line %d: %s", static_cast<int64_t>(lineNo), why);
    };
    while (pos < text.size()) {
        ++lineNo;
        const size_t end = text.find('\n', pos);
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.empty()) return fail("empty line");
        if (line[0] == '#') {
            std::string name;
            std::string_view rest;
            if (line.substr(0, 7) == "# HELP ") {
                if (!splitNameRest(line.substr(7), name, rest)) return fail("bad HELP line");
                // names covers the whole text, so a family that returns after others is refused
                // too, not only one repeated at once.
                if (!names.insert(name).second) return fail("family " + name + " again");
                ParsedFamily f;
                f.name = name;
                if (!unescapeHelp(rest, f.help)) return fail("bad escape in HELP");
                out.push_back(std::move(f));
                seriesOfCurrent.clear();
                continue;
            }
            if (line.substr(0, 7) == "# TYPE ") {
                if (!splitNameRest(line.substr(7), name, rest)) return fail("bad TYPE line");
                // An empty type marks a family whose TYPE is still due; a second TYPE line for the
                // same family therefore fails here.
                if (out.empty() || out.back().name != name || !out.back().type.empty())
                    return fail("TYPE without its HELP");
                if (rest != "counter" && rest != "gauge" && rest != "untyped")
                    return fail("type " + std::string(rest) + " is not read here");
                out.back().type = std::string(rest);
                continue;
            }
            return fail("comment lines are not written");
        }
        if (out.empty() || out.back().type.empty()) return fail("sample before HELP and TYPE");
        Sample s;
        std::string name, why;
        if (!parseSample(line, name, s, why)) return fail(why);
        if (name != out.back().name) return fail("sample " + name + " outside its family");
        if (!seriesOfCurrent.insert(s.labels).second) return fail("series twice");
        out.back().samples.push_back(std::move(s));
    }
    // Also catches a HELP line whose TYPE never came, since no sample can be added to such a
    // family.
    for (const auto& f : out)
        if (f.samples.empty()) return Error::Format("exposition: family %s without samples", f.name);
    return out;
}

// The pointer leads into the caller's vector and is valid only while that vector lives and is not
// changed.
const ParsedFamily* FindFamily(const std::vector<ParsedFamily>& all, const std::string& name) {
    for (const auto& f : all)
        if (f.name == name) return &f;
    return nullptr;
}

}  // namespace pellwin::prometheus::testing
