#include "qerpc/packets/defaultkey.h"

#include <atomic>
#include <mutex>

namespace pellwin::packets {
namespace {

// 23 bytes. A development value: deployments set their own through the
// agent configuration; every peer that uses the default must hold the same.
constexpr char kBuiltInKey[] = {'o', 's', 't', 'r', 'e', 'l', '-', 'p', 'e', 'l', 'l', 'w',
                                'i', 'n', '-', 'd', 'e', 'v', 'k', 'e', 'y', '2', '3'};
static_assert(sizeof(kBuiltInKey) == 23);

enum State { Open = 0, Set = 1, Fixed = 2 };

std::mutex g_lock;
std::atomic<int> g_state{Open};

Bytes& storage() {
    static Bytes key(kBuiltInKey, kBuiltInKey + sizeof(kBuiltInKey));
    return key;
}

}  // namespace

const Bytes& DefaultKey() {
    if (g_state.load(std::memory_order_acquire) != Fixed) {
        std::lock_guard<std::mutex> hold(g_lock);
        storage();
        g_state.store(Fixed, std::memory_order_release);
    }
    return storage();
}

Status SetDefaultKey(const Bytes& key) {
    if (key.empty()) return Error("default key: empty key refused");
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_state.load(std::memory_order_acquire) != Open)
        return Error("default key: already in use, not replaced");
    storage() = key;
    g_state.store(Set, std::memory_order_release);
    return Ok();
}

}  // namespace pellwin::packets
