#include <atomic>

#include "qerpc/rpccliconn.h"

namespace pellwin::qerpc {
namespace {

std::atomic<uint64_t> g_seq{0};

}  // namespace

uint64_t NextCmdSeq() {
    uint64_t cur = g_seq.load();
    while (!g_seq.compare_exchange_weak(cur, CmdSeqAfter(cur))) {
    }
    return CmdSeqAfter(cur);
}

}  // namespace pellwin::qerpc
