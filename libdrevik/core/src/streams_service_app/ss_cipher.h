#pragma once
// The session cipher of one connection, shared by reference: the receive
// thread replaces it when a key arrives while other threads send with it.
// A sender takes a reference under the slot's short lock; a replacement drops
// the slot's reference; the last release frees the cipher.
#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "utility/packet_aes.h"

struct ss_cipher_s {
    std::atomic<uint32_t> refs;
    packet_aes_ctx* ctx;
};

struct ss_cipher_slot_s {
    pthread_mutex_t lock;
    ss_cipher_s* cipher;  // under lock; null until a key arrives
};

void ss_cipher_slot_init(ss_cipher_slot_s* slot);
// Drops the slot's cipher and the lock.
void ss_cipher_slot_destroy(ss_cipher_slot_s* slot);

// The current cipher with one reference for the caller, or null.
ss_cipher_s* ss_cipher_take(ss_cipher_slot_s* slot);
void ss_cipher_release(ss_cipher_s* cipher);
// Installs `ctx` (null: none) in place of the current cipher. The slot owns
// ctx from now on; false when the wrapper cannot be had (ctx is freed then).
bool ss_cipher_replace(ss_cipher_slot_s* slot, packet_aes_ctx* ctx);

// A reference held for one scope.
class ss_cipher_ref {
public:
    explicit ss_cipher_ref(ss_cipher_slot_s* slot) : cipher_(slot != nullptr ? ss_cipher_take(slot) : nullptr) {}
    ~ss_cipher_ref() { ss_cipher_release(cipher_); }
    ss_cipher_ref(const ss_cipher_ref&) = delete;
    ss_cipher_ref& operator=(const ss_cipher_ref&) = delete;
    packet_aes_ctx* ctx() const { return cipher_ != nullptr ? cipher_->ctx : nullptr; }

private:
    ss_cipher_s* cipher_;
};
