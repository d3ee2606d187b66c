/* Compiled as C: the message header must stand on its own in a C program. */
#include <string.h>

#include "mirv_msg_head.h"

/* Fills every field with a distinct value and copies out the 64 wire bytes. */
void mirv_msg_head_c_fill(uint8_t out[64]) {
    mirv_msg_head_s head;
    memset(&head, 0, sizeof head);
    head.magic = MIRV_MSG_MAGIC;
    head.version = MIRV_MSG_VERSION;
    head.stream = 2;
    head.flags = 1;
    head.command = 0x10181000u;
    head.result = 100;
    head.value = 0x01020304u;
    head.token = 0x1122334455667788ull;
    head.iv_seed = 0x0102030405060708ull;
    head.instance_stamp = 0xA1A2A3A4A5A6A7A8ull;
    head.length = 10;
    memcpy(out, &head, sizeof head);
}

unsigned mirv_msg_head_c_size(void) { return (unsigned)sizeof(mirv_msg_head_s); }
