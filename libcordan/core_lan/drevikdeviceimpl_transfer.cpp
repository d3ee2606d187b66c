// Firmware upgrade and configuration or custom file import: a start request
// with the file's header, a start of transfer, the payload in chunks, an end
// of transfer, and for firmware a programming phase polled once a second.
// Each runs on the caller's thread for its whole length. The work status and
// the connection status are read through their accessors on every turn, so
// another thread or the end of the session stops a transfer at its next step.
// No line carries payload bytes.
#include <time.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "core_base/cordanlog.h"
#include "core_base/wyvcrc32.h"
#include "core_lan/drevikdeviceimpl.h"
#include "core_lan/drevikdevicelog.h"
#include "core_lan/wyvlannetsdkimpl.h"

using namespace drevikdevicelog;

namespace {

constexpr int kFirmwareHeaderSize = 544;
constexpr int kFileHeaderSize = 64;
constexpr int kUploadPauseMs = 500;
constexpr int kProgramPollMs = 1000;
constexpr uint32_t kUpgradeReportMs = 1000;
constexpr uint32_t kImportReportMs = 100;
constexpr int kSendAgain = 125;  // the camera asks for the same chunk again

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

const uint8_t* bytesOf(const QByteArray& a) { return reinterpret_cast<const uint8_t*>(a.constData()); }

QString pointerText(const void* p) { return QString::asprintf("%p", p); }

// A zero-terminated text in a fixed field of the header, terminator or not.
QString fieldText(const QByteArray& header, int offset, int capacity) {
    const QByteArray field = header.mid(offset, capacity);
    return QString::fromUtf8(field.constData(),
                             static_cast<int>(strnlen(field.constData(), static_cast<size_t>(field.size()))));
}

// Runs a library request only while the device still holds the session: the
// library hands released sessions to later connections, so a request on a
// session that ended could reach another camera.
class SessionCalls {
public:
    SessionCalls(DrevikDeviceImpl& device, mirv_session_s* session) : device_(device), session_(session) {}

    template <class Request>
    int operator()(Request&& request) const {
        return device_.getHandle() == session_ ? request(session_) : MIRV_RET_NO_SESSION;
    }

private:
    DrevikDeviceImpl& device_;
    mirv_session_s* session_;
};

// Older firmware takes smaller chunks; a version that does not parse reads
// as 0.0.0, below every limit.
uint32_t chunkSizeFor(const QVersionNumber& version) {
    return version < QVersionNumber(1, 6, 57) ? 4096u : 32768u;
}

// Percent reports of an upload, paced on the tick.
class UploadPacer {
public:
    UploadPacer(uint32_t total, uint32_t intervalMs, std::function<uint32_t()> tick)
        : total_(total), intervalMs_(intervalMs), tick_(std::move(tick)) {}

    // After a chunk went: the percent to report, or -1 when it is too soon.
    int afterChunk(uint32_t sent) {
        const uint32_t now = tick_();
        if (now - lastReport_ < intervalMs_) return -1;  // 32-bit difference: wraps cleanly
        lastReport_ = now;
        lastPercent_ = static_cast<int>(static_cast<double>(sent) * 100.0 / total_);
        return lastPercent_;
    }
    // Once everything went: 100 is still to be reported.
    bool owesHundred() const { return lastPercent_ < 100; }

private:
    uint32_t total_;  // never 0
    uint32_t intervalMs_;
    std::function<uint32_t()> tick_;
    uint32_t lastReport_ = 0;
    int lastPercent_ = 0;
};

// The image in the state checkFirmwareFile leaves it: a payload of exactly
// the header's length, unscrambled, with its CRC-32 at 64.
bool isCheckedImage(const QByteArray& image) {
    if (image.size() < kFirmwareHeaderSize) return false;
    const uint8_t* h = bytesOf(image);
    if (std::memcmp(h, "WUFW", 4) != 0 || le32(h + 32) != 0) return false;
    const uint32_t length = le32(h + 60);
    if (length == 0 || static_cast<qint64>(image.size()) - kFirmwareHeaderSize != static_cast<qint64>(length))
        return false;
    return wyvCrc32(h + kFirmwareHeaderSize, length) == le32(h + 64);
}

// The header that goes to the camera: the image's, with the three options
// in bits 0 to 2 of the word at 518.
QByteArray upgradeHeader(const QByteArray& image, int reset, int reboot, int noCheckOdm) {
    QByteArray header = image.left(kFirmwareHeaderSize);
    uint16_t options = static_cast<uint16_t>(uint8_t(header.at(518)) | uint8_t(header.at(519)) << 8);
    options = static_cast<uint16_t>((options & ~0x7u) | (reboot & 1) | (reset & 1) << 1 | (noCheckOdm & 1) << 2);
    header[518] = static_cast<char>(options);
    header[519] = static_cast<char>(options >> 8);
    return header;
}

// One firmware upgrade, steps 4 to 13; the device's own lines and reports.
class FirmwareUpgrade {
public:
    FirmwareUpgrade(DrevikDeviceImpl& device, mirv_session_s* session, uint8_t channel, const QVersionNumber& version,
                    WyvUpgradeProgressCallback progress)
        : device_(device),
          session_(session),
          channel_(channel),
          version_(version),
          oldHeartbeat_(!device.isSwVersionAtLeast1_12_55()),
          clock_(device.transferClock()),
          progress_(std::move(progress)),
          ip_(device.getIPAddr()),
          call_(device, session) {}

    // 0, or a failure 1 to 7.
    int run(const QByteArray& header, const uint8_t* payload, uint32_t length) {
        report(FirmUpRequest);
        const uint8_t* h = bytesOf(header);
        CORDAN_INFO(kTag) << QString("ready to request upgrade on device %1 %2:%3 handle %4")
                                 .arg(ip_, fieldText(header, 36, 16))
                                 .arg(le32(h + 28))
                                 .arg(pointerText(session_));
        int code = call_([&](mirv_session_s* s) { return drevik_ota_start(s, channel_, h, kFirmwareHeaderSize); });
        if (code != MIRV_RET_SUCCESS) {
            report(FirmUpRequestFail);
            CORDAN_ERROR(kTag) << QString("request upgrade failed with %1 on device %2 handle %3")
                                      .arg(code)
                                      .arg(ip_, pointerText(session_));
            return 1;
        }
        report(RequestUploadData);
        code = call_([&](mirv_session_s* s) { return drevik_ota_start_transfer(s, channel_); });
        if (code != MIRV_RET_SUCCESS) {
            report(StartUploadDataFail);
            CORDAN_ERROR(kTag) << QString("start upload upgrade data failed with %1 on device %2").arg(code).arg(ip_);
            return 2;
        }
        report(StartUploadData);
        clock_.sleep(kUploadPauseMs);
        const int uploaded = upload(payload, length);
        if (uploaded != 0) return uploaded;
        return program();
    }

    // What every failure 1 to 7 leaves behind on the camera.
    void undo(int failure) {
        if (failure <= 6 && oldHeartbeat_) {
            const int code = call_([](mirv_session_s* s) { return drevik_set_heartbeat_param(s, 5, 4); });
            if (code != MIRV_RET_SUCCESS)
                CORDAN_ERROR(kTag) << QString("%1 --> upgrade firm set heartbeat %2").arg(ip_).arg(code);
        }
        if (failure < 2) return;
        call_([&](mirv_session_s* s) { return drevik_ota_stop(s, channel_); });
        // Older cameras stay in their upgrade mode until restarted.
        if (version_ < QVersionNumber(1, 6, 28) && device_.getConnectStatus() == ConnectSucceed)
            call_([&](mirv_session_s* s) { return drevik_reboot(s, channel_); });
    }

private:
    // Step 9: 0, or failure 3, 4 or 5.
    int upload(const uint8_t* payload, uint32_t length) {
        const uint32_t chunk = chunkSizeFor(version_);
        UploadPacer pacer(length, kUpgradeReportMs, clock_.tickMs);
        uint32_t sent = 0;
        for (;;) {
            // A status set from outside ends the upgrade, also once all is
            // sent: the camera must not program what the user called off.
            if (device_.getDevStatus() != DevUpgrading) return 5;
            if (device_.getConnectStatus() != ConnectSucceed) return 3;
            if (sent == length) break;
            const uint32_t n = std::min(chunk, length - sent);
            const int code = call_([&](mirv_session_s* s) { return drevik_ota_transfer_data(s, channel_, payload + sent, n); });
            if (code == MIRV_RET_SUCCESS) {
                sent += n;
                const int percent = pacer.afterChunk(sent);
                if (percent >= 0) report(Uploading, static_cast<unsigned>(percent));
                continue;
            }
            CORDAN_ERROR(kTag) << QString("upload upgrade data failed with %1 on device %2").arg(code).arg(ip_);
            if (code == kSendAgain) continue;
            report(UploadFail);
            return 5;
        }
        if (pacer.owesHundred()) report(Uploading, 100);
        const int code = call_([&](mirv_session_s* s) { return drevik_ota_stop_transfer(s, channel_); });
        if (code != MIRV_RET_SUCCESS) {
            CORDAN_ERROR(kTag) << QString("finish upload upgrade data failed with %1 on device %2").arg(code).arg(ip_);
            report(VerifyDataFail);
            return 4;
        }
        CORDAN_INFO(kTag) << QString("finish upload upgrade data success on device ") + ip_;
        report(UploadSuccess);
        return 0;
    }

    // Steps 10 to 13: 0, or failure 6 or 7.
    int program() {
        report(RequestBurnData);
        int code = call_([&](mirv_session_s* s) { return drevik_ota_start_program(s, channel_); });
        if (code != MIRV_RET_SUCCESS) {
            CORDAN_ERROR(kTag) << QString("start burn failed with %1 on device %2 (%3)")
                                      .arg(code)
                                      .arg(ip_, pointerText(session_));
            report(BurnRequestFail);
            return 6;
        }
        report(StartBurnData);
        if (oldHeartbeat_) {
            code = call_([](mirv_session_s* s) { return drevik_set_heartbeat_param(s, 5, 4); });
            if (code != MIRV_RET_SUCCESS) CORDAN_ERROR(kTag) << QString("up firm set heartbeat err %1").arg(code);
        }
        uint32_t percent = 0;
        while (device_.getDevStatus() == DevUpgrading) {
            clock_.sleep(kProgramPollMs);
            if (device_.getConnectStatus() != ConnectSucceed) break;
            if (call_([&](mirv_session_s* s) { return drevik_ota_get_program_progress(s, channel_, &percent); }) != MIRV_RET_SUCCESS) continue;
            report(BurnStep, percent);
            if (percent == 100) {
                call_([&](mirv_session_s* s) { return drevik_ota_stop(s, channel_); });
                break;
            }
        }
        if (percent != 100) return 7;
        report(BurnFinish);
        CORDAN_INFO(kTag) << QString("upgrade success on device %1 (%2)").arg(ip_, pointerText(session_));
        return 0;
    }

    void report(WyvUpgradeFirmwareStep step, unsigned value = 0) {
        if (progress_) progress_(step, value);
    }

    DrevikDeviceImpl& device_;
    mirv_session_s* session_;
    uint8_t channel_;
    QVersionNumber version_;
    bool oldHeartbeat_;
    DrevikTransferClock clock_;
    WyvUpgradeProgressCallback progress_;
    QString ip_;
    SessionCalls call_;
};

}  // namespace

DrevikTransferClock DrevikTransferClock::system() {
    DrevikTransferClock clock;
    clock.sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    clock.tickMs = [] {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                                     static_cast<uint64_t>(now.tv_nsec) / 1000000u);
    };
    return clock;
}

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
    if (!WyvLanNetSdkImpl::instance()->isInited()) {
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
    if (!isCheckedImage(image)) {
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

    const QByteArray header = upgradeHeader(image, reset, reboot, noCheckOdm);
    const uint32_t length = le32(bytesOf(image) + 60);
    setDevStatus(DevUpgrading);
    FirmwareUpgrade upgrade(*this, session, static_cast<uint8_t>(channel), version, progress);
    const int failure = upgrade.run(header, bytesOf(image) + kFirmwareHeaderSize, length);
    if (failure != 0) upgrade.undo(failure);

    setStatusFlag(false);
    setDevStatus(DevIdle);
    CORDAN_INFO(kTag) << QString("device %1 on %2 firmup exited...").arg(getIPAddr(), pointerText(session));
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
    if (!WyvLanNetSdkImpl::instance()->isInited()) {
        CORDAN_WARNING(kTag) << "sdk not inited";
        return NotInited;
    }
    const QVersionNumber version = getSoftwareVersion();
    auto* session = static_cast<mirv_session_s*>(getHandle());
    if (!session) {
        CORDAN_ERROR(kTag) << kind.handleNullText;
        return NotConnected;
    }
    // Only what a check of this kind kept: its header names the length of
    // the data, and the data must be held.
    const WyvKeptDeviceFile kept = kind.kept();
    const uint32_t length = kept.header.size() == kFileHeaderSize ? le32(bytesOf(kept.header) + 36) : 0;
    if (length == 0 || static_cast<qint64>(kept.file.size()) - kFileHeaderSize < static_cast<qint64>(length)) {
        CORDAN_ERROR(kTag) << QString("%1 --> no checked file of kind %2 to import").arg(getIPAddr()).arg(kind.kind);
        return Failed;
    }

    const WyvImportProgressCallback report = progress;
    auto step = [&](WyvImportFileStep s, unsigned value = 0) {
        if (report) report(kind.kind, s, value);
    };
    const DrevikTransferClock clock = transferClock();
    const uint32_t chunk = chunkSizeFor(version);
    const QString ip = getIPAddr();
    CORDAN_INFO(kTag) << QString("ready to import file on device %1 (%2)").arg(ip).arg(chunk);
    setDevStatus(DevImporting);
    CORDAN_INFO(kTag) << QString(kind.readyText).arg(ip, pointerText(session));
    step(ImportRequest);

    const SessionCalls call(*this, session);
    // 0, or a failure 1 to 4.
    const int failure = [&] {
        int code = call([&](mirv_session_s* s) { return drevik_file_upload_start(s, 0, bytesOf(kept.header), kFileHeaderSize); });
        if (code != MIRV_RET_SUCCESS) {
            step(ImportRequestFail);
            CORDAN_ERROR(kTag) << QString("start import file failed with %1 on device %2 (%3)")
                                      .arg(code)
                                      .arg(ip, pointerText(session));
            return 1;
        }
        step(ImportRequestAccepted);
        code = call([](mirv_session_s* s) { return drevik_file_upload_start_transfer(s, 0); });
        if (code != MIRV_RET_SUCCESS) {
            step(ImportUploadRequestFail);
            CORDAN_ERROR(kTag) << kind.startTransferRefused(*this, code);
            return 2;
        }
        step(ImportUploadStarted);
        clock.sleep(kUploadPauseMs);
        const uint8_t* payload = bytesOf(kept.file) + kFileHeaderSize;
        UploadPacer pacer(length, kImportReportMs, clock.tickMs);
        uint32_t sent = 0;
        while (sent < length) {
            if (getDevStatus() != DevImporting || getConnectStatus() != ConnectSucceed) return 4;
            const uint32_t n = std::min(chunk, length - sent);
            code = call([&](mirv_session_s* s) { return drevik_file_upload_transfer_data(s, 0, payload + sent, n); });
            if (code != MIRV_RET_SUCCESS) {
                step(ImportBlockRefused);
                CORDAN_ERROR(kTag) << QString("upload file failed with %1 on device %2").arg(code).arg(ip);
                return 3;
            }
            sent += n;
            const int percent = pacer.afterChunk(sent);
            if (percent >= 0) step(ImportUploading, static_cast<unsigned>(percent));
        }
        // Called off after the last chunk: the camera keeps nothing.
        if (getDevStatus() != DevImporting || getConnectStatus() != ConnectSucceed) return 4;
        if (pacer.owesHundred()) step(ImportUploading, 100);
        code = call([](mirv_session_s* s) { return drevik_file_upload_stop_transfer(s, 0); });
        if (code != MIRV_RET_SUCCESS) {
            // The camera did not take the file: no success to tell.
            CORDAN_ERROR(kTag) << QString("finish import file failed with %1 on device %2").arg(code).arg(ip);
            return 4;
        }
        CORDAN_INFO(kTag) << QString(kind.successText).arg(ip, pointerText(session));
        step(ImportFinished);
        call([](mirv_session_s* s) { return drevik_file_upload_stop(s, 0); });
        return 0;
    }();
    if (failure >= 2) call([](mirv_session_s* s) { return drevik_file_upload_stop(s, 0); });

    setDevStatus(DevIdle);
    CORDAN_INFO(kTag) << QString("device %1 (%2) import file exited...").arg(ip, pointerText(session));
    return failure == 0 ? Success : Failed;
}
