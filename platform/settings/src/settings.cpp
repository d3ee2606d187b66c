#include "ostrel/settings.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

namespace ostrel::settings {

namespace {

std::string trim(const std::string& s) {
    const char* ws = " \t\r\n";
    size_t b = s.find_first_not_of(ws);
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

bool parseInteger(const std::string& text, long long& out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 0);
    if (errno != 0 || end == text.c_str() || *end != '\0') return false;
    out = v;
    return true;
}

const std::vector<KeyDefault>& builtInDefaults() {
    static const std::vector<KeyDefault> table = {
#define OSTREL_SETTING(name, kind, value) {#name, Kind::kind, value},
#include "ostrel/keys.def"
#undef OSTREL_SETTING
    };
    return table;
}

}  // namespace

Store::Store(std::vector<KeyDefault> defaults) {
    for (const auto& d : defaults) {
        Entry e{d.kind, d.value};
        if (d.kind == Kind::Hex) {
            std::string raw;
            // keys.def is ours; a malformed default is a build mistake, kept as empty bytes.
            e.value = decodeHex(d.value, raw) ? raw : std::string();
        }
        entries_[d.name] = std::move(e);
    }
}

const Store::Entry* Store::find(std::string_view name) const {
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : &it->second;
}

bool Store::accept(const std::string& name, const std::string& raw, const std::string& path, int line,
                   const LogSink& log) {
    auto it = entries_.find(name);
    if (it == entries_.end()) {
        log("settings: " + path + ":" + std::to_string(line) + ": unknown setting '" + name + "' ignored");
        return false;
    }
    Entry& e = it->second;
    switch (e.kind) {
    case Kind::Text:
        e.value = raw;
        return true;
    case Kind::Hex: {
        std::string bytes;
        if (!decodeHex(raw, bytes)) {
            log("settings: " + path + ":" + std::to_string(line) + ": '" + name + "' is not hex; default kept");
            return false;
        }
        e.value = bytes;
        return true;
    }
    case Kind::Integer: {
        long long v = 0;
        if (!parseInteger(raw, v)) {
            log("settings: " + path + ":" + std::to_string(line) + ": '" + name +
                "' is not an integer; default kept");
            return false;
        }
        e.value = std::to_string(v);
        return true;
    }
    }
    return false;
}

bool Store::load(const std::string& path, const LogSink& log) {
    if (path.empty()) return true;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return true;  // no file: defaults
        log("settings: cannot read " + path + ": " + std::strerror(errno));
        return false;
    }
    if (st.st_mode & (S_IRGRP | S_IROTH)) {
        log("settings: refused " + path + ": readable by group or others (chmod 600 it)");
        return false;
    }
    std::ifstream in(path);
    if (!in) {
        log("settings: cannot open " + path);
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        ++lineNo;
        std::string line = trim(raw);
        if (line.empty() || line[0] == '#') continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) {
            log("settings: " + path + ":" + std::to_string(lineNo) + ": not a 'name = value' line");
            continue;
        }
        accept(trim(line.substr(0, eq)), trim(line.substr(eq + 1)), path, lineNo, log);
    }
    return true;
}

bool Store::has(std::string_view name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return find(name) != nullptr;
}

std::string Store::text(std::string_view name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const Entry* e = find(name);
    return e ? e->value : std::string();
}

std::vector<uint8_t> Store::bytes(std::string_view name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const Entry* e = find(name);
    if (!e) return {};
    return std::vector<uint8_t>(e->value.begin(), e->value.end());
}

long long Store::integer(std::string_view name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const Entry* e = find(name);
    long long v = 0;
    if (!e || !parseInteger(e->value, v)) return 0;
    return v;
}

namespace {

std::mutex g_sinkMutex;
LogSink g_sink;
std::mutex g_storeMutex;
std::shared_ptr<Store> g_store;

void logLine(const std::string& line) {
    LogSink sink;
    {
        std::lock_guard<std::mutex> lock(g_sinkMutex);
        sink = g_sink;
    }
    if (sink) sink(line);
    else std::fprintf(stderr, "%s\n", line.c_str());
}

std::shared_ptr<Store> makeStore() {
    auto store = std::make_shared<Store>(builtInDefaults());
    const char* path = std::getenv("OSTREL_SETTINGS_FILE");
    store->load(path ? path : "", logLine);
    return store;
}

// Stores replaced by a reload stay alive, so references handed out earlier
// remain valid.
std::vector<std::shared_ptr<Store>> g_parked;

}  // namespace

const Store& global() {
    std::lock_guard<std::mutex> lock(g_storeMutex);
    if (!g_store) g_store = makeStore();
    return *g_store;
}

void reloadGlobal() {
    auto fresh = makeStore();
    std::lock_guard<std::mutex> lock(g_storeMutex);
    if (g_store) g_parked.push_back(g_store);
    g_store = std::move(fresh);
}

void setLogSink(LogSink sink) {
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    g_sink = std::move(sink);
}

}  // namespace ostrel::settings
