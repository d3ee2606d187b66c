// The process's default logger pointed at memory for one test, masking off:
// lines come back as (level, message) and can be waited for.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "logs/qelog.h"
#include "logs/sink.h"

namespace pellwin::testsupport {

struct LogLine {
    std::string level;
    std::string msg;
};

// A line with its fields in the order written; a text value as its text,
// any other value as its JSON.
struct LogRecord {
    std::string level;
    std::string msg;
    std::vector<std::pair<std::string, std::string>> fields;
    std::vector<std::string> Keys() const;
    // The value of a field; empty when absent.
    std::string Field(const std::string& key) const;
    bool Has(const std::string& key) const;
};

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> Lines() const;
    // Lines with fields, those whose message contains `text` (and has
    // `level`, when given).
    std::vector<LogRecord> Records(const std::string& text = "", const std::string& level = "") const;
    // The lines as written, fields included.
    std::vector<std::string> RawLines() const;
    // Lines whose message contains `text` (and has `level`, when given).
    std::vector<LogLine> Matching(const std::string& text, const std::string& level = "") const;
    int Count(const std::string& text, const std::string& level = "") const;
    bool Has(const std::string& text, const std::string& level = "") const { return Count(text, level) > 0; }
    // Waits until at least n lines match.
    bool WaitFor(const std::string& text, std::chrono::milliseconds timeout, int n = 1,
                 const std::string& level = "") const;

private:
    std::shared_ptr<logs::CaptureSink> sink_;
    logs::QELogPtr previous_;
};

}  // namespace pellwin::testsupport
