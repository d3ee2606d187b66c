#pragma once
// Operating-system wrappers of the library: clocks, sleeping, IPv4 texts and
// sockets, on Linux.
#include <cstddef>
#include <cstdint>

// Milliseconds since system start (monotonic clock).
uint64_t sys_get_tickcount(void);

// Nanoseconds from the performance counter:
// (count mod frequency) x 10^9 / frequency + (count / frequency) x 10^9.
uint64_t sys_get_time_ns(void);

// Sleeps seconds x 1000 + milliseconds ms; 0.
int sys_sleep(uint32_t seconds, uint32_t milliseconds);

// Clears the buffer and writes "%03d.%03d.%03d.%03d", first number from the
// lowest byte; 0 (-1 for a null buffer).
int sys_ip_to_str(uint32_t addr, char* buf, size_t size);

// Reads "%d.%d.%d.%d" into *addr (first number in the lowest byte); a text
// that does not read as four numbers gives 0. Returns 0 (-1 for a null result).
int sys_str_to_ip(const char* text, uint32_t* addr);

int sys_closesocket(int fd);

// Socket library start and end: nothing to do on Linux; 0.
int sys_socket_startup(void);
int sys_socket_cleanup(void);
