#include "micro/mbase/mbase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>

#include "baselib/common/files.h"
#include "baselib/common/format.h"
#include "logs/qelog.h"

namespace pellwin::mbase {
namespace {

std::string compilerVersion() {
#if defined(__clang__)
    return std::string("clang ") + __clang_version__;
#elif defined(__GNUC__)
    return std::string("g++ ") + __VERSION__;
#else
    return "unknown";
#endif
}

bool validName(const std::string& k) {
    if (k.empty()) return false;
    for (size_t i = 0; i < k.size(); ++i) {
        char c = k[i];
        bool ok = c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (i > 0 && c >= '0' && c <= '9');
        if (!ok) return false;
    }
    return true;
}

std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// Parses a value; false when quoting is broken or text follows the quotes.
bool parseValue(const std::string& raw, std::string& out) {
    std::string v = trim(raw);
    out.clear();
    if (v.empty()) return true;
    char q = v[0];
    if (q != '"' && q != '\'') {
        // An unquoted value ends at a comment that follows a blank.
        auto hash = v.find(" #");
        if (hash != std::string::npos) v = trim(v.substr(0, hash));
        if (v.find_first_of("\"'") != std::string::npos) return false;
        out = v;
        return true;
    }
    size_t i = 1;
    for (; i < v.size(); ++i) {
        char c = v[i];
        if (c == q) break;
        if (q == '"' && c == '\\' && i + 1 < v.size()) {
            char n = v[++i];
            out += n == 'n' ? '\n' : n == 't' ? '\t' : n;
            continue;
        }
        out += c;
    }
    if (i >= v.size()) return false;  // no closing quote
    std::string rest = trim(v.substr(i + 1));
    return rest.empty() || rest[0] == '#';
}

}  // namespace

const char* const kDefaultEnvFiles[] = {"/etc/qorviot/env.conf"};

namespace {
constexpr off_t kMaxEnvFileSize = 1 << 20;
}  // namespace

std::vector<std::string> DefaultEnvFiles() { return {kDefaultEnvFiles[0]}; }

void ShowAppVer(const std::string& version, const std::string& buildDate, const std::string& revision,
                std::ostream& out) {
    std::string name = buildDate.empty() ? version : version + "_" + buildDate;
    out << "Compiler Ver: " << compilerVersion() << "\n";
    out << "App Ver: " << name << "\n";
    if (!revision.empty()) out << "git Ver: " << revision.substr(0, 18) << "\n";
    out.flush();
}

void ShowAppVer(const std::string& version, const std::string& buildDate, const std::string& revision) {
    ShowAppVer(version, buildDate, revision, std::cout);
}

Result<logs::Level> GetLevel(int n) {
    if (n < -1 || n > 5) return Error::Format("not support: %d", n);
    return static_cast<logs::Level>(n);
}

Result<EnvPairs> ParseEnvText(const std::string& text) {
    EnvPairs out;
    size_t start = 0;
    int lineNo = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = trim(text.substr(start, end - start));
        ++lineNo;
        start = end + 1;
        if (line.empty() || line[0] == '#') {
            if (end == text.size()) break;
            continue;
        }
        if (line.compare(0, 7, "export ") == 0) line = trim(line.substr(7));
        auto eq = line.find('=');
        if (eq == std::string::npos) return Error::Format("line %d: no '=' in the line", lineNo);
        std::string key = trim(line.substr(0, eq));
        if (!validName(key)) return Error::Format("line %d: bad variable name", lineNo);
        std::string value;
        if (!parseValue(line.substr(eq + 1), value)) return Error::Format("line %d: bad quoting", lineNo);
        if (value.find('\0') != std::string::npos) return Error::Format("line %d: NUL in value", lineNo);
        out.emplace_back(key, value);
        if (end == text.size()) break;
    }
    return out;
}

std::vector<std::string> LoadEnvFiles(const std::vector<std::string>& paths) {
    auto log = logs::DefaultLog();
    std::vector<std::string> applied;
    for (const auto& path : paths) {
        // O_NONBLOCK: a FIFO in the configured place must not stall start-up.
        int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT) continue;  // an absent file is simply not used
            log->Warnf("env file %s skipped: cannot open it (%s)", path, errno == ELOOP ? "symlink" : "open failed");
            continue;
        }
        struct stat st {};
        std::string why;
        if (::fstat(fd, &st) != 0) why = "cannot stat it";
        else if (!S_ISREG(st.st_mode)) why = "not a regular file";
        else if (st.st_uid != 0 && st.st_uid != ::geteuid()) why = "owned by another user";
        else if (st.st_mode & (S_IWGRP | S_IWOTH)) why = "writable by group or others";
        else if (st.st_size > kMaxEnvFileSize) why = "larger than 1 MiB";
        if (!why.empty()) {
            ::close(fd);
            log->Warnf("env file %s skipped: %s", path, why);
            continue;
        }
        auto body = common::ReadAll(fd, path);
        ::close(fd);
        if (!body.ok()) {
            log->Warnf("env file %s skipped: %s", path, body.error());
            continue;
        }
        auto pairs = ParseEnvText(ToString(body.value()));
        if (!pairs) {
            log->Warnf("env file %s refused: %s", path, pairs.error());
            continue;
        }
        for (const auto& [k, v] : pairs.value()) {
            if (std::getenv(k.c_str())) continue;  // set variables keep their value
            if (::setenv(k.c_str(), v.c_str(), 0) == 0) {
                applied.push_back(k);
                log->Infof("env file %s: applied %s", path, k);
            }
        }
    }
    return applied;
}

}  // namespace pellwin::mbase
