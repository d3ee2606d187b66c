#pragma once
// The outline of the LAN devices' file transfers, one core for the Drevik and
// the Tolvan devices. A firmware upgrade: a start request with the image's
// header, a start of upload, the data in chunks, an end of upload, then the
// programming, polled until the camera reports 100 %. A configuration or
// custom file import: a start request with the file's header, a start of
// upload, the data in chunks, an end of upload and a finish. Both run on the
// caller's thread for their whole length.
//
// What the protocols share lives here: the chunk size (by the firmware
// version), the progress reports and their pacing on the clock's tick, the
// work status and connection checks before every chunk (another thread or
// the end of the connection stops a transfer at its next step), the image
// and kept-file checks, and what closes the camera's side after a failure.
// Each protocol brings its library requests as callables, its "send this
// chunk again" code and the log lines that are its own. No line carries
// payload bytes.
#include <QByteArray>
#include <QString>
#include <QVersionNumber>

#include <cstdint>
#include <functional>

#include "core_base/deviceabstract.h"
#include "core_base/devicecallbacks.h"
#include "core_lan/lantransferclock.h"

namespace lantransfer {

constexpr int kFirmwareHeaderSize = 544;
constexpr int kFileHeaderSize = 64;

// Older firmware takes smaller chunks; a version that does not parse reads as
// 0.0.0, below every limit.
uint32_t chunkSizeFor(const QVersionNumber& version);

// The image in the state checkFirmwareFile leaves it: a payload of exactly
// the header's length (u32 at 60), unscrambled, with its CRC-32 at 64. A
// header without payload passes only where `emptyAllowed`.
bool isCheckedImage(const QByteArray& image, bool emptyAllowed = false);
// The header that goes to the camera: the image's, with bit 0 of each option
// in bits 0 (reboot), 1 (reset) and 2 (no ODM check) of the word at 518.
QByteArray upgradeHeader(const QByteArray& image, int reset, int reboot, int noCheckOdm);
uint32_t imageDataLength(const QByteArray& image);

QString pointerText(const void* p);

// Runs a library request only while the device still holds `handle`: the
// libraries hand released connections to later ones, so a request on a
// connection that this device let go could reach another camera.
template <class Handle>
class HeldHandle {
public:
    HeldHandle(DeviceAbstract& device, Handle handle, int goneCode)
        : device_(device), handle_(handle), goneCode_(goneCode) {}

    template <class Request>
    int operator()(Request&& request) const {
        return device_.getHandle() == static_cast<void*>(handle_) ? request(handle_) : goneCode_;
    }

private:
    DeviceAbstract& device_;
    Handle handle_;
    int goneCode_;
};

// How a protocol asks for a chunk again.
struct SendAgain {
    int code = -1;
    int pauseMs = 0;             // between tries
    uint32_t giveUpAfterMs = 0;  // 0: as often as it is asked
};

// One protocol's requests of an upgrade; each returns the library's code.
struct UpgradeRequests {
    std::function<int(const QByteArray& header)> start;
    std::function<int()> startUpload;
    std::function<int(const uint8_t* data, uint32_t length)> upload;
    std::function<int()> finishUpload;
    std::function<int()> startProgram;
    std::function<int(uint32_t& percent)> programProgress;
    std::function<int()> finish;  // closes the camera's side of the upgrade
    std::function<int()> reboot;
};

struct UpgradeJob {
    DeviceAbstract& device;
    const char* tag;
    int okCode;
    QVersionNumber version;
    LanTransferClock clock;
    WyvUpgradeProgressCallback progress;  // the operation's own copy
    UpgradeRequests requests;
    SendAgain sendAgain;
    QString handleText;
    // The error line of a refused start request (its code given).
    std::function<QString(int code)> requestRefusedLine = {};
    // Optional: once the programming started, and before a failure is undone.
    std::function<void()> programStarted = {};
    std::function<void(int failure)> undoing = {};
};

// Sets the work status to 1 and runs steps 0 to 13 on the header copy and the
// image's data. 0 when the camera programmed the image; otherwise the failure
// (1 start refused, 2 upload refused, 3 connection lost, 4 end of upload
// refused, 5 a chunk refused or the work status changed, 6 programming
// refused, 7 programming not finished), which has been undone on the camera:
// every failure but 1 closes its side, and firmware below 1.06.28, which
// stays in its upgrade mode, is rebooted while still connected. The caller
// sets the work status back.
int upgrade(const UpgradeJob& job, const QByteArray& header, const uint8_t* data, uint32_t length);

// One protocol's requests of an import.
struct ImportRequests {
    std::function<int(const QByteArray& header)> start;
    std::function<int()> startUpload;
    std::function<int(const uint8_t* data, uint32_t length)> upload;
    std::function<int()> finishUpload;
    std::function<int()> finish;  // closes the camera's side of the import
};

struct ImportJob {
    DeviceAbstract& device;
    const char* tag;
    int okCode;
    int kind;  // 0 configuration, 1 custom
    QVersionNumber version;
    LanTransferClock clock;
    WyvImportProgressCallback progress;  // the operation's own copy
    ImportRequests requests;
    WyvKeptDeviceFile kept;  // what the last check of the kind left
    QString handleText;
    const char* readyText;    // %1 address, %2 handle
    const char* successText;  // %1 address, %2 handle
    std::function<QString(int code)> startUploadRefusedLine;
};

// The whole import, work status 2 while it runs and 0 again at the end: 0
// when the camera took the file; 1 without a checked file of the kind
// (nothing is sent), or when a step failed, also a refused end of upload or a
// cancel after the last chunk (after the finish request).
WyvRetError importFile(const ImportJob& job);

}  // namespace lantransfer
