#pragma once
// IPv4 text helpers and byte order. An IPv4 address as u32 holds the first
// number of the dotted text in its lowest byte (network order in memory).
#include <cstddef>
#include <cstdint>

// Reads "%d.%d.%d.%d" (each number may be signed; its low byte is kept, so
// numbers above 255 are not refused). Returns 1 and sets *addr when four
// numbers were read, else 0 and leaves *addr alone.
int utl_scan_ipv4(const char* text, uint32_t* addr);

// The address; 0 for null, text shorter than 7 characters, or text that does
// not read as four numbers.
uint32_t utl_inet_addr(const char* text);

// 1 when the text has at least 7 characters and reads as four numbers.
int utl_is_ipv4(const char* text);

// Writes "%d.%d.%d.%d" into buf; null for a null buffer or a size below 7.
char* utl_inet_ntoa(uint32_t addr, char* buf, size_t size);

uint32_t utl_htonl(uint32_t v);
uint16_t utl_htons(uint16_t v);
uint32_t utl_ntohl(uint32_t v);
uint16_t utl_ntohs(uint16_t v);
