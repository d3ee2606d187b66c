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
