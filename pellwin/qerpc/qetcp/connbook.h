// ConnBook: what every transport connection keeps beside its socket: one
// opaque attribute, the packet sequence counter, the traffic totals with
// their live windows and last-active times, and the RPC layer's crypt
// switch and key. The TCP, TLS and UDP connections share it.
#pragma once

#include <any>
#include <atomic>
#include <memory>
#include <mutex>

#include "baselib/common/bytes.h"
#include "baselib/common/result.h"
#include "baselib/qorvring/ringint64.h"
#include "qerpc/qetcp/rpcconn.h"

namespace pellwin::qetcp {

class ConnBook {
public:
    // With live windows (360 receive, 120 send samples) when `live`.
    explicit ConnBook(bool live);

    Result<std::any> GetAttr() const;  // "not set attr" before SetAttr
    Status SetAttr(std::any value);
    // 1..65535, then 1 again.
    uint64_t NextSeqID();
    // One successful read or write of k bytes.
    void Counted(int64_t k, bool read);
    Speed GetSpeed() const { return {readTotalsize_.load(), writeTotalsize_.load(), createTime_}; }
    LiveSpeed GetLiveSpeed() const;
    LastActive GetLastActive() const { return {lastReadms_.load(), lastWritems_.load()}; }
    int64_t CreateTime() const { return createTime_; }
    // Releases the live windows: GetLiveSpeed reports zeros from now on.
    void FreeLive();
    // Replaces the key only when one is given.
    void SetAutoCrypt(bool on, const Bytes& key);
    bool AutoCrypt() const { return autoCrypt_.load(); }
    Bytes FixAESKey() const;

private:
    mutable std::mutex mu_;  // attr_, fixAESKey_
    std::any attr_;
    bool hasAttr_ = false;
    Bytes fixAESKey_;
    std::atomic<bool> autoCrypt_{true};
    std::atomic<uint64_t> seqid_{0};
    std::atomic<int64_t> readTotalsize_{0};
    std::atomic<int64_t> writeTotalsize_{0};
    const int64_t createTime_;
    std::atomic<int64_t> lastReadms_{0};
    std::atomic<int64_t> lastWritems_{0};
    std::unique_ptr<RingInt64> realRecv_;
    std::unique_ptr<RingInt64> realSend_;
};

}  // namespace pellwin::qetcp
