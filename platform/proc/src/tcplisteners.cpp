#include "ostrel/tcplisteners.h"

#include <dirent.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <sstream>
#include <vector>

namespace ostrel::proc {

namespace {

constexpr int kListening = 0x0A;

std::vector<std::string_view> fieldsOf(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        const size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '\n') ++at;
        if (at > start) fields.push_back(line.substr(start, at - start));
        if (at < line.size() && line[at] == '\n') break;
    }
    return fields;
}

bool isHex(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

std::optional<unsigned long> number(std::string_view text, int base, unsigned long limit) {
    if (text.empty() || text.size() > 20) return std::nullopt;
    unsigned long value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else return std::nullopt;
        if (value > (limit - static_cast<unsigned long>(digit)) / static_cast<unsigned long>(base)) return std::nullopt;
        value = value * static_cast<unsigned long>(base) + static_cast<unsigned long>(digit);
    }
    return value;
}

std::string readWhole(const char* path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::optional<TcpSocketEntry> parseTcpLine(std::string_view line) {
    // "sl: local rem st tx:rx tr:when retrnsmt uid timeout inode ..."
    const std::vector<std::string_view> fields = fieldsOf(line);
    if (fields.size() < 10 || fields[0].empty() || fields[0].back() != ':') return std::nullopt;
    const std::string_view local = fields[1];
    const size_t colon = local.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view address = local.substr(0, colon);
    if ((address.size() != 8 && address.size() != 32) || !isHex(address)) return std::nullopt;
    const auto port = number(local.substr(colon + 1), 16, 0xFFFF);
    const auto state = number(fields[3], 16, 0xFF);
    const auto inode = number(fields[9], 10, ULONG_MAX);
    if (!port || !state || !inode) return std::nullopt;
    TcpSocketEntry entry;
    entry.localAddress = std::string(address);
    entry.localPort = static_cast<uint16_t>(*port);
    entry.state = static_cast<int>(*state);
    entry.inode = *inode;
    return entry;
}

bool reachesLoopback(const std::string& tableAddress) {
    // The tables write each 32-bit word in host order (little-endian here).
    static const char* const kReached[] = {
        "0100007F",                          // 127.0.0.1
        "00000000",                          // 0.0.0.0
        "00000000000000000000000000000000",  // ::
        "00000000000000000000000001000000",  // ::1
        "0000000000000000FFFF00000100007F",  // ::ffff:127.0.0.1
        "0000000000000000FFFF000000000000",  // ::ffff:0.0.0.0
    };
    std::string upper = tableAddress;
    for (char& c : upper) {
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    }
    for (const char* reached : kReached) {
        if (upper == reached) return true;
    }
    return false;
}

std::set<unsigned long> listenerInodes(uint16_t port, std::string_view tcpTable, std::string_view tcp6Table) {
    std::set<unsigned long> inodes;
    for (std::string_view table : {tcpTable, tcp6Table}) {
        size_t at = 0;
        while (at < table.size()) {
            size_t end = table.find('\n', at);
            if (end == std::string_view::npos) end = table.size();
            const auto entry = parseTcpLine(table.substr(at, end - at));
            if (entry && entry->state == kListening && entry->localPort == port && entry->inode != 0 &&
                reachesLoopback(entry->localAddress)) {
                inodes.insert(entry->inode);
            }
            at = end + 1;
        }
    }
    return inodes;
}

std::set<unsigned long> socketInodesOf(pid_t pid) {
    std::set<unsigned long> inodes;
    if (pid <= 0) return inodes;
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return inodes;
    while (dirent* item = ::readdir(dir)) {
        if (item->d_name[0] == '.') continue;
        char target[64];
        const std::string link = folder + "/" + item->d_name;
        const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
        if (length <= 0) continue;  // closed in between
        const std::string_view text(target, static_cast<size_t>(length));
        constexpr std::string_view kPrefix = "socket:[";
        if (text.size() > kPrefix.size() + 1 && text.substr(0, kPrefix.size()) == kPrefix && text.back() == ']') {
            if (auto inode = number(text.substr(kPrefix.size(), text.size() - kPrefix.size() - 1), 10, ULONG_MAX)) {
                inodes.insert(*inode);
            }
        }
    }
    ::closedir(dir);
    return inodes;
}

bool isListenerOf(pid_t pid, uint16_t port) {
    const std::set<unsigned long> listening =
        listenerInodes(port, readWhole("/proc/net/tcp"), readWhole("/proc/net/tcp6"));
    if (listening.empty()) return false;
    const std::set<unsigned long> mine = socketInodesOf(pid);
    for (unsigned long inode : listening) {
        if (!mine.count(inode)) return false;
    }
    return true;
}

}  // namespace ostrel::proc
