// Firmware upgrade and configuration or custom file import over libtolvan, on
// the LAN devices' transfer outline (lantransfer.h). What is the Tolvan
// device's own: its requests on the control connection, and a chunk refused
// with 109 (the connection's send buffer is full) goes again after 20 ms,
// for at most 5 s, after which the chunk counts as refused.
#include <cstring>

#include "core_base/cordanlog.h"
#include "core_lan/lancommand.h"
#include "core_lan/lantransfer.h"
#include "core_lan/tolvandeviceimpl.h"
#include "core_lan/tolvandevicelog.h"

using namespace tolvandevicelog;
using lantransfer::pointerText;

namespace {

using HandleCalls = lantransfer::HeldHandle<TOLVAN_HANDLE>;

constexpr lantransfer::SendAgain kBufferFull{TOLVAN_ERR_BUFFER_FULL, 20, 5000};

const char* charsOf(const QByteArray& a) { return a.constData(); }
const char* charsOf(const uint8_t* p) { return reinterpret_cast<const char*>(p); }

}  // namespace

void TolvanDeviceImpl::setTransferClock(const LanTransferClock& clock) {
    std::lock_guard<std::mutex> lock(mutex_);
    transferClock_ = clock;
}

LanTransferClock TolvanDeviceImpl::transferClock() {
    std::lock_guard<std::mutex> lock(mutex_);
    return transferClock_;
}

// ---- firmware upgrade ----

WyvRetError TolvanDeviceImpl::upgradeFirmware(const QByteArray& image, const WyvUpgradeProgressCallback& progress,
                                              int reset, int reboot, int noCheckOdm, int /*channel*/) {
    if (!lancommand::frontEndReady(*lanContext().sdk, kTag)) return NotInited;
    const TOLVAN_HANDLE handle = getHandle();
    if (!handle) {
        CORDAN_ERROR(kTag) << "upgrade firm handle is null";
        return NotConnected;
    }
    // Anything but a checked image would be read past its end or sent as
    // the user's scrambled bytes. One without data is sent as it is: the
    // camera is asked to program what it has.
    if (!lantransfer::isCheckedImage(image, true)) {
        CORDAN_ERROR(kTag) << QString("%1 --> firmware image of %2 bytes has not passed its check")
                                  .arg(getIPAddr())
                                  .arg(image.size());
        return InvalidParam;
    }
    const HandleCalls call(*this, handle, TOLVAN_ERR_NOT_ACTIVE);
    const QString ip = getIPAddr();
    lantransfer::UpgradeRequests requests;
    requests.start = [call](const QByteArray& header) {
        return call([&](TOLVAN_HANDLE h) { return TOLVAN_StartUpgrade(h, charsOf(header), header.size()); });
    };
    requests.startUpload = [call] { return call(TOLVAN_StartUploadUpgradeData); };
    requests.upload = [call](const uint8_t* data, uint32_t length) {
        return call([&](TOLVAN_HANDLE h) { return TOLVAN_UploadUpgradeData(h, charsOf(data), static_cast<int>(length)); });
    };
    requests.finishUpload = [call] { return call(TOLVAN_FinishUploadUpgradeData); };
    requests.startProgram = [call] { return call(TOLVAN_StartUpgradeProgram); };
    requests.programProgress = [call](uint32_t& percent) {
        return call([&](TOLVAN_HANDLE h) { return TOLVAN_GetUpgradeProgramProgress(h, &percent); });
    };
    requests.finish = [call] { return call(TOLVAN_FinishUpgrade); };
    requests.reboot = [call] { return call(TOLVAN_RebootDevice); };

    lantransfer::UpgradeJob job{*this,    kTag,          TOLVAN_OK,  getSoftwareVersion(), transferClock(),
                                progress, requests,      kBufferFull, pointerText(handle)};
    job.requestRefusedLine = [ip](int code) {
        return QString("request upgrade failed with %1 on device %2").arg(code).arg(ip);
    };
    const QByteArray header = lantransfer::upgradeHeader(image, reset, reboot, noCheckOdm);
    const int failure =
        lantransfer::upgrade(job, header, reinterpret_cast<const uint8_t*>(image.constData()) +
                                              lantransfer::kFirmwareHeaderSize,
                             lantransfer::imageDataLength(image));
    setDevStatus(DevIdle);
    CORDAN_INFO(kTag) << QString("device %1 on channel %2 firmup exited...").arg(ip, pointerText(handle));
    return failure == 0 ? Success : Failed;
}

// ---- file imports ----

// What tells the two imports apart.
struct TolvanDeviceImpl::ImportKind {
    int kind;  // 0 configuration, 1 custom
    WyvKeptDeviceFile (*kept)();
    const char* handleNullText;
    const char* readyText;    // %1 address, %2 handle
    const char* successText;  // %1 address, %2 handle
};

WyvRetError TolvanDeviceImpl::importConfigFile(const WyvImportProgressCallback& progress) {
    static const ImportKind kConfig{0, &DeviceAbstract::keptConfigFile, "import config handle is null",
                                    "ready to import config file on device %1 (%2)",
                                    "import config file success on device %1 (%2)"};
    return importFile(kConfig, progress);
}

WyvRetError TolvanDeviceImpl::importCustomFile(const WyvImportProgressCallback& progress) {
    static const ImportKind kCustom{1, &DeviceAbstract::keptCustomFile, "import custom handle is null",
                                    "ready to import custom file on device %1 (%2)",
                                    "import custom file success on device %1 (%2)"};
    return importFile(kCustom, progress);
}

WyvRetError TolvanDeviceImpl::importFile(const ImportKind& kind, const WyvImportProgressCallback& progress) {
    if (!lancommand::frontEndReady(*lanContext().sdk, kTag)) return NotInited;
    const TOLVAN_HANDLE handle = getHandle();
    if (!handle) {
        CORDAN_ERROR(kTag) << kind.handleNullText;
        return NotConnected;
    }
    const HandleCalls call(*this, handle, TOLVAN_ERR_NOT_ACTIVE);
    lantransfer::ImportRequests requests;
    requests.start = [call](const QByteArray& header) {
        return call([&](TOLVAN_HANDLE h) { return TOLVAN_StartImportFile(h, charsOf(header), header.size()); });
    };
    requests.startUpload = [call] { return call(TOLVAN_StartUploadFileData); };
    requests.upload = [call](const uint8_t* data, uint32_t length) {
        return call([&](TOLVAN_HANDLE h) { return TOLVAN_UploadFileData(h, charsOf(data), static_cast<int>(length)); });
    };
    requests.finishUpload = [call] { return call(TOLVAN_FinishUploadFileData); };
    requests.finish = [call] { return call(TOLVAN_FinishImportFile); };
    const QString ip = getIPAddr();
    const lantransfer::ImportJob job{*this,
                                     kTag,
                                     TOLVAN_OK,
                                     kind.kind,
                                     getSoftwareVersion(),
                                     transferClock(),
                                     progress,
                                     requests,
                                     kind.kept(),
                                     pointerText(handle),
                                     kind.readyText,
                                     kind.successText,
                                     [ip](int code) {
                                         return QString("start upload file failed with %1 on device %2")
                                             .arg(code)
                                             .arg(ip);
                                     }};
    return lantransfer::importFile(job);
}
