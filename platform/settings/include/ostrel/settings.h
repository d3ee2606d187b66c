#pragma once
// Reader of the built-in keys, accounts and ports (see keys.def).
//
// The settings file holds "name = value" lines; '#' starts a comment line. Hex
// values are byte strings written as hex digits. A file that group or others
// may read is refused as a whole, with a log line that names the file and
// never its content. Unknown names and malformed values are logged by name
// and leave the default in force.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::settings {

enum class Kind { Text, Hex, Integer };

struct KeyDefault {
    const char* name;
    Kind kind;
    const char* value;  // text as written in keys.def (hex digits for Hex)
};

using LogSink = std::function<void(const std::string& line)>;

// A set of defaults plus the overrides read from one file.
class Store {
public:
    explicit Store(std::vector<KeyDefault> defaults);

    // Reads overrides from `path` (empty: defaults only). Returns false when
    // the file exists but was refused or unreadable; defaults stay in force.
    bool load(const std::string& path, const LogSink& log);

    bool has(std::string_view name) const;
    std::string text(std::string_view name) const;
    std::vector<uint8_t> bytes(std::string_view name) const;
    long long integer(std::string_view name) const;

private:
    struct Entry {
        Kind kind;
        std::string value;  // decoded: raw bytes for Hex
    };
    const Entry* find(std::string_view name) const;
    bool accept(const std::string& name, const std::string& raw, const std::string& path, int line,
                const LogSink& log);

    std::map<std::string, Entry, std::less<>> entries_;
    mutable std::mutex mutex_;
};

// The process-wide store over keys.def and OSTREL_SETTINGS_FILE, loaded on
// first use.
const Store& global();

// Re-reads OSTREL_SETTINGS_FILE into the global store (tests, reconfiguration).
void reloadGlobal();

// Where the global store's log lines go; standard error until set.
void setLogSink(LogSink sink);

inline std::string text(std::string_view name) { return global().text(name); }
inline std::vector<uint8_t> bytes(std::string_view name) { return global().bytes(name); }
inline long long integer(std::string_view name) { return global().integer(name); }

// Hex helpers shared with the tests: "0a1B" -> {0x0a, 0x1b}; false on odd
// length or a non-hex digit.
bool decodeHex(std::string_view hex, std::string& out);

}  // namespace ostrel::settings
