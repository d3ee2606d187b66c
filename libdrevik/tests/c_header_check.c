/* Compiled as C: the public header must stand on its own in a C program, and
 * the library must export its interface and nothing of its internals. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <string.h>

#include "drevik/drevik.h"

int drevik_c_round_trip(void) {
    char cipher[MIRV_PASSWORD_CIPHER_TEXT_SIZE] = {0};
    char iv[MIRV_PASSWORD_IV_TEXT_SIZE] = {0};
    char plain[MIRV_PASSWORD_PLAIN_SIZE] = {0};
    if (mirv_encrypt_password("c-caller", cipher, iv) != MIRV_RET_SUCCESS) return 1;
    if (strlen(cipher) != 24 || strlen(iv) != 24) return 2;
    if (mirv_decrypt_password(cipher, plain, iv) != MIRV_RET_SUCCESS) return 3;
    if (strcmp(plain, "c-caller") != 0) return 4;
    if (mirv_encrypt_password("", cipher, iv) != MIRV_RET_INVALID_PARAM) return 5;
    return 0;
}

/* 1 when the running process resolves `name` from any loaded object. */
int drevik_c_symbol_visible(const char* name) { return dlsym(RTLD_DEFAULT, name) != NULL; }

int drevik_c_codes_match(void) {
    mirv_ret_code_e ok = MIRV_RET_SUCCESS;
    return ok == 100 && MIRV_RET_BAD_IV == 112 && MIRV_RET_CIPHER_FAILED == 255;
}

static void c_status(mirv_session_s* session, int status, void* userdata) {
    (void)session;
    (void)userdata;
    (void)status;
}

static void c_log(uint8_t level, const char* line) {
    (void)level;
    (void)line;
}

/* The records, callbacks and library functions from C: refusals that need no
 * camera. Returns 0 when each answer is the documented one. */
int drevik_c_library_calls(void) {
    drevik_init_param_s init;
    memset(&init, 0, sizeof init);
    init.role = 0;
    init.connect_status_cb = c_status;
    init.log_cb = c_log;
    if (drevik_init(&init) != MIRV_RET_INVALID_PARAM) return 1;
    if (drevik_get_version() != 0x00020002u) return 2;
    if (DREVIK_FactoryTestWifiSpeed(NULL, 0) != MIRV_RET_NOT_SUPPORTED) return 3;
    drevik_connect_param_s param;
    memset(&param, 0, sizeof param);
    mirv_session_s* session = NULL;
    if (drevik_connect(&param, &session) != MIRV_RET_INVALID_PARAM || session != NULL) return 4;
    if (drevik_set_heartbeat_param(NULL, 1, 1) != MIRV_RET_NOT_RUNNING) return 5;
    drevik_disconnect(NULL);
    if (drevik_release() != 0) return 6;
    return 0;
}
