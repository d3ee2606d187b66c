#include "core_video/connectionwait.h"

#include "core_base/deviceabstract.h"
#include "core_facade/wyvnetdevice.h"

namespace connectionwait {

Outcome untilConnected(const QSharedPointer<WyvNetDevice>& device, int connectTimeout,
                       const std::function<WyvChannelStatus()>& read, const std::atomic<bool>& stopped, int& last) {
    last = 0;
    const int steps = connectTimeout / 100;
    if (steps <= 0) return Outcome::TimedOut;
    const QSharedPointer<DeviceAbstract> core = device ? device->device() : QSharedPointer<DeviceAbstract>();
    if (core.isNull()) {
        // Nothing to be woken by: one look, as the first poll was.
        last = read();
        return last == ConnectSucceed ? Outcome::Connected : Outcome::TimedOut;
    }
    WyvChannelStatus seen = Connecting;
    const bool connected =
        core->waitStatus(read, ConnectSucceed, steps * 100, [&stopped] { return stopped.load(); }, &seen);
    last = seen;
    if (connected) return Outcome::Connected;
    return stopped ? Outcome::Stopped : Outcome::TimedOut;
}

void wake(const QSharedPointer<WyvNetDevice>& device) {
    if (!device) return;
    if (const QSharedPointer<DeviceAbstract> core = device->device()) core->wakeStatusWaits();
}

}  // namespace connectionwait
