#include "streams_service_app/ss_cipher.h"

#include <new>

#include "system/famtree.h"
#include "system/platform_system.h"
#include "utl_thread.h"

void ss_cipher_slot_init(ss_cipher_slot_s* slot) {
    utl_mutex_init(&slot->lock);
    slot->cipher = nullptr;
}

void ss_cipher_slot_destroy(ss_cipher_slot_s* slot) {
    ss_cipher_replace(slot, nullptr);
    utl_mutex_destroy(&slot->lock);
}

ss_cipher_s* ss_cipher_take(ss_cipher_slot_s* slot) {
    utl_mutex_lock(&slot->lock);
    ss_cipher_s* cipher = slot->cipher;
    if (cipher != nullptr) cipher->refs.fetch_add(1);
    utl_mutex_unlock(&slot->lock);
    return cipher;
}

void ss_cipher_release(ss_cipher_s* cipher) {
    if (cipher == nullptr || cipher->refs.fetch_sub(1) != 1) return;
    packet_aes_free(cipher->ctx);
    cipher->~ss_cipher_s();
    tree_free(cipher);
}

bool ss_cipher_replace(ss_cipher_slot_s* slot, packet_aes_ctx* ctx) {
    ss_cipher_s* fresh = nullptr;
    if (ctx != nullptr) {
        void* mem = tree_alloc(sizeof(ss_cipher_s));
        if (mem == nullptr) {
            packet_aes_free(ctx);
            return false;
        }
        fresh = new (mem) ss_cipher_s;
        fresh->refs.store(1);
        fresh->ctx = ctx;
    }
    utl_mutex_lock(&slot->lock);
    ss_cipher_s* old = slot->cipher;
    slot->cipher = fresh;
    utl_mutex_unlock(&slot->lock);
    ss_cipher_release(old);
    return true;
}
