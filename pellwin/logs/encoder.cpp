#include "logs/encoder.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "logs/jsonescape.h"
#include "logs/redact.h"

namespace pellwin::logs {
namespace {

void appendJsonString(std::string& out, std::string_view s) {
    out += '"';
    AppendJsonEscaped(out, s);
    out += '"';
}

void appendNumber(std::string& out, double f) {
    if (std::isnan(f)) return appendJsonString(out, "NaN");
    if (std::isinf(f)) return appendJsonString(out, f > 0 ? "+Inf" : "-Inf");
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", f);
    // Shortest text that reads back the same.
    for (int prec = 1; prec <= 17; ++prec) {
        char t[64];
        std::snprintf(t, sizeof t, "%.*g", prec, f);
        if (std::strtod(t, nullptr) == f) {
            out += t;
            return;
        }
    }
    out += buf;
}

void appendValue(std::string& out, const Field& f) {
    if (IsSecretKey(f.key)) return appendJsonString(out, kRedacted);
    switch (f.type) {
    case Field::Type::String:
    case Field::Type::Stringer:
    case Field::Type::Error:
    case Field::Type::Duration: {
        // A text that is itself a JSON object may carry secrets too.
        std::string redacted;
        bool found = false;
        size_t first = f.str.find_first_not_of(" \t\r\n");
        if (first != std::string::npos && f.str[first] == '{' && RedactJson(f.str, redacted, &found) && found)
            return appendJsonString(out, redacted);
        return appendJsonString(out, f.str);
    }
    case Field::Type::Int: out += std::to_string(f.i); return;
    case Field::Type::Uint: out += std::to_string(f.u); return;
    case Field::Type::Float: return appendNumber(out, f.f);
    case Field::Type::Bool: out += f.b ? "true" : "false"; return;
    case Field::Type::Object: {
        std::string redacted;
        // Unreadable JSON cannot be checked for secrets, so it is not written.
        if (!RedactJson(f.str, redacted)) return appendJsonString(out, kRedacted);
        out += redacted;
        return;
    }
    }
}

void appendFields(std::string& out, const std::vector<Field>& fields, bool leadingComma) {
    for (size_t i = 0; i < fields.size(); ++i) {
        if (leadingComma || i > 0) out += ',';
        appendJsonString(out, fields[i].key);
        out += ':';
        appendValue(out, fields[i]);
    }
}

std::string callerText(const Entry& e) {
    return std::string(e.caller.shortFile()) + ":" + std::to_string(e.caller.line);
}

}  // namespace

void AppendJsonEscaped(std::string& out, std::string_view s) { AppendJsonEscaped(out, s, kLogEscapes); }

std::string FormatLogTime(std::chrono::system_clock::time_point t) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    std::time_t secs = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    int milli = static_cast<int>(ms - static_cast<int64_t>(secs) * 1000);
    std::tm tm{};
    localtime_r(&secs, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    std::string s = buf;
    char frac[8];
    std::snprintf(frac, sizeof frac, ".%03d", milli);
    s += frac;
    long off = tm.tm_gmtoff;
    if (off == 0) return s + "Z";
    char zone[32];
    long a = off < 0 ? -off : off;
    std::snprintf(zone, sizeof zone, "%c%02ld%02ld", off < 0 ? '-' : '+', a / 3600, a / 60 % 60);
    return s + zone;
}

void EncodeEntry(Encoding enc, const Entry& e, std::string& out) {
    if (enc == Encoding::Json) {
        out += "{\"lev\":\"";
        out += LevelName(e.level);
        out += "\",\"time\":\"";
        out += FormatLogTime(e.time);
        out += '"';
        if (!e.name.empty()) {
            out += ",\"log\":";
            appendJsonString(out, e.name);
        }
        if (e.hasCaller) {
            out += ",\"caller\":";
            appendJsonString(out, callerText(e));
        }
        out += ",\"msg\":";
        appendJsonString(out, e.message);
        appendFields(out, e.fields, true);
        out += "}\n";
        return;
    }
    out += FormatLogTime(e.time);
    out += '\t';
    out += LevelName(e.level);
    if (!e.name.empty()) {
        out += '\t';
        AppendJsonEscaped(out, e.name);
    }
    if (e.hasCaller) {
        out += '\t';
        AppendJsonEscaped(out, callerText(e));
    }
    out += '\t';
    AppendJsonEscaped(out, e.message);
    if (!e.fields.empty()) {
        out += "\t{";
        appendFields(out, e.fields, false);
        out += '}';
    }
    out += '\n';
}

}  // namespace pellwin::logs
