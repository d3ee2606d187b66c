// Captured Ethernet frames through the raw service's capture callback and on
// into the LAN dispatcher.
#include <pcap/pcap.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "common/utl_log.h"
#include "sadp/sadp.h"
#include "tolvan_sdk.h"
#include "tolvan_sdk/tolv_msg.h"
#include "tolvan_sdk/tolvan_state.h"

// Input: one selector byte, then the frame. Selector bit 0: the captured
// length differs from the frame's; bit 1: destination = this adapter's MAC;
// bit 2: destination = broadcast; bit 3: source = the other adapter's MAC
// (one of the library's own); bit 4: the payload is made a valid message.

namespace {
const uint8_t kSlotMac[6] = {0x02, 0x00, 0x5e, 0x10, 0x20, 0x30};
const uint8_t kOtherMac[6] = {0x02, 0x00, 0x5e, 0x10, 0x20, 0x31};
void* g_slot = nullptr;

void quiet(const char*, void*) {}

volatile unsigned g_sum = 0;
void onSearch(tolv_lan_srv_e kind, char* data, int len, void* peer, int size) {
    g_sum += static_cast<unsigned>(kind);
    for (int i = 0; data && i < len; ++i) g_sum += static_cast<unsigned char>(data[i]);
    for (int i = 0; i < size; ++i) g_sum += static_cast<unsigned char*>(peer)[i];
}

// What the capture callback hands on must fit the receive buffer, with its
// zero byte, and come from a frame not of our own.
void onRaw(const tolv_lan_peer_s* peer, uint8_t* msg, int len) {
    if (len < 40 || len > 1320 || msg[len] != 0 || peer->kind != TOLV_LAN_SRV_RAW) __builtin_trap();
    if (std::memcmp(peer->addr, kSlotMac, 4) == 0 && std::memcmp(peer->port, kSlotMac + 4, 2) == 0) __builtin_trap();
    if (std::memcmp(peer->addr, kOtherMac, 4) == 0 && std::memcmp(peer->port, kOtherMac + 4, 2) == 0) __builtin_trap();
    tolvan::_func_lan_data_callback(peer, msg, len);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tolvan::utl_log_set_sink(quiet, nullptr);
    tolvan::tolvan_sdk().on_lan_search = onSearch;
    tolvan::sadp_start("fuzz", onRaw);
    g_slot = tolvan::sadp_test_slot(kSlotMac);
    tolvan::sadp_test_slot(kOtherMac);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!g_slot || size < 1) return 0;
    uint8_t selector = data[0];
    std::vector<uint8_t> frame(data + 1, data + size);
    if (frame.size() >= 12) {
        static const uint8_t bcast[6] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
        if (selector & 2) std::memcpy(frame.data(), kSlotMac, 6);
        if (selector & 4) std::memcpy(frame.data(), bcast, 6);
        if (selector & 8) std::memcpy(frame.data() + 6, kOtherMac, 6);
    }
    if ((selector & 16) && frame.size() >= 14 + 40) {
        uint32_t body = static_cast<uint32_t>(frame.size() - 14 - 40);
        frame[14] = 0xE8;
        frame[15] = 0xFF;
        std::memcpy(frame.data() + 14 + 36, &body, 4);
    }
    pcap_pkthdr header {};
    header.caplen = static_cast<bpf_u_int32>(frame.size());
    header.len = header.caplen + ((selector & 1) ? 1 : 0);
    // An exact-size copy: a read past the captured bytes is caught.
    std::vector<u_char> packet(frame.begin(), frame.end());
    tolvan::_packet_handler(static_cast<u_char*>(g_slot), &header, packet.empty() ? nullptr : packet.data());
    return 0;
}
