// The device object, its connection and the pattern every command follows.
#include "core_lan/drevikdeviceimpl.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "core_base/cordanlog.h"
#include "core_common/wyvmessageparse.h"
#include "core_lan/drevikdevicelog.h"
#include "core_lan/drevikstatus.h"
#include "core_lan/lancommand.h"
#include "core_lan/wyvlannetsdkimpl.h"

using namespace drevikdevicelog;

namespace {

// A login field of the connect record. A text longer than 31 bytes is not
// cut to fit: it fills the field without terminator, so that the library
// refuses the login (109) instead of logging in with a different secret.
void copyLoginField(char (&field)[32], const QByteArray& text) {
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text.constData(), std::min<size_t>(sizeof field, static_cast<size_t>(text.size())));
}

// Firmware before 1.12.55 keeps its own heartbeat.
constexpr uint32_t kOldHeartbeatInterval = 5;
constexpr uint32_t kOldHeartbeatTimeoutCount = 4;

}  // namespace

DrevikDeviceImpl::DrevikDeviceImpl(int channelCount, int streamCount)
    : DrevikDeviceImpl(channelCount, streamCount, defaultLanContext()) {}

DrevikDeviceImpl::DrevikDeviceImpl(int channelCount, int streamCount, const LanContext& lan)
    : LanDeviceAbstract(channelCount, streamCount, true, lan) {
    initVodMembers(channelCount);
    initAlarmTimers(channelCount);
}

DrevikDeviceImpl::~DrevikDeviceImpl() {
    // First: once this returns no timer of this device calls back.
    releaseAlarmTimers();
    releaseVodMembers();
}

// ---- command pattern ----

WyvRetError DrevikDeviceImpl::openCommand(mirv_session_s*& session) {
    void* handle = nullptr;
    const WyvRetError open =
        lancommand::openConnection(*lanContext().sdk, *this, kTag, getDebugTitle() + " --> ", handle);
    if (open == Success) session = static_cast<mirv_session_s*>(handle);
    return open;
}

bool DrevikDeviceImpl::buildPayload(const char* buildText, const std::function<int(char*, int)>& build,
                                    Message& payload) {
    static_assert(kMessageSize == lancommand::kMessageSize, "one buffer size for every LAN command");
    const std::string text = std::string(buildText) + " ";
    return lancommand::buildPayload(kTag, text.c_str(), build, payload.text, payload.length);
}

WyvRetError DrevikDeviceImpl::finishCommand(int code, const QString& failText) {
    return lancommand::finish(kTag, code == MIRV_RET_SUCCESS,
                              [&] { return QString(failText).arg(getDebugTitle()).arg(code); });
}

WyvRetError DrevikDeviceImpl::sessionCommand(const QString& failText,
                                             const std::function<int(mirv_session_s*)>& request) {
    mirv_session_s* session = nullptr;
    const WyvRetError open = openCommand(session);
    if (open != Success) return open;
    return finishCommand(request(session), failText);
}

WyvRetError DrevikDeviceImpl::plainCommand(DrevikPlainRequest request, uint8_t channel, const QString& failText) {
    return sessionCommand(failText, [&](mirv_session_s* session) { return request(session, channel); });
}

WyvRetError DrevikDeviceImpl::writeCommand(DrevikWriteRequest request, uint8_t channel, const char* buildText,
                                           const std::function<int(char*, int)>& build, const QString& failText) {
    mirv_session_s* session = nullptr;
    const WyvRetError open = openCommand(session);
    if (open != Success) return open;
    Message payload;
    if (!buildPayload(buildText, build, payload)) return BuildFailed;
    return finishCommand(request(session, channel, reinterpret_cast<const uint8_t*>(payload.text), payload.length),
                         failText);
}

WyvRetError DrevikDeviceImpl::readCommand(DrevikReadRequest request, uint8_t channel, const QString& failText,
                                          Message& reply) {
    std::memset(reply.text, 0, sizeof reply.text);
    reply.length = 0;
    return sessionCommand(failText, [&](mirv_session_s* session) {
        uint32_t length = kMessageSize;
        const int code = request(session, channel, reinterpret_cast<uint8_t*>(reply.text), &length);
        reply.length = std::min<uint32_t>(length, kMessageSize);
        return code;
    });
}

// ---- connection ----

WyvRetError DrevikDeviceImpl::connect(int timeoutSeconds, int /*reserved*/) {
    CORDAN_INFO(kTag) << QString("connect [%1:%2]").arg(serialNumber(), getIPAddr());
    WyvLanNetSdkImpl* sdk = lanContext().sdk;
    if (!sdk->isInited()) {
        CORDAN_WARNING(kTag) << "sdk not inited";
        return NotInited;
    }
    const int protocols = getNetProtocolSet();
    if (!(protocols & 0x80)) {
        setConnectStatus(StreamInvalid);
        CORDAN_ERROR(kTag) << QString("%1 --> invalid net proto %2").arg(getDebugTitle()).arg(protocols);
        return Failed;
    }
    if (!isConnectable()) {
        CORDAN_WARNING(kTag) << QString("%1 --> state (%2) does not require connect")
                                    .arg(getDebugTitle())
                                    .arg(int(storedConnectStatus()));
        return AlreadyDone;
    }
    storeConnection(nullptr, StreamOpening);

    const WyvDevSrchUserData record = getUserData();
    const uint32_t version = static_cast<uint32_t>(record.mirvpVersion);
    if (version > drevik_get_version()) {
        CORDAN_WARNING(kTag) << getDebugTitle() + QString::asprintf(" --> not support version: 0x%x", version);
        // Status 16 would refuse every later connect: the device is usable
        // again once its record names a version the library speaks.
        setConnectStatus(StreamInvalid);
        return VersionUnsupported;
    }

    drevik_connect_param_s param;
    std::memset(&param, 0, sizeof param);
    param.version = version;
    const QByteArray ip = getIPAddr().toUtf8();
    std::memcpy(param.ip, ip.constData(), std::min<size_t>(sizeof param.ip - 1, static_cast<size_t>(ip.size())));
    param.port = static_cast<uint32_t>(std::max(0, getPort()));
    copyLoginField(param.username, getUserName().toUtf8());
    QByteArray password = getPassword().toUtf8();
    copyLoginField(param.password, password);
    password.fill('\0');
    param.timeout = static_cast<uint32_t>(std::max(0, timeoutSeconds));
    if (isSwVersionAtLeast1_12_55()) {
        param.heartbeat_interval = static_cast<uint32_t>(std::max(0, sdk->getHeartbeatInterval()));
        param.heartbeat_timeout_count = static_cast<uint32_t>(std::max(0, sdk->getHeartbeatTimeoutCount()));
    } else {
        param.heartbeat_interval = kOldHeartbeatInterval;
        param.heartbeat_timeout_count = kOldHeartbeatTimeoutCount;
    }
    param.extend_data = nullptr;
    param.extend_data_len = 0;
    param.userdata = static_cast<DeviceAbstract*>(this);

    mirv_session_s* session = nullptr;
    const int code = drevik_connect(&param, &session);
    explicit_bzero(param.password, sizeof param.password);
    if (code == MIRV_RET_SUCCESS) {
        CORDAN_DEBUG(kTag) << QString("connect %1 succuess!").arg(getIPAddr());
        storeConnection(session, ConnectSucceed);
        if (sdk->isAutoSyncTime()) {
            const WyvRetError synced = syncDeviceTime();
            if (synced != Success)
                CORDAN_ERROR(kTag) << QString("%1 --> sync sys time err %2").arg(getDebugTitle()).arg(int(synced));
        }
        return Success;
    }
    CORDAN_ERROR(kTag) << QString("connect %1 err %2").arg(getIPAddr()).arg(code);
    setConnectStatus(drevikChannelStatus(code));
    return Failed;
}

bool DrevikDeviceImpl::isConnectable() {
    const WyvChannelStatus status = storedConnectStatus();
    return status != ConnectSucceed && status != StreamOpening;
}

void DrevikDeviceImpl::onConnectResult(void* handle, WyvChannelStatus status) {
    CORDAN_INFO(kTag) << QString("notify %1 connect state(%2) change").arg(getDebugTitle()).arg(int(status));
    if (handle != getHandle()) {
        CORDAN_WARNING(kTag) << QString("con relt [%1 : %2] [status: %3]")
                                    .arg(QString::asprintf("%p", handle), getDebugTitle())
                                    .arg(int(status));
        return;
    }
    if (status != ConnectSucceed) stopAlarmTimers();
    storeConnection(status == ConnectSucceed ? handle : nullptr, status, true);
    if (status == ConnectSucceed && lanContext().sdk->isAutoSyncTime()) syncTimeLater();
}

void DrevikDeviceImpl::disconnect() {
    if (!lanContext().sdk->isInited()) {
        CORDAN_WARNING(kTag) << "sdk not inited";
        return;
    }
    void* handle = getHandle();
    if (!handle) return;
    CORDAN_INFO(kTag) << QString("disconnect [%1:%2]").arg(serialNumber(), getIPAddr());
    // The session is let go before the library is told: the library hands
    // released sessions to later connects, so this device must never call
    // it again, and the library's report of this end is then a stale one.
    // The report would have switched the streams off and ended the running
    // alarms; both happen here instead.
    storeConnection(nullptr, StreamClosed, true);
    stopAlarmTimers();
    drevik_disconnect(static_cast<mirv_session_s*>(handle));
}

WyvRetError DrevikDeviceImpl::getSystemInfo(int channel, WyvDevSrchUserData& info) {
    Message reply;
    const WyvRetError rc = readCommand(drevik_get_system_info, static_cast<uint8_t>(channel),
                                       "%1 --> get system info err %2", reply);
    if (rc != Success) return rc;
    const std::string_view text(reply.text, reply.length);
    if (text.find("DeviceModel2") == std::string_view::npos) return VersionUnsupported;
    WyvMessageParse::parseLanSearchData(reply.text, static_cast<int>(reply.length), info);
    return Success;
}
