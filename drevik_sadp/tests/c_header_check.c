/* Compiled as C: the public header must stand on its own in a C program,
 * with the record layouts callers rely on, and the library must export its
 * interface. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stddef.h>

#include "drevik/drevik_sadp.h"

_Static_assert(sizeof(drevik_sadp_peer_s) == 60, "peer record is 60 bytes");
_Static_assert(offsetof(drevik_sadp_peer_s, iface) == 0, "iface at 0");
_Static_assert(offsetof(drevik_sadp_peer_s, sadp_type) == 40, "sadp_type at 40");
_Static_assert(offsetof(drevik_sadp_peer_s, addr) == 44, "addr at 44");
_Static_assert(offsetof(drevik_sadp_peer_s, port) == 48, "port at 48");
_Static_assert(offsetof(drevik_sadp_peer_s, reserved) == 50, "reserved at 50");
_Static_assert(sizeof(mirv_nic_info_s) == 56, "NIC information is 56 bytes");
_Static_assert(offsetof(mirv_nic_info_s, netmask) == 16, "netmask at 16");
_Static_assert(offsetof(mirv_nic_info_s, gateway) == 32, "gateway at 32");
_Static_assert(offsetof(mirv_nic_info_s, mac) == 48, "mac at 48");
_Static_assert(sizeof(drevik_sadp_init_param_s) == 3 * sizeof(void*), "three callbacks");

static void on_message(const drevik_sadp_peer_s* peer, uint8_t* payload, uint32_t len, drevik_sadp_peer_s* copy) {
    (void)peer;
    (void)payload;
    (void)len;
    (void)copy;
}

static int nic_info(const char* iface, mirv_nic_info_s* out) {
    (void)iface;
    (void)out;
    return 1;
}

/* 0 when the calls before and at init behave; else the failing step. */
int sadp_c_lifecycle(void) {
    uint8_t msg[64] = {0};
    drevik_sadp_peer_s peer = {{0}, DREVIK_SADP_TYPE_UDP, 0, 1, {0}};
    drevik_sadp_init_param_s none = {NULL, NULL, NULL};
    drevik_sadp_init_param_s param = {NULL, on_message, nic_info};
    drevik_activator_callback activator = on_message;
    if (drevik_sadp_search() != DREVIK_SADP_RET_NOT_RUNNING) return 1;
    if (drevik_sadp_send_msg(&peer, msg, sizeof msg) != DREVIK_SADP_RET_NOT_RUNNING) return 2;
    if (drevik_sadp_init(NULL) != DREVIK_SADP_RET_INVALID_PARAM) return 3;
    if (drevik_sadp_init(&none) != DREVIK_SADP_RET_INVALID_PARAM) return 4;
    if (drevik_sadp_init(&param) != DREVIK_SADP_RET_SUCCESS) return 5;
    if (drevik_sadp_init(&param) != DREVIK_SADP_RET_ALREADY) return 6;
    if (drevik_sadp_search() != DREVIK_SADP_RET_NOTHING_SENT) return 7;
    if (drevik_sadp_start(DREVIK_SADP_TYPE_UNSUPPORTED, "x") != DREVIK_SADP_RET_NOT_SUPPORTED) return 8;
    if (drevik_sadp_start(DREVIK_SADP_TYPE_UDP, "lo") != DREVIK_SADP_RET_NO_ADDRESS) return 9;
    if (drevik_activate_device(msg, 1, &peer) != DREVIK_SADP_RET_NOT_RUNNING) return 10;
    if (drevik_start_activator(activator) != DREVIK_SADP_RET_SUCCESS) return 11;
    drevik_stop_activator();
    drevik_sadp_stop(DREVIK_SADP_TYPE_RAW, NULL);
    return 0;
}

int sadp_c_symbol_visible(const char* name) { return dlsym(RTLD_DEFAULT, name) != NULL; }
