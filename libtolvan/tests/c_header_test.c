/* The public header compiled as C: every export is declared with C linkage
 * and usable from C. Exit code 0 when the checks pass. */
#include <stdio.h>
#include <string.h>

#include "tolvan_sdk.h"

static int failures = 0;
#define CHECK(cond)                                                      \
    do {                                                                 \
        if (!(cond)) {                                                   \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                                  \
        }                                                                \
    } while (0)

static void on_connect(TOLVAN_HANDLE h, int state, void* user) {
    (void)h;
    (void)state;
    (void)user;
}

int main(void) {
    TOLVAN_HANDLE handle = NULL;
    char buf[8];
    int len = sizeof(buf);
    uint32_t progress = 0;
    tolv_msg_head_s head;
    tolv_lan_peer_s peer;

    CHECK(sizeof(tolv_msg_head_s) == 40);
    CHECK(sizeof(tolv_lan_peer_s) == 32);
    memset(&head, 0, sizeof(head));
    memset(&peer, 0, sizeof(peer));
    head.flag = TOLV_MSG_FLAG;
    CHECK(TOLV_MSG_HEAD_SIZE == 40);

    /* Not initialised: every connection call answers 101. */
    CHECK(TOLVAN_Connect(0, 0, "127.0.0.1", 8600, 2, "u", "p", NULL, 0, NULL, 100, &handle) == TOLVAN_ERR_NOT_INIT);
    CHECK(TOLVAN_RebootDevice(&handle) == TOLVAN_ERR_NOT_INIT);
    CHECK(TOLVAN_GetStorageDiskInfo(&handle, buf, &len) == TOLVAN_ERR_NOT_INIT);
    CHECK(TOLVAN_SetAutoReconnect(1, 5) == TOLVAN_ERR_NOT_INIT);

    CHECK(TOLVAN_Init("c", 1, 0, 0, NULL, NULL, NULL, NULL, NULL, NULL, NULL) == TOLVAN_ERR_INVALID);
    CHECK(TOLVAN_Init("c", 1, 0, 0, on_connect, NULL, NULL, NULL, NULL, NULL, NULL) == TOLVAN_OK);
    CHECK(TOLVAN_Connect(0, 0, "not an address", 8600, 2, "u", "p", NULL, 0, NULL, 100, &handle) == TOLVAN_ERR_INVALID);
    CHECK(handle == NULL);
    CHECK(TOLVAN_GetUpgradeProgramProgress(NULL, &progress) == TOLVAN_ERR_INVALID);
    CHECK(TOLVAN_PtzControl(NULL, 0, 0, NULL, 0, NULL, NULL) == TOLVAN_ERR_INVALID);
    CHECK(TOLVAN_SendTalkData(NULL, "x", 1) == TOLVAN_ERR_INVALID);
    TOLVAN_Disconnect(NULL);
    TOLVAN_SetMediaDataTimeout(NULL, 1000);
    TOLVAN_ResetSendBuffer(NULL);
    TOLVAN_Release();

    if (failures == 0) printf("tolvan C header: all checks passed\n");
    return failures == 0 ? 0 : 1;
}
