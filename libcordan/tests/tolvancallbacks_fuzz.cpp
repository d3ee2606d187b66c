// ctest-labels: tsan
// The LAN front end's Tolvan callbacks with any bytes: codec descriptions of
// any text (in a copy of their exact length, unterminated), reports of any
// state for handles the device does not hold, format notices of any value
// and frames of any size, into a registered Tolvan device whose slots are
// all on, and into user data nobody registered.
//
// Input: selector, target, four bytes of state, value or frame field, then
// the text or frame bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <QSharedPointer>

#include "core_base/avpacketqueue.h"
#include "core_lan/tolvandeviceimpl.h"
#include "core_lan/wyvlannetsdkimpl.h"
#include "core_runtime/cordanruntime.h"

namespace {

struct Setup {
    // First: the devices are made in it.
    CordanRuntime runtime{[] {
        CordanRuntime::Options options;
        options.searchStages = false;
        return options;
    }()};
    QSharedPointer<TolvanDeviceImpl> device{new TolvanDeviceImpl(2, 4, runtime.lanContext())};

    Setup() {
        runtime.lanSdk().init(nullptr, 128, 1, 10, 5, 0, 1, 3, 0);
        for (int i = 0; i < device->getLiveQueueCount(); ++i) device->setStreamEnabled(i, true);
        runtime.lanSdk().registerDevice(
            reinterpret_cast<quintptr>(static_cast<DeviceAbstract*>(device.data())), device);
    }
};

Setup& setup() {
    static Setup* const s = new Setup;
    return *s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup& s = setup();
    if (size < 6) return 0;
    const uint8_t selector = data[0] % 5;
    void* const user = data[1] % 4 == 0 ? reinterpret_cast<void*>(0x2000) : static_cast<DeviceAbstract*>(s.device.data());
    int32_t value = 0;
    std::memcpy(&value, data + 2, 4);
    const size_t length = size - 6;
    // A copy of its own size: nothing may read past it.
    char* bytes = static_cast<char*>(std::malloc(length ? length : 1));
    if (length) std::memcpy(bytes, data + 6, length);
    // The slots hold no stream handle: null finds the first, others none.
    void* const handle = data[1] % 2 ? nullptr : reinterpret_cast<void*>(uintptr_t(uint32_t(value)) | 0x10000);

    switch (selector) {
    case 0:
        setup().runtime.lanSdk().TOLVAN_LIVE_ENCODE_CALLBACK(handle, bytes, static_cast<int>(length), user);
        break;
    case 1:
        // No connect is under way: a report for an unknown handle goes.
        setup().runtime.lanSdk().TOLVAN_CONNECT_CALLBACK(reinterpret_cast<void*>(uintptr_t(uint32_t(value)) | 0x10000),
                                                  value, user);
        break;
    case 2:
        setup().runtime.lanSdk().TOLVAN_DISK_FORMAT_CALLBACK(handle, value, user);
        break;
    case 3: {
        tolv_video_frame_s frame{};
        frame.data = reinterpret_cast<const uint8_t*>(bytes);
        frame.len = static_cast<uint32_t>(length);
        frame.codec = uint32_t(value) & 0xff;
        frame.width = uint32_t(value) >> 8;
        frame.frame_type = uint32_t(value) >> 24;
        setup().runtime.lanSdk().TOLVAN_LIVE_VIDEO_CALLBACK(handle, (value & 1) ? &frame : nullptr, user);
        break;
    }
    default: {
        tolv_audio_frame_s frame{};
        frame.data = reinterpret_cast<const uint8_t*>(bytes);
        frame.len = static_cast<uint32_t>(length);
        frame.codec = uint32_t(value) & 0xff;
        frame.sample_rate = uint32_t(value) >> 8;
        frame.sample_width = uint32_t(value) >> 28;
        setup().runtime.lanSdk().TOLVAN_LIVE_AUDIO_CALLBACK(handle, (value & 1) ? &frame : nullptr, user);
        break;
    }
    }
    std::free(bytes);
    if (s.device->getConnectStatus() != Connecting) std::abort();  // it holds no handle: no report is its
    for (int i = 0; i < s.device->getLiveQueueCount(); ++i)
        if (s.device->getLiveAVQueue(i)->size() > 100) s.device->resetLiveAVQueue(i);
    return 0;
}
