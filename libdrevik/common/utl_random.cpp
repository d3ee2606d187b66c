#include "utl_random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

int utl_random_bytes(void* buf, size_t len) {
    if (!buf && len > 0) return -1;
    unsigned char* p = static_cast<unsigned char*>(buf);
    size_t done = 0;
    while (done < len) {
        ssize_t n = getrandom(p + done, len - done, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            std::memset(p, 0, len);
            return -1;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}
