#include "core_lan/lantransfer.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "core_base/cordanlog.h"
#include "core_base/wyvcrc32.h"

namespace lantransfer {

namespace {

constexpr int kUploadPauseMs = 500;
constexpr int kProgramPollMs = 1000;
constexpr uint32_t kUpgradeReportMs = 1000;
constexpr uint32_t kImportReportMs = 100;

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

const uint8_t* bytesOf(const QByteArray& a) { return reinterpret_cast<const uint8_t*>(a.constData()); }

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
    uint32_t total_;  // never 0 when a chunk went
    uint32_t intervalMs_;
    std::function<uint32_t()> tick_;
    uint32_t lastReport_ = 0;
    int lastPercent_ = 0;
};

// The tries of one chunk that the protocol asks for again.
class ChunkTries {
public:
    ChunkTries(const SendAgain& rule, const LanTransferClock& clock) : rule_(rule), clock_(clock) {}

    void sent() { asked_ = false; }
    // After the protocol's "send again": true when the chunk goes again
    // (after the rule's pause), false once the rule gives up.
    bool again() {
        if (rule_.giveUpAfterMs > 0) {
            const uint32_t now = clock_.tickMs();
            if (!asked_) {
                asked_ = true;
                firstAsked_ = now;
            }
            if (now - firstAsked_ >= rule_.giveUpAfterMs) return false;
        }
        if (rule_.pauseMs > 0) clock_.sleep(rule_.pauseMs);
        return true;
    }

private:
    const SendAgain& rule_;
    const LanTransferClock& clock_;
    bool asked_ = false;
    uint32_t firstAsked_ = 0;
};

class FirmwareUpgrade {
public:
    explicit FirmwareUpgrade(const UpgradeJob& job)
        : job_(job), requests_(job.requests), ip_(job.device.getIPAddr()) {}

    // 0, or a failure 1 to 7.
    int run(const QByteArray& header, const uint8_t* data, uint32_t length) {
        report(FirmUpRequest);
        int code = requests_.start(header);
        if (code != job_.okCode) {
            report(FirmUpRequestFail);
            CORDAN_ERROR(job_.tag) << job_.requestRefusedLine(code);
            return 1;
        }
        report(RequestUploadData);
        code = requests_.startUpload();
        if (code != job_.okCode) {
            report(StartUploadDataFail);
            CORDAN_ERROR(job_.tag) << QString("start upload upgrade data failed with %1 on device %2").arg(code).arg(ip_);
            return 2;
        }
        report(StartUploadData);
        job_.clock.sleep(kUploadPauseMs);
        const int uploaded = upload(data, length);
        if (uploaded != 0) return uploaded;
        return program();
    }

    void undo(int failure) {
        if (job_.undoing) job_.undoing(failure);
        if (failure < 2) return;
        requests_.finish();
        // Older cameras stay in their upgrade mode until restarted.
        if (job_.version < QVersionNumber(1, 6, 28) && job_.device.getConnectStatus() == ConnectSucceed)
            requests_.reboot();
    }

private:
    // 0, or failure 3, 4 or 5.
    int upload(const uint8_t* data, uint32_t length) {
        const uint32_t chunk = chunkSizeFor(job_.version);
        UploadPacer pacer(length, kUpgradeReportMs, job_.clock.tickMs);
        ChunkTries tries(job_.sendAgain, job_.clock);
        uint32_t sent = 0;
        for (;;) {
            // A status set from outside ends the upgrade, also once all is
            // sent: the camera must not program what the user called off.
            if (job_.device.getDevStatus() != DevUpgrading) return 5;
            if (job_.device.getConnectStatus() != ConnectSucceed) return 3;
            if (sent == length) break;
            const uint32_t n = std::min(chunk, length - sent);
            const int code = requests_.upload(data + sent, n);
            if (code == job_.okCode) {
                tries.sent();
                sent += n;
                const int percent = pacer.afterChunk(sent);
                if (percent >= 0) report(Uploading, static_cast<unsigned>(percent));
                continue;
            }
            CORDAN_ERROR(job_.tag) << QString("upload upgrade data failed with %1 on device %2").arg(code).arg(ip_);
            if (code == job_.sendAgain.code && tries.again()) continue;
            report(UploadFail);
            return 5;
        }
        if (pacer.owesHundred()) report(Uploading, 100);
        const int code = requests_.finishUpload();
        if (code != job_.okCode) {
            CORDAN_ERROR(job_.tag) << QString("finish upload upgrade data failed with %1 on device %2").arg(code).arg(ip_);
            report(VerifyDataFail);
            return 4;
        }
        CORDAN_INFO(job_.tag) << QString("finish upload upgrade data success on device ") + ip_;
        report(UploadSuccess);
        return 0;
    }

    // 0, or failure 6 or 7.
    int program() {
        report(RequestBurnData);
        const int code = requests_.startProgram();
        if (code != job_.okCode) {
            CORDAN_ERROR(job_.tag) << QString("start burn failed with %1 on device %2 (%3)")
                                          .arg(code)
                                          .arg(ip_, job_.handleText);
            report(BurnRequestFail);
            return 6;
        }
        report(StartBurnData);
        if (job_.programStarted) job_.programStarted();
        uint32_t percent = 0;
        while (job_.device.getDevStatus() == DevUpgrading) {
            job_.clock.sleep(kProgramPollMs);
            if (job_.device.getConnectStatus() != ConnectSucceed) break;
            if (requests_.programProgress(percent) != job_.okCode) continue;
            report(BurnStep, percent);
            if (percent == 100) {
                requests_.finish();
                break;
            }
        }
        if (percent != 100) return 7;
        report(BurnFinish);
        CORDAN_INFO(job_.tag) << QString("upgrade success on device %1 (%2)").arg(ip_, job_.handleText);
        return 0;
    }

    void report(WyvUpgradeFirmwareStep step, unsigned value = 0) {
        if (job_.progress) job_.progress(step, value);
    }

    const UpgradeJob& job_;
    const UpgradeRequests& requests_;
    QString ip_;
};

}  // namespace

uint32_t chunkSizeFor(const QVersionNumber& version) { return version < QVersionNumber(1, 6, 57) ? 4096u : 32768u; }

bool isCheckedImage(const QByteArray& image, bool emptyAllowed) {
    if (image.size() < kFirmwareHeaderSize) return false;
    const uint8_t* h = bytesOf(image);
    if (std::memcmp(h, "WUFW", 4) != 0 || le32(h + 32) != 0) return false;
    const uint32_t length = le32(h + 60);
    if ((length == 0 && !emptyAllowed) ||
        static_cast<qint64>(image.size()) - kFirmwareHeaderSize != static_cast<qint64>(length))
        return false;
    return wyvCrc32(h + kFirmwareHeaderSize, length) == le32(h + 64);
}

QByteArray upgradeHeader(const QByteArray& image, int reset, int reboot, int noCheckOdm) {
    QByteArray header = image.left(kFirmwareHeaderSize);
    uint16_t options = static_cast<uint16_t>(uint8_t(header.at(518)) | uint8_t(header.at(519)) << 8);
    options = static_cast<uint16_t>((options & ~0x7u) | (reboot & 1) | (reset & 1) << 1 | (noCheckOdm & 1) << 2);
    header[518] = static_cast<char>(options);
    header[519] = static_cast<char>(options >> 8);
    return header;
}

uint32_t imageDataLength(const QByteArray& image) {
    return image.size() >= kFirmwareHeaderSize ? le32(bytesOf(image) + 60) : 0;
}

QString pointerText(const void* p) { return QString::asprintf("%p", p); }

int upgrade(const UpgradeJob& job, const QByteArray& header, const uint8_t* data, uint32_t length) {
    job.device.setDevStatus(DevUpgrading);
    FirmwareUpgrade run(job);
    const int failure = run.run(header, data, length);
    if (failure != 0) run.undo(failure);
    return failure;
}

WyvRetError importFile(const ImportJob& job) {
    DeviceAbstract& device = job.device;
    const QString ip = device.getIPAddr();
    // Only what a check of this kind kept: its header names the length of
    // the data, and the data must be held.
    const QByteArray& header = job.kept.header;
    const uint32_t length = header.size() == kFileHeaderSize ? le32(bytesOf(header) + 36) : 0;
    if (length == 0 || static_cast<qint64>(job.kept.file.size()) - kFileHeaderSize < static_cast<qint64>(length)) {
        CORDAN_ERROR(job.tag) << QString("%1 --> no checked file of kind %2 to import").arg(ip).arg(job.kind);
        return Failed;
    }
    auto step = [&](WyvImportFileStep s, unsigned value = 0) {
        if (job.progress) job.progress(job.kind, s, value);
    };
    const ImportRequests& requests = job.requests;
    const uint32_t chunk = chunkSizeFor(job.version);
    CORDAN_INFO(job.tag) << QString("ready to import file on device %1 (%2)").arg(ip).arg(chunk);
    device.setDevStatus(DevImporting);
    CORDAN_INFO(job.tag) << QString(job.readyText).arg(ip, job.handleText);
    step(ImportRequest);

    // 0, or a failure 1 to 4.
    const int failure = [&] {
        int code = requests.start(header);
        if (code != job.okCode) {
            step(ImportRequestFail);
            CORDAN_ERROR(job.tag) << QString("start import file failed with %1 on device %2 (%3)")
                                         .arg(code)
                                         .arg(ip, job.handleText);
            return 1;
        }
        step(ImportRequestAccepted);
        code = requests.startUpload();
        if (code != job.okCode) {
            step(ImportUploadRequestFail);
            CORDAN_ERROR(job.tag) << job.startUploadRefusedLine(code);
            return 2;
        }
        step(ImportUploadStarted);
        job.clock.sleep(kUploadPauseMs);
        const uint8_t* data = bytesOf(job.kept.file) + kFileHeaderSize;
        UploadPacer pacer(length, kImportReportMs, job.clock.tickMs);
        uint32_t sent = 0;
        while (sent < length) {
            if (device.getDevStatus() != DevImporting || device.getConnectStatus() != ConnectSucceed) return 4;
            const uint32_t n = std::min(chunk, length - sent);
            code = requests.upload(data + sent, n);
            if (code != job.okCode) {
                step(ImportBlockRefused);
                CORDAN_ERROR(job.tag) << QString("upload file failed with %1 on device %2").arg(code).arg(ip);
                return 3;
            }
            sent += n;
            const int percent = pacer.afterChunk(sent);
            if (percent >= 0) step(ImportUploading, static_cast<unsigned>(percent));
        }
        // Called off after the last chunk: the camera keeps nothing.
        if (device.getDevStatus() != DevImporting || device.getConnectStatus() != ConnectSucceed) return 4;
        if (pacer.owesHundred()) step(ImportUploading, 100);
        code = requests.finishUpload();
        if (code != job.okCode) {
            // The camera did not take the file: no success to tell.
            CORDAN_ERROR(job.tag) << QString("finish import file failed with %1 on device %2").arg(code).arg(ip);
            return 4;
        }
        CORDAN_INFO(job.tag) << QString(job.successText).arg(ip, job.handleText);
        step(ImportFinished);
        requests.finish();
        return 0;
    }();
    if (failure >= 2) requests.finish();

    device.setDevStatus(DevIdle);
    CORDAN_INFO(job.tag) << QString("device %1 (%2) import file exited...").arg(ip, job.handleText);
    return failure == 0 ? Success : Failed;
}

}  // namespace lantransfer

LanTransferClock LanTransferClock::system() {
    LanTransferClock clock;
    clock.sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    clock.tickMs = [] {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                                     static_cast<uint64_t>(now.tv_nsec) / 1000000u);
    };
    return clock;
}
