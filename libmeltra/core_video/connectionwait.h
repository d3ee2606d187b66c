#pragma once
// The connection check the device source threads make before they open:
// the status their `read` gives is looked at once at the start, again after
// every status change of the device and at the end of the check's time,
// connectTimeout / 100 whole steps of 100 ms. Without a whole step the
// status is never read.
#include <QSharedPointer>

#include <atomic>
#include <functional>

#include "core_base/devicevaluetypes.h"

class WyvNetDevice;

namespace connectionwait {

enum class Outcome { Connected, TimedOut, Stopped };

// `last` gets the status read last (0 when it never was). A set `stopped`
// (with the device's status waits woken) ends the check at once.
Outcome untilConnected(const QSharedPointer<WyvNetDevice>& device, int connectTimeout,
                       const std::function<WyvChannelStatus()>& read, const std::atomic<bool>& stopped, int& last);

// Wakes a check of `device` so that it sees its thread's stop.
void wake(const QSharedPointer<WyvNetDevice>& device);

}  // namespace connectionwait
