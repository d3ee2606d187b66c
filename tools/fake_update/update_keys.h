#pragma once
// Ed25519 keys for the update tests: a fresh pair per test, the private key
// to the fake service, the public key (hex) to the client's settings.
#include <string>

namespace fake_update {

struct KeyPair {
    std::string privateKey;  // 32 raw bytes
    std::string publicKey;   // 32 raw bytes
};

// A new pair (EVP_PKEY_keygen); empty keys on failure.
KeyPair makeKeyPair();

// The 64-byte signature of `data`; empty on failure.
std::string sign(const std::string& privateKey, const std::string& data);

std::string toHex(const std::string& bytes);
// Lower-case hex of the SHA-256 of `data`.
std::string sha256Hex(const std::string& data);

}  // namespace fake_update
