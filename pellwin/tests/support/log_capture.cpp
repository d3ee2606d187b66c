/*
 * Swaps the process's default logger for one that writes JSON lines to a memory sink, and puts the
 * former one back on destruction. Each query reads the sink afresh and parses its lines again, so
 * results are copies that later logging does not change. Matching filters what Lines returns,
 * Count takes its size, and WaitFor polls Count; Records does its own parsing because it also
 * keeps the fields.
 */
#include "support/log_capture.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "testsupport/wait.h"

namespace pellwin::testsupport {

// The former logger is fetched in the initializer list, before the body replaces it; fetched
// later, it would be the capturing logger itself.
LogCapture::LogCapture() : sink_(std::make_shared<logs::CaptureSink>()), previous_(logs::DefaultLog()) {
    auto log = logs::NewLogToSink(sink_, logs::Encoding::Json, false);
    log->SetSecLog(false);
    logs::SetDefaultLog(log);
}

// Captures that overlap must end in reverse order of creation, or an outer one's logger is put
// back after it has gone.
LogCapture::~LogCapture() { logs::SetDefaultLog(previous_); }

std::vector<LogLine> LogCapture::Lines() const {
    std::vector<LogLine> out;
    for (const auto& raw : sink_->Lines()) {
        rapidjson::Document d;
        d.Parse(raw.data(), raw.size());
        // Lines that are not a JSON object are left out here and in Records, but still show up in
        // RawLines.
        if (d.HasParseError() || !d.IsObject()) continue;
        LogLine l;
        if (d.HasMember("lev") && d["lev"].IsString()) l.level = d["lev"].GetString();
        if (d.HasMember("msg") && d["msg"].IsString()) l.msg.assign(d["msg"].GetString(), d["msg"].GetStringLength());
        out.push_back(std::move(l));
    }
    return out;
}

std::vector<std::string> LogRecord::Keys() const {
    std::vector<std::string> out;
    for (const auto& f : fields) out.push_back(f.first);
    return out;
}

// The first field of that name wins when a key repeats. An absent field and an empty text look
// alike here; Has tells them apart.
std::string LogRecord::Field(const std::string& key) const {
    for (const auto& f : fields)
        if (f.first == key) return f.second;
    return {};
}

bool LogRecord::Has(const std::string& key) const {
    for (const auto& f : fields)
        if (f.first == key) return true;
    return false;
}

std::vector<LogRecord> LogCapture::Records(const std::string& text, const std::string& level) const {
    // The entry's own keys; everything after "msg" is a field.
    static const char* const kOwn[] = {"lev", "time", "log", "caller", "msg"};
    std::vector<LogRecord> out;
    for (const auto& raw : sink_->Lines()) {
        rapidjson::Document d;
        d.Parse(raw.data(), raw.size());
        if (d.HasParseError() || !d.IsObject()) continue;
        LogRecord r;
        for (auto it = d.MemberBegin(); it != d.MemberEnd(); ++it) {
            const std::string key(it->name.GetString(), it->name.GetStringLength());
            const auto& v = it->value;
            if (key == "lev" && v.IsString()) r.level = v.GetString();
            if (key == "msg" && v.IsString()) r.msg.assign(v.GetString(), v.GetStringLength());
            bool own = false;
            for (const char* k : kOwn) own = own || key == k;
            if (own) continue;
            std::string value;
            if (v.IsString()) {
                value.assign(v.GetString(), v.GetStringLength());
            } else {
                // Values other than text are written back as compact JSON, so the number 5 becomes
                // "5", true becomes "true" and a nested object keeps its braces.
                rapidjson::StringBuffer buf;
                rapidjson::Writer<rapidjson::StringBuffer> w(buf);
                v.Accept(w);
                value.assign(buf.GetString(), buf.GetSize());
            }
            r.fields.emplace_back(key, std::move(value));
        }
        // An empty text is found in any message and an empty level switches the level test off, so
        // the defaults return every parsed record. The level must match exactly.
        if (r.msg.find(text) == std::string::npos || (!level.empty() && r.level != level)) continue;
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<std::string> LogCapture::RawLines() const {
    std::vector<std::string> out;
    for (const auto& raw : sink_->Lines()) out.emplace_back(raw.begin(), raw.end());
    return out;
}

std::vector<LogLine> LogCapture::Matching(const std::string& text, const std::string& level) const {
    std::vector<LogLine> out;
    for (auto& l : Lines())
        if (l.msg.find(text) != std::string::npos && (level.empty() || l.level == level)) out.push_back(l);
    return out;
}

int LogCapture::Count(const std::string& text, const std::string& level) const {
    return static_cast<int>(Matching(text, level).size());
}

// Lines logged before the call count as well, so to wait for one more line pass the current Count
// plus one as n.
bool LogCapture::WaitFor(const std::string& text, std::chrono::milliseconds timeout, int n,
                         const std::string& level) const {
    return ostrel::testsupport::waitUntil([&] { return Count(text, level) >= n; }, timeout);
}

}  // namespace pellwin::testsupport
