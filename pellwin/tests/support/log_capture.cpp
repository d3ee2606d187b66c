#include "support/log_capture.h"

#include <rapidjson/document.h>

#include <thread>

namespace pellwin::testsupport {

LogCapture::LogCapture() : sink_(std::make_shared<logs::CaptureSink>()), previous_(logs::DefaultLog()) {
    auto log = logs::NewLogToSink(sink_, logs::Encoding::Json, false);
    log->SetSecLog(false);
    logs::SetDefaultLog(log);
}

LogCapture::~LogCapture() { logs::SetDefaultLog(previous_); }

std::vector<LogLine> LogCapture::Lines() const {
    std::vector<LogLine> out;
    for (const auto& raw : sink_->Lines()) {
        rapidjson::Document d;
        d.Parse(raw.data(), raw.size());
        if (d.HasParseError() || !d.IsObject()) continue;
        LogLine l;
        if (d.HasMember("lev") && d["lev"].IsString()) l.level = d["lev"].GetString();
        if (d.HasMember("msg") && d["msg"].IsString()) l.msg.assign(d["msg"].GetString(), d["msg"].GetStringLength());
        out.push_back(std::move(l));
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

bool LogCapture::WaitFor(const std::string& text, std::chrono::milliseconds timeout, int n,
                         const std::string& level) const {
    auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (Count(text, level) >= n) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace pellwin::testsupport
