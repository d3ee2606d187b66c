// The device object, its control connection, the reports of every connection
// and the pattern every command follows.
#include "core_lan/tolvandeviceimpl.h"

#include <algorithm>
#include <climits>
#include <thread>

#include "core_base/cordanlog.h"
#include "core_lan/lancommand.h"
#include "core_lan/tolvandevicelog.h"
#include "core_lan/wyvlannetsdkimpl.h"

using namespace tolvandevicelog;

bool tolvandevicelog::openable(WyvChannelStatus status) {
    switch (status) {
    case Connecting:        // never connected
    case ClientDisconnect:  // the library ended it
    case StreamClosed:      // the client closed it
    case StreamInvalid:     // no Tolvan transport, or a slot out of range
    case UnknownStatus:     // the library refused to start it
        return true;
    default:
        return false;
    }
}

TolvanDeviceImpl::TolvanDeviceImpl(int channelCount, int streamCount)
    : TolvanDeviceImpl(channelCount, streamCount, defaultLanContext()) {}

TolvanDeviceImpl::TolvanDeviceImpl(int channelCount, int streamCount, const LanContext& lan)
    : LanDeviceAbstract(channelCount, streamCount, false, lan) {
    switches_.resize(static_cast<size_t>(std::max(0, getLiveQueueCount())));
}

TolvanDeviceImpl::~TolvanDeviceImpl() = default;

// ---- command pattern ----

WyvRetError TolvanDeviceImpl::openCommand(TOLVAN_HANDLE& handle) {
    void* held = nullptr;
    const WyvRetError open = lancommand::openConnection(*lanContext().sdk, *this, kTag, QString(), held);
    if (open == Success) handle = held;
    return open;
}

WyvRetError TolvanDeviceImpl::finishCommand(int code, const char* failText) {
    return lancommand::finish(kTag, code == TOLVAN_OK, [&] { return QString::fromUtf8(failText) + QString::number(code); });
}

WyvRetError TolvanDeviceImpl::plainCommand(const char* failText, const std::function<int(TOLVAN_HANDLE)>& request) {
    TOLVAN_HANDLE handle = nullptr;
    const WyvRetError open = openCommand(handle);
    if (open != Success) return open;
    return finishCommand(request(handle), failText);
}

WyvRetError TolvanDeviceImpl::payloadCommand(const char* buildText, const std::function<int(char*, int)>& build,
                                             const char* failText,
                                             const std::function<int(TOLVAN_HANDLE, const char*, int)>& request) {
    TOLVAN_HANDLE handle = nullptr;
    const WyvRetError open = openCommand(handle);
    if (open != Success) return open;
    char text[kMessageSize];
    uint32_t length = 0;
    if (!lancommand::buildPayload(kTag, buildText, build, text, length)) return BuildFailed;
    return finishCommand(request(handle, text, static_cast<int>(length)), failText);
}

WyvRetError TolvanDeviceImpl::replyCommand(const char* failText,
                                           const std::function<int(TOLVAN_HANDLE, char*, int*)>& request,
                                           Reply& reply) {
    std::fill(std::begin(reply.text), std::end(reply.text), '\0');
    reply.length = 0;
    return plainCommand(failText, [&](TOLVAN_HANDLE handle) {
        int length = kMessageSize;
        const int code = request(handle, reply.text, &length);
        reply.length = std::clamp(length, 0, kMessageSize);
        return code;
    });
}

// ---- connections ----

int TolvanDeviceImpl::openConnection(int channel, int timeoutMs, TOLVAN_HANDLE& handle) {
    const QByteArray ip = getIPAddr().toUtf8();
    const QByteArray user = getUserName().toUtf8();
    QByteArray password = getPassword().toUtf8();
    handle = nullptr;
    const int code = TOLVAN_Connect(0, 0, ip.constData(), getPort(), channel, user.constData(), password.constData(),
                                    nullptr, 0, static_cast<DeviceAbstract*>(this), timeoutMs, &handle);
    password.fill('\0');
    return code;
}

WyvRetError TolvanDeviceImpl::connect(int timeoutSeconds, int /*reserved*/) {
    CORDAN_INFO(kTag) << QString("connect [%1:%2]").arg(serialNumber(), getIPAddr());
    if (!lancommand::frontEndReady(*lanContext().sdk, kTag)) return NotInited;
    const int protocols = getNetProtocolSet();
    if (!(protocols & 0x10)) {
        setConnectStatus(StreamInvalid);
        CORDAN_ERROR(kTag) << QString("invalid net proto %1").arg(protocols);
        return Failed;
    }
    {
        // Test and set in one step: two callers must not both connect, or
        // one connection would be held by nobody.
        std::lock_guard<std::mutex> lock(mutex_);
        if (!isConnectable()) {
            CORDAN_WARNING(kTag) << QString("state (%1) does not require connect").arg(int(getConnectStatus()));
            return AlreadyDone;
        }
        storeConnection(nullptr, StreamOpening);
        earlyReports_.connectStarted();
    }
    const int timeoutMs = static_cast<int>(std::clamp<long long>(static_cast<long long>(timeoutSeconds) * 1000, 0, INT_MAX));
    TOLVAN_HANDLE handle = nullptr;
    const int code = openConnection(kControlChannel, timeoutMs, handle);
    Followup followup;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::optional<WyvChannelStatus> early = earlyReports_.connectReturned(code == TOLVAN_OK ? handle : nullptr);
        if (code == TOLVAN_OK) {
            // The status stays 16 until the library reports, unless it did.
            setHandle(handle);
            if (early) followup = applyReport(handle, *early);
        } else {
            setConnectStatus(UnknownStatus);
        }
    }
    if (code != TOLVAN_OK) {
        CORDAN_ERROR(kTag) << QString("connect %1 err %2").arg(getIPAddr()).arg(code);
        return Failed;
    }
    runFollowup(followup);
    return Success;
}

bool TolvanDeviceImpl::isConnectable() { return openable(storedConnectStatus()); }

void TolvanDeviceImpl::disconnect() {
    if (!lancommand::frontEndReady(*lanContext().sdk, kTag)) return;
    TOLVAN_HANDLE handle = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        handle = getHandle();
        if (!handle) return;
        // Forgotten before the library is told: it hands the record to later
        // connections, so this device must never call it again, and the
        // library's last report of it (its end) no longer matches.
        storeConnection(nullptr, StreamClosed);
    }
    CORDAN_INFO(kTag) << QString("disconnect [%1:%2]").arg(serialNumber(), getIPAddr());
    TOLVAN_Disconnect(handle);
}

void TolvanDeviceImpl::onConnectResult(void* handle, WyvChannelStatus status) {
    CORDAN_INFO(kTag) << QString("notify %1 connect state(%2) change").arg(getIPAddr()).arg(int(status));
    Followup followup;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        followup = applyReport(handle, status);
    }
    runFollowup(followup);
}

TolvanDeviceImpl::Followup TolvanDeviceImpl::applyReport(void* handle, WyvChannelStatus status) {
    Followup followup;
    if (!handle) return followup;
    if (handle == getHandle()) {
        setConnectStatus(status);
        followup.syncTime = getConnectStatus() == ConnectSucceed && lanContext().sdk->isAutoSyncTime();
        return followup;
    }
    const int slot = findSlotByHandle(handle);
    if (slot >= 0) return applyStreamReport(slot, status);
    earlyReports_.report(handle, status);
    return followup;
}

TolvanDeviceImpl::Followup TolvanDeviceImpl::applyStreamReport(int slot, WyvChannelStatus status) {
    Followup followup;
    if (status != ConnectSucceed) {
        setStreamStatus(slot, status);
        setStreamEnabled(slot, false);
        return followup;
    }
    // The library (re)opens streams with their media on: it goes off until a
    // reader enables it. The flag is set meanwhile, so the switch-off goes
    // out; set before the status, so that whoever sees 1 sees the flag too.
    setStreamEnabled(slot, true);
    setStreamStatus(slot, status);
    if (static_cast<size_t>(slot) < switches_.size()) {
        SlotSwitch& s = switches_[static_cast<size_t>(slot)];
        s.offPending = true;
        followup.switchOffSlot = slot;
        followup.switchOffToken = ++s.generation;
    }
    return followup;
}

void TolvanDeviceImpl::runFollowup(const Followup& followup) {
    if (!followup.syncTime && followup.switchOffSlot < 0) return;
    // The library's thread must not wait for the camera's answer.
    const QSharedPointer<DeviceAbstract> self = sharedFromThis();
    if (!self) {
        CORDAN_WARNING(kTag) << QString("%1 --> device not shared, report left undone").arg(getIPAddr());
        return;
    }
    if (followup.syncTime) syncTimeLater();
    if (followup.switchOffSlot >= 0) {
        const int slot = followup.switchOffSlot;
        const uint64_t token = followup.switchOffToken;
        std::thread([self, slot, token] {
            static_cast<TolvanDeviceImpl*>(self.data())->switchOffAfterReport(slot, token);
        }).detach();
    }
}

WyvRetError TolvanDeviceImpl::resetConnectParam() {
    if (!lancommand::frontEndReady(*lanContext().sdk, kTag)) return NotInited;
    const TOLVAN_HANDLE handle = getHandle();
    int code = -1;
    if (handle) {
        const QByteArray user = getUserName().toUtf8();
        QByteArray password = getPassword().toUtf8();
        code = TOLVAN_ResetConnectParam(handle, user.constData(), password.constData());
        password.fill('\0');
        if (code == TOLVAN_OK) return Success;
    }
    CORDAN_ERROR(kTag) << QString("reset connect param err %1").arg(code);
    return Failed;
}
