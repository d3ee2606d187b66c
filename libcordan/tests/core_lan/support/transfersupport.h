#pragma once
// What the upgrade and import tests share: a transfer clock whose pauses are
// short and whose tick is counted (so the progress pacing is exact), records
// of the progress reports, and checked images and files made by the
// device-file generator under the run's device-file key.
#include <QByteArray>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core_lan/drevikdeviceimpl.h"
#include "fake_drevik_camera/generated_keys.h"
#include "support/devicefilegen.h"

namespace lantest {

inline QByteArray deviceFileKeyOf(const fake_drevik::GeneratedKeys& keys) {
    return QByteArray(reinterpret_cast<const char*>(keys.deviceFileKey().data()),
                      static_cast<int>(keys.deviceFileKey().size()));
}

// Pauses cut to a fiftieth (at least 1 ms); the tick starts at `start` and
// moves `step` ms at every reading.
struct CountedClock {
    std::shared_ptr<std::atomic<uint32_t>> tick = std::make_shared<std::atomic<uint32_t>>(0x10000u);
    std::shared_ptr<std::atomic<uint32_t>> step = std::make_shared<std::atomic<uint32_t>>(400u);
    std::shared_ptr<std::atomic<int>> pauseScale = std::make_shared<std::atomic<int>>(50);

    DrevikTransferClock clock() const {
        DrevikTransferClock c;
        auto scale = pauseScale;
        c.sleep = [scale](int ms) {
            // pacing: the operation's own pauses between its requests, shortened
            std::this_thread::sleep_for(std::chrono::milliseconds(std::max(1, ms / std::max(1, scale->load()))));
        };
        auto t = tick;
        auto s = step;
        c.tickMs = [t, s] { return t->fetch_add(s->load()) + s->load(); };
        return c;
    }
};

template <class Step>
class StepRecorder {
public:
    struct Report {
        int kind;
        Step step;
        unsigned value;
        bool operator==(const Report& o) const { return kind == o.kind && step == o.step && value == o.value; }
    };

    void add(int kind, Step step, unsigned value) {
        std::lock_guard<std::mutex> lock(mutex_);
        reports_.push_back({kind, step, value});
    }
    std::vector<Report> reports() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return reports_;
    }
    std::vector<int> steps() const {
        std::vector<int> out;
        for (const Report& r : reports()) out.push_back(static_cast<int>(r.step));
        return out;
    }
    std::vector<unsigned> valuesOf(Step step) const {
        std::vector<unsigned> out;
        for (const Report& r : reports())
            if (r.step == step) out.push_back(r.value);
        return out;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Report> reports_;
};

using UpgradeReports = StepRecorder<WyvUpgradeFirmwareStep>;
using ImportReports = StepRecorder<WyvImportFileStep>;

// An upgrade of `device` whose steps go to `reports` (and to `also`).
inline WyvRetError recordedUpgrade(DeviceAbstract& device, const QByteArray& image, UpgradeReports& reports,
                                   int reset, int reboot, int noCheckOdm,
                                   std::function<void(WyvUpgradeFirmwareStep, unsigned)> also) {
    return device.upgradeFirmware(
        image,
        [&reports, also](WyvUpgradeFirmwareStep step, unsigned value) {
            reports.add(0, step, value);
            if (also) also(step, value);
        },
        reset, reboot, noCheckOdm, 0);
}

// A firmware image of `plain` as the client hands it over: through the check.
inline QByteArray checkedImage(const fake_drevik::GeneratedKeys& keys, const QByteArray& plain,
                               const devicefiles::FirmwareLayout& layout = {}) {
    QByteArray image = devicefiles::makeFirmware(layout, plain, deviceFileKeyOf(keys));
    if (DeviceAbstract::checkFirmwareFile(image) != Success) return QByteArray();
    return image;
}

}  // namespace lantest
