// The message handler against anything a LAN peer can send: random headers,
// flags and lengths, and payloads that really are encrypted under the
// library's key (so decryption and padding run), replies with this run's
// stamp and forged tokens, and probes. Every callback checks that what it was
// handed lies within what was received or decrypted.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "drevik/drevik_sadp_head.h"
#include "drevik/drevik_sadp_state.h"
#include "mirv_sadp_cipher.h"
#include "mirv_sadp_defs.h"

namespace {

void checkPayload(const drevik_sadp_peer_s* peer, uint8_t* payload, uint32_t len, drevik_sadp_peer_s* copy) {
    if (!peer || !copy) std::abort();
    if ((payload == nullptr) != (len == 0)) std::abort();
    if (len > MIRV_SADP_MAX_RAW_MSG) std::abort();
    // Touch every byte, so a payload reaching past its buffer is seen.
    volatile uint8_t sum = 0;
    for (uint32_t i = 0; i < len; ++i) sum = static_cast<uint8_t>(sum + payload[i]);
    const uint8_t* c = reinterpret_cast<const uint8_t*>(copy);
    for (int i = 60; i < 64; ++i)
        if (c[i] != 0) std::abort();
}

int noNic(const char*, mirv_nic_info_s*) { return 1; }

void quiet(uint8_t, const char*) {}

uint32_t readU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The cipher helpers report refusals on standard output.
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    drevik_sadp_init_param_s param{quiet, checkPayload, noNic};
    drevik_sadp_init(&param);
    drevik_start_activator(checkPayload);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t mode = data[0];
    const uint8_t kind = data[1];
    data += 2;
    size -= 2;
    static uint8_t msg[MIRV_SADP_MAX_RAW_MSG + 1];
    uint32_t len = 0;

    if ((mode & 1) == 0) {
        // Raw bytes as they came.
        len = size > MIRV_SADP_MAX_RAW_MSG ? uint32_t{MIRV_SADP_MAX_RAW_MSG} : static_cast<uint32_t>(size);
        if (len) std::memcpy(msg, data, len);
    } else {
        // A header that passes the check, with fuzzed fields.
        if (size < 24) return 0;
        const uint32_t command = readU32(data);
        const uint32_t value = readU32(data + 4);
        uint64_t token;
        std::memcpy(&token, data + 8, 8);
        uint64_t ivSeed;
        std::memcpy(&ivSeed, data + 16, 8);
        const uint8_t* body = data + 24;
        uint32_t bodyLen = static_cast<uint32_t>(size - 24);
        if (bodyLen > MIRV_SADP_MAX_PAYLOAD + 64) bodyLen = MIRV_SADP_MAX_PAYLOAD + 64;
        uint8_t flags = mode & 2 ? static_cast<uint8_t>(kind | 1) : 0;
        uint32_t payloadLen = bodyLen;
        if ((mode & 6) == 6 && bodyLen <= MIRV_SADP_MAX_PAYLOAD) {
            // Really encrypted: the handler decrypts it.
            uint8_t iv[MIRV_SADP_IV_LEN];
            uint32_t room = MIRV_SADP_MAX_RAW_MSG - MIRV_SADP_HEAD_LEN;
            if (mirv_sadp_build_iv(ivSeed, iv) != 0 || bodyLen == 0 ||
                mirv_sadp_encrypt_data(iv, body, bodyLen, msg + MIRV_SADP_HEAD_LEN, &room) != 100) {
                return 0;
            }
            payloadLen = room;
        } else if (bodyLen) {
            std::memcpy(msg + MIRV_SADP_HEAD_LEN, body, bodyLen);
        }
        uint32_t cmd = command;
        switch (kind & 0x30) {
        case 0x10:
            cmd = 0x10010000 | (command & 0xffff);
            break;
        case 0x20:
            cmd = 0x102A0000 | (command & 0x1);  // probe 0x1000 or 0x1001
            cmd |= 0x1000;
            break;
        default:
            break;
        }
        sadp_head_init(msg, cmd, flags, value, token, ivSeed, payloadLen);
        if (mode & 8) sadp_head_set_stamp(msg, sadp_state().stamp);
        len = MIRV_SADP_HEAD_LEN + payloadLen;
        if ((mode & 0x10) && len > 0) --len;  // header length one off
    }
    drevik_sadp_peer_s peer{};
    std::snprintf(peer.iface, sizeof peer.iface, "fuzz0");
    peer.sadp_type = kind & 0x40 ? DREVIK_SADP_TYPE_RAW : DREVIK_SADP_TYPE_UDP;
    peer.port = 0x1234;
    msg[len] = 0;
    drevik_sadp_on_message(&peer, msg, len);
    return 0;
}
