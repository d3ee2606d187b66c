#include "drevik_sadp_head.h"

#include <cstring>

// The header is packed and may sit anywhere in a receive buffer; it is read
// and written through a copy, so no access depends on the buffer's alignment.
namespace {

mirv_msg_head_s load(const uint8_t* msg) {
    mirv_msg_head_s h;
    std::memcpy(&h, msg, sizeof h);
    return h;
}

void store(uint8_t* msg, const mirv_msg_head_s& h) { std::memcpy(msg, &h, sizeof h); }

}  // namespace

bool sadp_head_valid(const uint8_t* msg, uint32_t len) {
    return mirv_check_msg_valid(reinterpret_cast<const mirv_msg_head_s*>(msg), len) == 1;
}

void sadp_head_init(uint8_t* msg, uint32_t command, uint8_t flags, uint32_t value, uint64_t token, uint64_t iv_seed,
                    uint32_t length) {
    mirv_msg_head_s h;
    std::memset(&h, 0, sizeof h);
    h.magic = MIRV_MSG_MAGIC;
    h.version = MIRV_MSG_VERSION;
    h.flags = flags;
    h.command = command;
    h.value = value;
    h.token = token;
    h.iv_seed = iv_seed;
    h.length = length;
    store(msg, h);
}

void sadp_head_set_stamp(uint8_t* msg, uint64_t stamp) {
    mirv_msg_head_s h = load(msg);
    h.instance_stamp = stamp;
    store(msg, h);
}

SadpHeadFields sadp_head_fields(const uint8_t* msg) {
    const mirv_msg_head_s h = load(msg);
    return SadpHeadFields{h.command, h.flags, h.token, h.iv_seed, h.instance_stamp, h.length};
}

void sadp_head_make_answer(uint8_t* msg, uint32_t command, uint32_t value) {
    mirv_msg_head_s h = load(msg);
    h.command = command;
    h.result = 100;
    h.value = value;
    h.length = 0;
    store(msg, h);
}
