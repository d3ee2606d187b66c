// ctest-labels: tsan
// The LAN front end's live, alarm, format and status callbacks with any
// channel, stream, kind and bytes, into a registered Drevik device whose
// slots and alarm callbacks are all on (and into a device of another kind,
// and user data nobody registered).
//
// Input: selector, channel, stream, kind, target, then 8 bytes of frame
// fields (width, height, sample rate), then the frame or payload bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <QSharedPointer>

#include "core_base/avpacketqueue.h"
#include "core_lan/drevikdeviceimpl.h"
#include "core_lan/wyvlannetsdkimpl.h"
#include "core_runtime/cordanruntime.h"
#include "support/stubdevice.h"

namespace {

struct Setup {
    // First: the devices are made in it.
    CordanRuntime runtime{[] {
        CordanRuntime::Options options;
        options.searchStages = false;
        return options;
    }()};
    QSharedPointer<DrevikDeviceImpl> drevik{new DrevikDeviceImpl(2, 4, runtime.lanContext())};
    QSharedPointer<DeviceAbstract> other{new StubDevice(1, 2, false)};

    Setup() {
        runtime.lanSdk().init(nullptr, 128, 1, 10, 5, 0, 1, 3, 0);
        for (auto* d : {static_cast<DeviceAbstract*>(drevik.data()), other.data()}) {
            for (int i = 0; i < d->getLiveQueueCount(); ++i) d->setStreamEnabled(i, true);
        }
        runtime.lanSdk().registerDevice(reinterpret_cast<quintptr>(static_cast<DeviceAbstract*>(drevik.data())),
                                                     drevik);
        runtime.lanSdk().registerDevice(reinterpret_cast<quintptr>(other.data()), other);
        for (unsigned c = 0; c < 2; ++c) drevik->registerAlarmCallback(c, [](const WyvIPCAlarm& a) {
                if (a.type < -1 || a.type > 3) std::abort();
            });
    }
};

Setup& setup() {
    static Setup* const s = new Setup;
    return *s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup& s = setup();
    if (size < 13) return 0;
    const uint8_t selector = data[0] % 4;
    const uint8_t channel = data[1];
    const uint8_t stream = data[2];
    const uint8_t kind = data[3];
    void* userdata = nullptr;
    switch (data[4] % 3) {
    case 0:
        userdata = static_cast<DeviceAbstract*>(s.drevik.data());
        break;
    case 1:
        userdata = s.other.data();
        break;
    default:
        userdata = reinterpret_cast<void*>(0x1000);
        break;
    }
    uint16_t width = 0, height = 0;
    uint32_t rate = 0;
    std::memcpy(&width, data + 5, 2);
    std::memcpy(&height, data + 7, 2);
    std::memcpy(&rate, data + 9, 4);
    const uint8_t* bytes = data + 13;
    const uint32_t length = static_cast<uint32_t>(size - 13);

    switch (selector) {
    case 0: {
        mirv_frame_s frame{};
        frame.frame_type = kind;
        frame.data = bytes;
        frame.data_len = length;
        frame.timestamp = rate;
        frame.codec = width;
        frame.video.width = width;  // also the audio channel count
        frame.video.height = height;
        frame.video.pic_c = static_cast<uint16_t>(rate);
        setup().runtime.lanSdk().drevik_live_data_callback(nullptr, channel, stream, (kind & 0x80) ? nullptr : &frame,
                                                    userdata);
        break;
    }
    case 1: {
        // A copy of its own size: the callback must not read past it.
        uint8_t* payload = static_cast<uint8_t*>(std::malloc(length ? length : 1));
        if (length) std::memcpy(payload, bytes, length);
        setup().runtime.lanSdk().drevik_alarm_callback(nullptr, channel, payload, length, userdata);
        std::free(payload);
        break;
    }
    case 2:
        setup().runtime.lanSdk().drevik_disk_format_callback(nullptr, static_cast<int>(rate), userdata);
        break;
    default:
        // The device holds no session: any report names another one.
        setup().runtime.lanSdk().drevik_connect_status_callback(reinterpret_cast<mirv_session_s*>(uintptr_t(rate) | 1),
                                                         static_cast<int>(kind) + 100, userdata);
        break;
    }
    for (int i = 0; i < s.drevik->getLiveQueueCount(); ++i)
        if (s.drevik->getLiveAVQueue(i)->size() > 100) s.drevik->resetLiveAVQueue(i);
    return 0;
}
