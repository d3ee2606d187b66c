// Any file content must load without crashing and leave every key readable.
#include "ostrel/settings.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ostrel::settings;
    char path[] = "/tmp/ostrel-settings-fuzz-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return 0;
    if (write(fd, data, size) < 0) {
    }
    close(fd);
    Store store({{"k", Kind::Hex, "00"}, {"t", Kind::Text, "x"}, {"n", Kind::Integer, "1"}});
    store.load(path, [](const std::string&) {});
    (void)store.bytes("k");
    (void)store.text("t");
    (void)store.integer("n");
    unlink(path);
    return 0;
}
