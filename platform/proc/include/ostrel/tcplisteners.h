#pragma once
// Who listens on a local TCP port: the kernel's socket tables
// (/proc/net/tcp, /proc/net/tcp6) name each socket's inode, and a process's
// open files (/proc/<pid>/fd) name the inodes of its sockets.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace ostrel::proc {

struct TcpSocketEntry {
    std::string localAddress;  // as the table writes it: 8 hex digits (IPv4) or 32 (IPv6)
    uint16_t localPort = 0;
    int state = 0;             // 10 (0x0A) is listening
    unsigned long inode = 0;
};

// One line of a socket table; none for the header or any line of another form.
std::optional<TcpSocketEntry> parseTcpLine(std::string_view line);

// Whether a table address is one a local client of 127.0.0.1 reaches: the
// IPv4 loopback or any-address, or their IPv6 forms (::, ::1, ::ffff:127.0.0.1).
bool reachesLoopback(const std::string& tableAddress);

// Inodes of the sockets listening on `port` at an address 127.0.0.1 reaches,
// from the tables' contents.
std::set<unsigned long> listenerInodes(uint16_t port, std::string_view tcpTable, std::string_view tcp6Table);

// Inodes of the sockets among the process's open files (empty when unreadable).
std::set<unsigned long> socketInodesOf(pid_t pid);

// True when every listener on `port` that 127.0.0.1 reaches is a socket of
// `pid`, and there is at least one.
bool isListenerOf(pid_t pid, uint16_t port);

}  // namespace ostrel::proc
