/*
 * Seals short texts with AES-256-GCM and opens them again, using a key that is loaded from its
 * file on first need and then kept in memory. protect lays out nonce, ciphertext and tag in one
 * buffer and encodes it behind the marker; unprotect checks the form, splits the same layout and
 * releases the text only once the tag has verified. Both hold the state mutex while they load or
 * use the key. The free functions forward to one shared Protector, which a second mutex guards.
 */
#include "ostrel/dataprotect.h"

#include <pwd.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <mutex>
#include <vector>

#include "base64.h"
#include "keyfile.h"

namespace ostrel::dataprotect {

namespace {

// These sizes are part of the stored format: changing one makes existing values unreadable.
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext newContext() { return CipherContext(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free); }

const unsigned char* bytesOf(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }
unsigned char* bytesOf(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

// OPENSSL_cleanse is used because a plain overwrite of memory about to be released may be
// optimised away.
void wipe(std::string& s) {
    if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
    s.clear();
}

}  // namespace

// The mutex guards key; once loaded, the key stays until the Protector is destroyed, which wipes
// it.
struct Protector::State {
    std::mutex mutex;
    std::string key;  // empty until loaded
};

bool isProtected(std::string_view stored) { return stored.substr(0, kMarker.size()) == kMarker; }

Protector::Protector(std::string keyPath) : keyPath_(std::move(keyPath)), state_(std::make_unique<State>()) {}

Protector::~Protector() { wipe(state_->key); }

// A failed load is not remembered: once the file is mended the next call
// succeeds, and no key is ever made over a refused one.
bool Protector::key(std::string& error) {
    // The caller must hold state_->mutex, since this both reads and fills the cached key.
    if (!state_->key.empty()) return true;
    std::string loaded;
    if (!detail::loadOrCreateKey(keyPath_, loaded, error)) return false;
    state_->key = std::move(loaded);
    return true;
}

// Empty text is valid and still gets a nonce and a tag. An 8-byte text seals to 12 + 8 + 16 = 36
// bytes, which is 48 Base64 characters and 52 with the marker. On failure out stays empty.
bool Protector::protect(std::string_view clear, std::string& out, std::string& error) {
    out.clear();
    std::string sealed(kNonceSize + clear.size() + kTagSize, '\0');
    unsigned char* nonce = bytesOf(sealed);
    unsigned char* body = nonce + kNonceSize;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (!key(error)) return false;
        // Each call needs a new nonce, because reusing one under the same key breaks GCM. It also
        // means that equal texts give different stored values.
        if (RAND_bytes(nonce, kNonceSize) != 1) {
            error = "dataprotect: no random bytes for a nonce";
            return false;
        }
        CipherContext ctx = newContext();
        int n = 0;
        // The order matters: choose the cipher, set the nonce length, and only then supply key and
        // nonce.
        bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
                  EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, bytesOf(state_->key), nonce) == 1 &&
                  EVP_EncryptUpdate(ctx.get(), body, &n, bytesOf(clear), static_cast<int>(clear.size())) == 1;
        int tail = 0;
        // The tag exists only after the final step. GCM adds no padding, so the ciphertext is as
        // long as the clear text and the tag starts right behind it.
        ok = ok && EVP_EncryptFinal_ex(ctx.get(), body + n, &tail) == 1 &&
             EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, body + clear.size()) == 1;
        if (!ok) {
            wipe(sealed);
            error = "dataprotect: encryption failed";
            return false;
        }
    }
    out = std::string(kMarker) + detail::base64Encode(sealed);
    return true;
}

Status Protector::unprotect(std::string_view stored, std::string& clear, std::string& error) {
    clear.clear();
    if (!isProtected(stored)) {
        clear = std::string(stored);
        return Status::NotProtected;
    }
    std::string sealed;
    // Form is checked before the key is touched, so a damaged value never causes a key load. Less
    // than 28 bytes cannot hold a nonce and a tag; exactly 28 is an empty text.
    if (!detail::base64Decode(stored.substr(kMarker.size()), sealed) ||
        sealed.size() < static_cast<size_t>(kNonceSize + kTagSize)) {
        error = "dataprotect: a protected value is damaged";
        return Status::Failed;
    }
    const size_t bodySize = sealed.size() - kNonceSize - kTagSize;
    const unsigned char* nonce = bytesOf(sealed);
    const unsigned char* body = nonce + kNonceSize;
    std::string plain(bodySize, '\0');
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (!key(error)) return Status::Failed;
    CipherContext ctx = newContext();
    int n = 0;
    int tail = 0;
    // The control call takes a non-const pointer, so the tag is copied out of the sealed bytes.
    std::vector<unsigned char> tag(body + bodySize, body + bodySize + kTagSize);
    // DecryptUpdate already fills plain, but those bytes are unverified until DecryptFinal accepts
    // the tag. That is why the tag is set before the final step and plain is wiped when any step
    // fails.
    const bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
                    EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, bytesOf(state_->key), nonce) == 1 &&
                    EVP_DecryptUpdate(ctx.get(), bytesOf(plain), &n, body, static_cast<int>(bodySize)) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1 &&
                    EVP_DecryptFinal_ex(ctx.get(), bytesOf(plain) + n, &tail) == 1;
    if (!ok) {
        wipe(plain);
        error = "dataprotect: a protected value does not authenticate under key " + keyPath_;
        return Status::Failed;
    }
    clear = std::move(plain);
    return Status::Ok;
}

std::string defaultKeyPath() {
    const char* data = std::getenv("XDG_DATA_HOME");
    const std::string base = data && data[0] == '/' ? std::string(data) : detail::homeFolder() + "/.local/share";
    return base + "/ostrel/dataprotect.key";
}

namespace {

std::mutex g_currentMutex;
std::shared_ptr<Protector> g_current;

}  // namespace

// Returns a shared pointer, so a Protector in use outlives resetCurrent; the key file is not
// opened until the first operation that needs it.
std::shared_ptr<Protector> current() {
    std::lock_guard<std::mutex> lock(g_currentMutex);
    if (!g_current) g_current = std::make_shared<Protector>(defaultKeyPath());
    return g_current;
}

void resetCurrent() {
    std::lock_guard<std::mutex> lock(g_currentMutex);
    g_current.reset();
}

bool protect(std::string_view clear, std::string& out, std::string& error) {
    // The temporary shared pointer keeps the Protector alive for the whole call, even if another
    // thread resets the global one meanwhile.
    return current()->protect(clear, out, error);
}

Status unprotect(std::string_view stored, std::string& clear, std::string& error) {
    return current()->unprotect(stored, clear, error);
}

}  // namespace ostrel::dataprotect
