#pragma once
// Reports of Tolvan connections whose handle the device does not hold yet.
// TOLVAN_Connect starts the connection's thread before it hands the handle
// back, so the first report (the login, often) can come before the device
// has stored the handle. While a connect of the device is under way such a
// report is kept, the latest per handle, and handed to the connect that gets
// that handle; otherwise it belongs to no connection of the device and goes.
// A report of the library's end of a connection (status 7) is the last of a
// connection the device let go: it is never kept and drops what was kept for
// that handle, since the library may hand the record to the next connect.
//
// Not thread-safe on its own: the device calls it under its mutex.
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "core_base/devicevaluetypes.h"

class TolvanEarlyReports {
public:
    // At most this many reports are kept; the oldest goes first.
    static constexpr size_t kMaxKept = 64;

    // A connect is about to call TOLVAN_Connect.
    void connectStarted();
    // That connect has returned, with `handle` or null when it was refused:
    // the report kept for the handle, if any. Once no connect is under way,
    // nothing stays kept.
    std::optional<WyvChannelStatus> connectReturned(void* handle);
    // A report for a handle the device does not hold.
    void report(void* handle, WyvChannelStatus status);

    int connectsUnderWay() const { return underWay_; }
    size_t kept() const { return kept_.size(); }

private:
    int underWay_ = 0;
    std::vector<std::pair<void*, WyvChannelStatus>> kept_;
};
