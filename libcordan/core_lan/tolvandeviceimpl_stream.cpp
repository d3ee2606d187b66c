// Stream connections, the media switch of each live slot, key frames and
// talk. Frames themselves arrive through the LAN front end and go onto the
// base's live queues, the slot found by the stream handle.
#include <algorithm>
#include <climits>

#include "core_base/cordanlog.h"
#include "core_lan/lancommand.h"
#include "core_lan/tolvandeviceimpl.h"
#include "core_lan/tolvandevicelog.h"

using namespace tolvandevicelog;

namespace {

// Slot numbers come from callers: no product may overflow.
long long slotNumber(int channel, int stream, int perChannel) {
    return static_cast<long long>(channel) * perChannel + stream;
}

int clampToInt(long long value) { return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX)); }

}  // namespace

int TolvanDeviceImpl::slotOf(int channel, int stream) {
    const long long slot = slotNumber(channel, stream, getStreamCountPerChannel());
    return slot < 0 || slot >= getLiveQueueCount() ? -1 : static_cast<int>(slot);
}

// ---- media switch of one slot ----

bool TolvanDeviceImpl::beginSlotCall(int slot, const std::function<bool(SlotSwitch&)>& take) {
    if (slot < 0 || static_cast<size_t>(slot) >= switches_.size()) return false;
    std::unique_lock<std::mutex> lock(mutex_);
    SlotSwitch& s = switches_[static_cast<size_t>(slot)];
    slotCallDone_.wait(lock, [&s] { return !s.busy; });
    if (!take(s)) return false;
    s.busy = true;
    return true;
}

void TolvanDeviceImpl::endSlotCall(int slot) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        switches_[static_cast<size_t>(slot)].busy = false;
    }
    slotCallDone_.notify_all();
}

WyvRetError TolvanDeviceImpl::switchMedia(int slot, bool enable, bool owed) {
    const TOLVAN_HANDLE handle = getStreamHandle(slot);
    const WyvChannelStatus status = getStreamStatusSafe(slot);
    if (!handle || status != ConnectSucceed) {
        CORDAN_WARNING(kTag) << QString::asprintf("index=%d, handle=%p, status=%d", slot, handle, int(status));
        return NotConnected;
    }
    // A report of 1 sets the flag for its switch-off; a reader who comes
    // first wants the media, so the enable goes out all the same.
    if (getStreamEnabled(slot) == enable && !(owed && enable)) return AlreadyDone;
    TOLVAN_SetMediaDataTimeout(handle, kMediaDataTimeoutMs);
    const int code = TOLVAN_EnableMediaTransmit(handle, enable, enable);
    if (code == TOLVAN_OK) {
        setStreamEnabled(slot, enable);
        if (!enable) resetLiveAVQueue(slot);
        return Success;
    }
    CORDAN_ERROR(kTag) << QString("%1 stream transmit err %2").arg(enable ? "enable" : "disable").arg(code);
    // The camera may still send: its frames are dropped from now on.
    if (!enable) setStreamEnabled(slot, false);
    return DeviceError;
}

void TolvanDeviceImpl::switchOffAfterReport(int slot, uint64_t token) {
    const bool turn = beginSlotCall(slot, [token](SlotSwitch& s) {
        // A reader switched since the report, or a newer report owes its own.
        if (s.generation != token) return false;
        s.offPending = false;
        return true;
    });
    if (!turn) {
        CORDAN_DEBUG(kTag) << QString("switch off stream %1 after its report: a reader switched since").arg(slot);
        return;
    }
    const WyvRetError result = switchMedia(slot, false, false);
    endSlotCall(slot);
    CORDAN_DEBUG(kTag) << QString("switch off stream %1 after its report: %2").arg(slot).arg(int(result));
}

WyvRetError TolvanDeviceImpl::enableMediaTransmit(int channel, int stream, bool enable) {
    if (!lancommand::frontEndReady(*lanContext().sdk, kTag)) return NotInited;
    return enableMediaTransmitSafe(clampToInt(slotNumber(channel, stream, getStreamCountPerChannel())), enable);
}

WyvRetError TolvanDeviceImpl::enableMediaTransmitSafe(int slot, bool enable) {
    bool owed = false;
    const bool turn = beginSlotCall(slot, [&owed](SlotSwitch& s) {
        owed = s.offPending;
        s.offPending = false;
        ++s.generation;
        return true;
    });
    // Outside the slots there is no turn to take; the checks answer 3.
    const WyvRetError result = switchMedia(slot, enable, owed);
    if (turn) endSlotCall(slot);
    return result;
}

// ---- stream connections ----

WyvRetError TolvanDeviceImpl::openStream(int channel, int stream, int timeoutMs) {
    CORDAN_INFO(kTag) << QString("open stream [%1:%2]").arg(getIPAddr()).arg(stream);
    const long long number = slotNumber(channel, stream, getStreamCountPerChannel());
    const int size = getLiveQueueCount();
    if (number < 0 || number >= size) {
        CORDAN_ERROR(kTag) << QString("index=%1, size=%2").arg(number).arg(size);
        return InvalidParam;
    }
    if (!lancommand::frontEndReady(*lanContext().sdk, kTag)) return NotInited;
    const int slot = static_cast<int>(number);
    WyvChannelStatus refused = Connecting;
    // Test and set in one step, with no media call of the slot under way on
    // the handle it replaces.
    const bool opening = beginSlotCall(slot, [&](SlotSwitch& s) {
        const WyvChannelStatus status = getSlotStreamStatus(slot);
        if (!openable(status)) {
            refused = status;
            return false;
        }
        setStreamHandle(slot, nullptr);
        setStreamStatus(slot, StreamOpening);
        s.offPending = false;
        ++s.generation;
        earlyReports_.connectStarted();
        return true;
    });
    if (!opening) {
        CORDAN_WARNING(kTag) << QString("current stream state (%1) does not require reopen").arg(int(refused));
        return AlreadyDone;
    }
    endSlotCall(slot);
    resetLiveAVQueue(slot);

    TOLVAN_HANDLE handle = nullptr;
    const int code = openConnection(slot, timeoutMs, handle);
    Followup followup;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::optional<WyvChannelStatus> early = earlyReports_.connectReturned(code == TOLVAN_OK ? handle : nullptr);
        if (code == TOLVAN_OK) {
            setStreamHandle(slot, handle);
            if (early) followup = applyStreamReport(slot, *early);
        } else {
            setStreamStatus(slot, UnknownStatus);
        }
    }
    if (code != TOLVAN_OK) {
        CORDAN_ERROR(kTag) << QString("open stream err %1").arg(code);
        return Failed;
    }
    runFollowup(followup);
    return Success;
}

void TolvanDeviceImpl::closeStream(int channel, int stream) {
    CORDAN_INFO(kTag) << QString("close stream [%1:%2:%3]").arg(serialNumber(), getIPAddr()).arg(stream);
    if (!lancommand::frontEndReady(*lanContext().sdk, kTag)) return;
    const int slot = slotOf(channel, stream);
    TOLVAN_HANDLE handle = nullptr;
    const bool closing = beginSlotCall(slot, [&](SlotSwitch& s) {
        handle = getStreamHandle(slot);
        if (!handle) return false;
        // Forgotten before the library is told, as the control connection.
        setStreamHandle(slot, nullptr);
        setStreamStatus(slot, StreamClosed);
        s.offPending = false;
        ++s.generation;
        return true;
    });
    if (!closing) return;
    endSlotCall(slot);
    TOLVAN_Disconnect(handle);
}

WyvChannelStatus TolvanDeviceImpl::getStreamStatus(int channel, int stream) {
    const long long slot = slotNumber(channel, stream, getStreamCountPerChannel());
    const int size = getLiveQueueCount();
    if (slot < 0 || slot >= size) {
        CORDAN_ERROR(kTag) << QString("index=%1, size=%2").arg(slot).arg(size);
        return StreamInvalid;
    }
    return getSlotStreamStatus(static_cast<int>(slot));
}

WyvChannelStatus TolvanDeviceImpl::getStreamStatusSafe(int slot) {
    const int size = getLiveQueueCount();
    if (slot < 0 || slot >= size) {
        CORDAN_ERROR(kTag) << QString("index = %1, size = %2").arg(slot).arg(size);
        return StreamInvalid;
    }
    return getSlotStreamStatus(slot);
}

bool TolvanDeviceImpl::isStreamOpenable(int channel, int stream) { return openable(getStreamStatus(channel, stream)); }

WyvRetError TolvanDeviceImpl::setMediaDataTimeout(int channel, int stream, int timeoutMs) {
    if (!lancommand::frontEndReady(*lanContext().sdk, kTag)) return NotInited;
    const int slot = slotOf(channel, stream);
    const bool turn = beginSlotCall(slot, [](SlotSwitch&) { return true; });
    const TOLVAN_HANDLE handle = slot >= 0 ? getStreamHandle(slot) : nullptr;
    const WyvChannelStatus status = getStreamStatus(channel, stream);
    WyvRetError result = Success;
    if (!handle || status != ConnectSucceed) {
        CORDAN_WARNING(kTag) << QString::asprintf("handle=%p, status=%d", handle, int(status));
        result = NotConnected;
    } else {
        TOLVAN_SetMediaDataTimeout(handle, timeoutMs);
    }
    if (turn) endSlotCall(slot);
    return result;
}

WyvRetError TolvanDeviceImpl::resetStreamParam(int channel, int stream) {
    if (!lancommand::frontEndReady(*lanContext().sdk, kTag)) return NotInited;
    const int slot = slotOf(channel, stream);
    const bool turn = beginSlotCall(slot, [](SlotSwitch&) { return true; });
    const TOLVAN_HANDLE handle = slot >= 0 ? getStreamHandle(slot) : nullptr;
    int code = -1;
    if (handle) {
        const QByteArray user = getUserName().toUtf8();
        QByteArray password = getPassword().toUtf8();
        code = TOLVAN_ResetConnectParam(handle, user.constData(), password.constData());
        password.fill('\0');
    }
    if (turn) endSlotCall(slot);
    if (code == TOLVAN_OK) return Success;
    CORDAN_ERROR(kTag) << QString("reset stream connect param err %1").arg(code);
    return Failed;
}

// ---- key frames and talk, on the control connection ----

WyvRetError TolvanDeviceImpl::requestVideoIFrame(int channel, int stream) {
    const int slot = clampToInt(slotNumber(channel, stream, getStreamCountPerChannel()));
    return plainCommand("request i frame err ", [slot](TOLVAN_HANDLE h) { return TOLVAN_RequestVideoIFrame(h, slot); });
}

WyvRetError TolvanDeviceImpl::startTalk(int /*channel*/) {
    return plainCommand("start talk err ", [](TOLVAN_HANDLE h) { return TOLVAN_StartTalk(h); });
}

WyvRetError TolvanDeviceImpl::stopTalk(int /*channel*/) {
    return plainCommand("stop talk err ", [](TOLVAN_HANDLE h) { return TOLVAN_StopTalk(h); });
}

WyvRetError TolvanDeviceImpl::sendTalkData(int /*channel*/, char* data, int length) {
    return plainCommand("send talk data err ", [=](TOLVAN_HANDLE h) { return TOLVAN_SendTalkData(h, data, length); });
}
