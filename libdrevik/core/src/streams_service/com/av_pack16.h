#pragma once
// Byte packing into 16-byte units (length-prefixed data, padded payloads and
// one-byte-kind headers). All write into the caller's buffer, which must have
// room; nothing in the library calls them.
#include <cstdint>

// Big-endian u16 length at *offset, the data, then p zero bytes with
// p = 16 - (end offset mod 16), so 1..16. Advances *offset by 2 + len + p; returns p.
uint32_t pack_lendata_pad16(uint8_t* buf, uint32_t* offset, const uint8_t* data, uint32_t len);
// The data at *offset, then zeros up to the next multiple of 16 (none when
// aligned). Advances *offset past the zeros; returns the number of zeros.
int pack_payload_pad16(uint8_t* buf, uint32_t* offset, const uint8_t* data, int len);
// 16 bytes: byte 0 = (kind - 1) & 7, the data from byte 1 (at most 15 bytes), zeros after.
int pack_head16(uint8_t* head, const uint8_t* data, uint32_t len, uint32_t kind);
// Byte 0: bits 0-2 (kind - 1) & 7, bits 3-5 ((size - 2) / 2) & 7, bit 6 flag >= 1;
// the data from byte 1 (at most 15 bytes), zeros to byte 15; then bytes 14-15 =
// number, big-endian, over whatever was there.
int pack_head16_ex(uint8_t* head, int flag, uint16_t number, uint32_t kind, uint32_t size, const uint8_t* data,
                   uint32_t len);
