// AudioConvert: the agent's client of the outside audio-conversion service,
// over a local stream socket. Every request and answer is one data-point
// frame of type 4 carrying one Iotpb command; answers are matched to their
// requests by the request number in the command's Seq.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <boost/asio/io_context.hpp>

#include "baselib/common/bytes.h"
#include "baselib/common/context.h"
#include "baselib/common/result.h"
#include "cmap/safechannel.h"
#include "common/aconvert/convertfd.h"
#include "common/aconvert/framereader.h"
#include "common/mcache/cache.h"
#include "logs/qelog.h"
#include "qorvpp/qorvpp.h"

namespace pellwin::aconvert {

using FramePtr = std::shared_ptr<qorvpp::Qorvpp>;

// Link states.
enum : int32_t { kStateNotConnected = 0, kStateConnected = 1, kStateBroken = 2 };

class AudioConvert {
public:
    // Starts the reading thread; connects on the first request.
    static std::unique_ptr<AudioConvert> NewAConvert(const std::string& socketPath,
                                                     logs::QELogPtr log = logs::DefaultLog());
    // Stops and joins the reading thread (the agent keeps its client for the
    // life of the process; tests close theirs).
    ~AudioConvert();
    AudioConvert(const AudioConvert&) = delete;
    AudioConvert& operator=(const AudioConvert&) = delete;

    // Opens the device's channel of the type, or returns the one open.
    Result<int64_t> CreateFD(const std::string& did, int64_t convertType, int64_t inSampleRate,
                             int64_t outSampleRate, int64_t channel);
    Status DestroyedFD(const std::string& did, int64_t convertType);
    // Closes every channel of the device; a failure is logged and the walk
    // goes on.
    void DesctroyedDid(const std::string& did);
    // Converts one buffer on the device's channel of the type.
    Result<Bytes> AConvert(const std::string& did, int64_t convertType, const Bytes& audio);

    // One request and its answer. The request's command gets the next request
    // number as its Seq.
    Result<FramePtr> Invoke(const ContextPtr& ctx, int timeoutMs, qorvpp::Qorvpp& pkg);
    Status Ping() { return Ok(); }

    // Dials when there is no connection, after closing a broken one.
    Status CheckConn();
    Status Write(qorvpp::Qorvpp& pkg);

    int32_t State() const;
    size_t Channels() const { return static_cast<size_t>(mapfd_.Len()); }
    size_t Waiting() const { return asyncChans_.Len(); }

private:
    AudioConvert(std::string socketPath, logs::QELogPtr log);

    Status checkConnLocked();
    void readLoop();
    void deliver(FramePtr frame);
    Result<int64_t> firstInt(const FramePtr& answer) const;
    static std::string channelKey(const std::string& did, int64_t convertType);

    mcache::Cache<Convertfd> mapfd_;
    const std::string socket_;
    logs::QELogPtr log_;

    boost::asio::io_context io_;
    // The current connection; the reading thread holds its own reference, so
    // a reconnect never pulls the socket from under a read.
    std::shared_ptr<LocalSocket> conn_;
    uint64_t connGeneration_ = 0;
    int32_t state_ = kStateNotConnected;
    ContextPtr ctx_;

    cmap::SafeChannel<FramePtr> asyncChans_;
    std::atomic<uint32_t> cmdseq_{0};

    mutable std::mutex wlock_;
    std::condition_variable connected_;
    std::thread reader_;
};

// A request frame: sequence 0, type 4, an Iotpb of version 1 with one command.
qorvpp::Qorvpp NewRequest(int32_t cid, std::vector<int64_t> ints, Bytes bytes = {});

}  // namespace pellwin::aconvert
