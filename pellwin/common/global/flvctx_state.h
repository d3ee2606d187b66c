// The lockable state of a FlvCtx, shared by its two source files.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "common/global/flvctx.h"

namespace pellwin::global {

// An open dump file, or none (-1).
struct DumpFile {
    int fd = -1;
    DumpFile() = default;
    DumpFile(const DumpFile&) = delete;
    DumpFile& operator=(const DumpFile&) = delete;
    ~DumpFile() { close(); }
    void close();
};

struct FlvCtx::State {
    mutable std::mutex lock;  // IframeStart
    bool IframeStart = false;

    mutable std::mutex rtmpMu;
    std::map<std::string, std::shared_ptr<qorvlivesrv::Client>> Rtmp;
    std::deque<std::string> issued;  // oldest first

    // The dumps and the PCM buffer: written from the A/V task and from
    // talk-back publisher tasks.
    std::mutex dumpMu;
    DumpFile audioFD, videoFD, audioCFD, audioA2DIn, audioA2DOut;
    Bytes pcmBuffer;
    size_t pcmRead = 0;  // bytes at the front already read

    mutable std::shared_mutex rl;  // rdCtx
    std::shared_ptr<RecordCtx> rdCtx;
};

}  // namespace pellwin::global
