// LAN messages with any peer record through the LAN dispatcher: search
// answers to the search callback, replies to a waiting request.
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/utl_log.h"
#include "tolvan_sdk.h"
#include "tolvan_sdk/tolv_msg.h"
#include "tolvan_sdk/tolv_waiter.h"
#include "tolvan_sdk/tolvan_state.h"

// Input: the 32-byte peer record (zero-filled when shorter), one selector
// byte, then the message. Selector bit 0: the message is made valid (flag and
// length set); bit 1: its cookie is that of a waiting request.

namespace {
void quiet(const char*, void*) {}

// Touches every byte handed over, so that reads past what arrived show up.
volatile unsigned g_sum = 0;
void onSearch(tolv_lan_srv_e kind, char* data, int len, void* peer, int size) {
    g_sum += static_cast<unsigned>(kind);
    for (int i = 0; data && i < len; ++i) g_sum += static_cast<unsigned char>(data[i]);
    for (int i = 0; i < size; ++i) g_sum += static_cast<unsigned char*>(peer)[i];
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tolvan::utl_log_set_sink(quiet, nullptr);
    tolvan::tolvan_sdk().on_lan_search = onSearch;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tolv_lan_peer_s peer {};
    size_t take = size < sizeof(peer) ? size : sizeof(peer);
    std::memcpy(&peer, data, take);
    data += take;
    size -= take;
    uint8_t selector = 0;
    if (size > 0) {
        selector = data[0];
        ++data;
        --size;
    }
    // The receive paths hand over a copy with a zero byte behind it.
    std::vector<uint8_t> msg(data, data + size);
    msg.push_back(0);
    int len = static_cast<int>(size);
    if ((selector & 1) && size >= 40) {
        uint32_t body = static_cast<uint32_t>(size - 40);
        std::memcpy(msg.data() + 36, &body, 4);
        msg[0] = 0xE8;
        msg[1] = 0xFF;
    }
    tolvan::tolv_msg_userdata_s* waiter = nullptr;
    if ((selector & 2) && size >= 40) {
        waiter = tolvan::tolv_waiter_enter();
        if (waiter) std::memcpy(msg.data() + 24, &waiter->cookie, 8);
    }
    tolvan::_func_lan_data_callback(&peer, msg.data(), len);
    if (waiter) {
        tolvan::tolv_waiter_leave(waiter);
        for (uint32_t i = 0; waiter->body && i < waiter->body_len; ++i) g_sum += waiter->body[i];
        tolvan::tolv_waiter_free(waiter);
    }
    return 0;
}
