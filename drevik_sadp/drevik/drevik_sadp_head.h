#pragma once
// How this library fills and reads the shared 64-byte message header: the
// encryption flag, the IV seed at offset 40 and the instance stamp at offset
// 48, which the Drevik client library leaves zero.
#include <cstdint>

#include "mirv_common.h"

// The shared header check, over raw received bytes.
bool sadp_head_valid(const uint8_t* msg, uint32_t len);

// A fresh header: magic, version 1, the given fields, everything else 0.
void sadp_head_init(uint8_t* msg, uint32_t command, uint8_t flags, uint32_t value, uint64_t token, uint64_t iv_seed,
                    uint32_t length);

void sadp_head_set_stamp(uint8_t* msg, uint64_t stamp);

// The fields the message handler decides by.
struct SadpHeadFields {
    uint32_t command;
    uint8_t flags;
    uint64_t token;
    uint64_t iv_seed;
    uint64_t stamp;
    uint32_t length;
};
SadpHeadFields sadp_head_fields(const uint8_t* msg);

// Turns a received probe into its answer, in place: command, result 100,
// value, length 0; the other fields stay as received.
void sadp_head_make_answer(uint8_t* msg, uint32_t command, uint32_t value);
