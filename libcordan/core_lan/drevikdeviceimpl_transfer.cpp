// Firmware upgrade and configuration or custom file import over libdrevik, on
// the LAN devices' transfer outline (lantransfer.h): what is the Drevik
// device's own is its requests on channel 0 or the caller's channel, the
// camera's "send again" (125, at once, as often as asked), the slower
// heartbeat that older firmware takes the image on, and a few log lines.
#include <cstring>

#include "core_base/cordanlog.h"
#include "core_lan/drevikdeviceimpl.h"
#include "core_lan/drevikdevicelog.h"
#include "core_lan/lantransfer.h"
#include "core_lan/wyvlannetsdkimpl.h"

using namespace drevikdevicelog;
using lantransfer::pointerText;

namespace {

constexpr int kSendAgain = 125;  // the camera asks for the same chunk again

using SessionCalls = lantransfer::HeldHandle<mirv_session_s*>;

// A zero-terminated text in a fixed field of the header, terminator or not.
QString fieldText(const QByteArray& header, int offset, int capacity) {
    const QByteArray field = header.mid(offset, capacity);
    return QString::fromUtf8(field.constData(),
                             static_cast<int>(strnlen(field.constData(), static_cast<size_t>(field.size()))));
}

uint32_t le32At(const QByteArray& a, int at) {
    const auto* p = reinterpret_cast<const uint8_t*>(a.constData() + at);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

const uint8_t* bytesOf(const QByteArray& a) { return reinterpret_cast<const uint8_t*>(a.constData()); }

}  // namespace

void DrevikDeviceImpl::setTransferClock(const DrevikTransferClock& clock) {
    std::lock_guard<std::mutex> lock(mutex_);
    transferClock_ = clock;
}

DrevikTransferClock DrevikDeviceImpl::transferClock() {
    std::lock_guard<std::mutex> lock(mutex_);
    return transferClock_;
}

// ---- firmware upgrade ----

WyvRetError DrevikDeviceImpl::upgradeFirmware(const QByteArray& image, const WyvUpgradeProgressCallback& progress,
                                              int reset, int reboot, int noCheckOdm, int channel) {
    if (!lanContext().sdk->isInited()) {
        CORDAN_WARNING(kTag) << "sdk not inited";
        return NotInited;
    }
    const QVersionNumber version = getSoftwareVersion();
    auto* session = static_cast<mirv_session_s*>(getHandle());
    if (!session) {
        CORDAN_ERROR(kTag) << "up firm handle is null";
        return NotConnected;
    }
    // Anything but a checked image would be read past its end or sent as
    // the user's scrambled bytes.
    if (!lantransfer::isCheckedImage(image)) {
        CORDAN_ERROR(kTag) << QString("%1 --> firmware image of %2 bytes has not passed its check")
                                  .arg(getIPAddr())
                                  .arg(image.size());
        return InvalidParam;
    }
    const bool oldHeartbeat = !isSwVersionAtLeast1_12_55();
    if (oldHeartbeat) {
        // Older firmware takes the image on a slower heartbeat.
        const int code = drevik_set_heartbeat_param(session, 20, 3);
        if (code != MIRV_RET_SUCCESS) {
            CORDAN_ERROR(kTag) << QString("%1 --> upgrade firm set heartbeat err %2").arg(getIPAddr()).arg(code);
            return DeviceError;
        }
    }

    const SessionCalls call(*this, session, MIRV_RET_NO_SESSION);
    const uint8_t ch = static_cast<uint8_t>(channel);
    const QString ip = getIPAddr();
    auto restoreHeartbeat = [call, ip] {
        const int code = call([](mirv_session_s* s) { return drevik_set_heartbeat_param(s, 5, 4); });
        if (code != MIRV_RET_SUCCESS) CORDAN_ERROR(kTag) << QString("%1 --> upgrade firm set heartbeat %2").arg(ip).arg(code);
    };
    lantransfer::UpgradeRequests requests;
    requests.start = [=](const QByteArray& header) {
        CORDAN_INFO(kTag) << QString("ready to request upgrade on device %1 %2:%3 handle %4")
                                 .arg(ip, fieldText(header, 36, 16))
                                 .arg(le32At(header, 28))
                                 .arg(pointerText(session));
        return call([&](mirv_session_s* s) { return drevik_ota_start(s, ch, bytesOf(header), header.size()); });
    };
    requests.startUpload = [=] { return call([&](mirv_session_s* s) { return drevik_ota_start_transfer(s, ch); }); };
    requests.upload = [=](const uint8_t* data, uint32_t length) {
        return call([&](mirv_session_s* s) { return drevik_ota_transfer_data(s, ch, data, length); });
    };
    requests.finishUpload = [=] { return call([&](mirv_session_s* s) { return drevik_ota_stop_transfer(s, ch); }); };
    requests.startProgram = [=] { return call([&](mirv_session_s* s) { return drevik_ota_start_program(s, ch); }); };
    requests.programProgress = [=](uint32_t& percent) {
        return call([&](mirv_session_s* s) { return drevik_ota_get_program_progress(s, ch, &percent); });
    };
    requests.finish = [=] { return call([&](mirv_session_s* s) { return drevik_ota_stop(s, ch); }); };
    requests.reboot = [=] { return call([&](mirv_session_s* s) { return drevik_reboot(s, ch); }); };

    lantransfer::UpgradeJob job{*this, kTag, MIRV_RET_SUCCESS, version, transferClock(), progress, requests,
                                lantransfer::SendAgain{kSendAgain, 0, 0}, pointerText(session)};
    job.requestRefusedLine = [=](int code) {
        return QString("request upgrade failed with %1 on device %2 handle %3").arg(code).arg(ip, pointerText(session));
    };
    if (oldHeartbeat) {
        job.programStarted = [call] {
            const int code = call([](mirv_session_s* s) { return drevik_set_heartbeat_param(s, 5, 4); });
            if (code != MIRV_RET_SUCCESS) CORDAN_ERROR(kTag) << QString("up firm set heartbeat err %1").arg(code);
        };
        // Up to a refused programming the slower heartbeat is still in force.
        job.undoing = [restoreHeartbeat](int failure) {
            if (failure <= 6) restoreHeartbeat();
        };
    }
    const QByteArray header = lantransfer::upgradeHeader(image, reset, reboot, noCheckOdm);
    const int failure = lantransfer::upgrade(job, header, bytesOf(image) + lantransfer::kFirmwareHeaderSize,
                                             lantransfer::imageDataLength(image));

    setStatusFlag(false);
    setDevStatus(DevIdle);
    CORDAN_INFO(kTag) << QString("device %1 on %2 firmup exited...").arg(ip, pointerText(session));
    return failure == 0 ? Success : Failed;
}

// ---- file imports ----

// What tells the two imports apart.
struct DrevikDeviceImpl::ImportKind {
    int kind;  // 0 configuration, 1 custom
    WyvKeptDeviceFile (*kept)();
    const char* handleNullText;
    const char* readyText;    // %1 address, %2 session
    const char* successText;  // %1 address, %2 session
    QString (*startTransferRefused)(DrevikDeviceImpl& device, int code);
};

WyvRetError DrevikDeviceImpl::importConfigFile(const WyvImportProgressCallback& progress) {
    static const ImportKind kConfig{
        0,
        &DeviceAbstract::keptConfigFile,
        "import config handle is null",
        "ready to import config file on device %1 (%2)",
        "import config file success on device %1 (%2)",
        [](DrevikDeviceImpl& device, int code) {
            return QString("start upload file failed with %1 on device %2").arg(code).arg(device.getIPAddr());
        },
    };
    return importFile(kConfig, progress);
}

WyvRetError DrevikDeviceImpl::importCustomFile(const WyvImportProgressCallback& progress) {
    static const ImportKind kCustom{
        1,
        &DeviceAbstract::keptCustomFile,
        "import custom handle is null",
        "ready to import custom file on device %1 (%2)",
        "import custom file success on device %1 (%2)",
        [](DrevikDeviceImpl& device, int code) {
            // This line names the address of the search record.
            const WyvDevSrchUserData record = device.getUserData();
            return QString::asprintf("start upload file failed with %d on device %.*s", code,
                                     static_cast<int>(strnlen(record.address, sizeof record.address)),
                                     record.address);
        },
    };
    return importFile(kCustom, progress);
}

WyvRetError DrevikDeviceImpl::importFile(const ImportKind& kind, const WyvImportProgressCallback& progress) {
    if (!lanContext().sdk->isInited()) {
        CORDAN_WARNING(kTag) << "sdk not inited";
        return NotInited;
    }
    const QVersionNumber version = getSoftwareVersion();
    auto* session = static_cast<mirv_session_s*>(getHandle());
    if (!session) {
        CORDAN_ERROR(kTag) << kind.handleNullText;
        return NotConnected;
    }
    const SessionCalls call(*this, session, MIRV_RET_NO_SESSION);
    lantransfer::ImportRequests requests;
    requests.start = [call](const QByteArray& header) {
        return call([&](mirv_session_s* s) { return drevik_file_upload_start(s, 0, bytesOf(header), header.size()); });
    };
    requests.startUpload = [call] { return call([](mirv_session_s* s) { return drevik_file_upload_start_transfer(s, 0); }); };
    requests.upload = [call](const uint8_t* data, uint32_t length) {
        return call([&](mirv_session_s* s) { return drevik_file_upload_transfer_data(s, 0, data, length); });
    };
    requests.finishUpload = [call] { return call([](mirv_session_s* s) { return drevik_file_upload_stop_transfer(s, 0); }); };
    requests.finish = [call] { return call([](mirv_session_s* s) { return drevik_file_upload_stop(s, 0); }); };
    const lantransfer::ImportJob job{*this,
                                     kTag,
                                     MIRV_RET_SUCCESS,
                                     kind.kind,
                                     version,
                                     transferClock(),
                                     progress,
                                     requests,
                                     kind.kept(),
                                     pointerText(session),
                                     kind.readyText,
                                     kind.successText,
                                     [this, &kind](int code) { return kind.startTransferRefused(*this, code); }};
    return lantransfer::importFile(job);
}
