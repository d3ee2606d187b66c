#pragma once
// Collects the lines handed to the library's two log sinks.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace drevik_test {

struct LogLine {
    uint32_t level;
    std::string text;
};

class LogCapture {
public:
    static void serviceSink(uint32_t level, const char* line) { add(level, line); }
    static void utilitySink(uint8_t level, const char* line) { add(level, line); }

    static std::vector<LogLine> take() {
        std::lock_guard<std::mutex> guard(mutex());
        std::vector<LogLine> out;
        out.swap(lines());
        return out;
    }

    // Whether a line captured so far (and not yet taken) has `part`.
    static bool seen(const std::string& part) {
        std::lock_guard<std::mutex> guard(mutex());
        return contains(lines(), part);
    }

    static bool containsAll(const std::vector<LogLine>& lines, const std::vector<std::string>& parts) {
        for (const auto& p : parts)
            if (!contains(lines, p)) return false;
        return true;
    }

    static bool contains(const std::vector<LogLine>& lines, const std::string& part) {
        for (const auto& l : lines)
            if (l.text.find(part) != std::string::npos) return true;
        return false;
    }

private:
    static void add(uint32_t level, const char* line) {
        std::lock_guard<std::mutex> guard(mutex());
        lines().push_back({level, line ? line : ""});
    }
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<LogLine>& lines() {
        static std::vector<LogLine> l;
        return l;
    }
};

// True when `text` has the shape: '#' stands for one digit, every other
// character for itself.
inline bool shapeMatches(const std::string& text, const std::string& shape) {
    if (text.size() != shape.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (shape[i] == '#') {
            if (text[i] < '0' || text[i] > '9') return false;
        } else if (shape[i] != text[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace drevik_test
