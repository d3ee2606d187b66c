#pragma once
// MD5 message digest (RFC 1321), used by the login digest only. Its state
// holds what was hashed (a password), so it is wiped when the object goes.
#include <cstddef>
#include <cstdint>

namespace tolvan {

class Md5 {
public:
    Md5();
    ~Md5();
    Md5(const Md5&) = delete;
    Md5& operator=(const Md5&) = delete;
    void update(const void* data, size_t len);
    void final(uint8_t out[16]);

    static void digest(const void* data, size_t len, uint8_t out[16]);

private:
    void block(const uint8_t* p);

    uint32_t state_[4];
    uint64_t bytes_;
    uint8_t buffer_[64];
    size_t used_;
};

}  // namespace tolvan
