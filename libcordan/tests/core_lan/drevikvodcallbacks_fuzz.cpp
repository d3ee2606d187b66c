// ctest-labels: tsan
// The LAN front end's playback-query and playback-data callbacks with any
// channel, id, kind and bytes, into a Drevik device connected to the fake
// camera, with month and day queries pending on both channels and a
// playback and a download running (ids 1 to 3), and into a device of
// another kind and user data nobody registered.
//
// Input: selector, channel, id selector, kind, target, then 8 bytes of frame
// fields (width, height, sample rate), then the reply or frame bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <QSharedPointer>

#include "core_base/avpacketqueue.h"
#include "core_lan/drevikdeviceimpl.h"
#include "core_lan/support/drevikquerylogdevice.h"
#include "core_lan/wyvlannetsdkimpl.h"
#include "core_runtime/cordanruntime.h"
#include "fake_drevik_camera/camera.h"
#include "fake_drevik_camera/generated_keys.h"
#include "support/stubdevice.h"

namespace {

constexpr unsigned kChannels = 2;
constexpr uint32_t kPendingIds[] = {1, 2, 3, 7};

struct Setup {
    std::unique_ptr<fake_drevik::GeneratedKeys> keys = std::make_unique<fake_drevik::GeneratedKeys>();
    // Before the devices: they are made in it.
    std::unique_ptr<CordanRuntime> runtime = [] {
        CordanRuntime::Options options;
        options.searchStages = false;
        return std::make_unique<CordanRuntime>(std::move(options));
    }();
    std::unique_ptr<fake_drevik::Camera> camera;
    QSharedPointer<QueryLogDevice> drevik{new QueryLogDevice(kChannels, 2, runtime->lanContext())};
    QSharedPointer<DeviceAbstract> other{new StubDevice(1, 2, true)};

    Setup() {
        runtime->lanSdk().init(nullptr, 128, 1, 10, 5, 0, 1, 3, 0);
        camera = std::make_unique<fake_drevik::Camera>();
        camera->recordings().serve(true);  // playbacks of nothing: an end, then quiet
        drevik->setParam("127.0.0.1", camera->port());
        drevik->setUserName("admin");
        drevik->setPassword("Fuzz-Pass-4242");
        WyvDevSrchUserData record;
        record.netProtocolSet = 0x80;
        record.mirvpVersion = 0x20002;
        drevik->setUserData(record);
        registry()->registerDevice(keyOf(drevik.data()), drevik);
        registry()->registerDevice(keyOf(other.data()), other);
        other->setVodStreamEnabled(0, true);
        if (drevik->connect(3, 20) != Success) std::abort();
        unsigned id = 0;
        const QDateTime now = QDateTime::currentDateTime();
        // Channel 0 plays 1; channel 1 downloads 2 and plays 3.
        if (drevik->vodStart(0, VodStartPara{now, now, now}, id) != Success || id != 1) std::abort();
        if (drevik->vodDownloadStart(1, VodDownloadPara{now, now}, id) != Success || id != 2) std::abort();
        if (drevik->vodStart(1, VodStartPara{now, now, now}, id) != Success || id != 3) std::abort();
        renewQueries();
    }

    WyvLanNetSdkImpl* registry() { return &runtime->lanSdk(); }
    static quintptr keyOf(DeviceAbstract* device) { return reinterpret_cast<quintptr>(device); }

    // Fresh records: month queries on channel 0, day queries on channel 1,
    // so the spans of a record never grow without end.
    void renewQueries() {
        for (uint32_t id : kPendingIds) {
            drevik->releaseVodQryMonthReqLog(0, id);
            drevik->releaseVodQryDayReqLog(1, id);
            VodQueryMonth month;
            month.queryId = id;
            VodQueryDay day;
            day.queryId = id;
            drevik->createVodQryMonthReqLog(0, month);
            drevik->createVodQryDayReqLog(1, day);
        }
    }

    // Before the statics it uses go: no library or camera thread outlives them.
    void teardown() {
        drevik->disconnect();
        camera.reset();
        registry()->unregisterDevice(keyOf(drevik.data()));
        registry()->unregisterDevice(keyOf(other.data()));
        runtime->lanSdk().release();
        keys.reset();
    }
};

Setup& setup() {
    static Setup* const s = [] {
        auto* made = new Setup;
        std::atexit([] { setup().teardown(); });
        return made;
    }();
    return *s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup& s = setup();
    static unsigned runs = 0;
    if (++runs % 64 == 0) s.renewQueries();
    if (size < 13) return 0;
    const uint8_t selector = data[0] % 3;
    const uint8_t channel = data[1] % 4 == 3 ? data[1] : data[1] % kChannels;  // now and then a channel it lacks
    uint32_t id = 0;
    std::memcpy(&id, data + 9, sizeof id);
    if (data[2] % 8 < 4) id = data[2] % 8;  // mostly the ids the device knows
    const uint8_t kind = data[3];
    void* userdata = nullptr;
    switch (data[4] % 4) {
    case 3:
        userdata = s.other.data();
        break;
    case 2:
        userdata = reinterpret_cast<void*>(0x2000);
        break;
    default:
        userdata = static_cast<DeviceAbstract*>(s.drevik.data());
        break;
    }
    uint16_t width = 0, height = 0;
    uint32_t rate = 0;
    std::memcpy(&width, data + 5, 2);
    std::memcpy(&height, data + 7, 2);
    std::memcpy(&rate, data + 9, 4);
    // A copy of its own size: the callbacks must not read past it.
    const size_t length = size - 13;
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[length ? length : 1]);
    if (length) std::memcpy(bytes.get(), data + 13, length);

    switch (selector) {
    case 0:
        setup().registry()->drevik_vod_query_callback(nullptr, channel, id, bytes.get(), static_cast<uint32_t>(length),
                                                    userdata);
        break;
    default: {
        mirv_frame_s frame{};
        frame.frame_type = kind % 8;
        frame.data = bytes.get();
        frame.data_len = static_cast<uint32_t>(length);
        frame.timestamp = rate;
        frame.codec = width;
        frame.video.width = width;  // also the audio channel count
        frame.video.height = height;
        frame.video.pic_c = static_cast<uint16_t>(rate);
        setup().registry()->drevik_vod_data_callback(nullptr, channel, id, selector == 2 ? nullptr : &frame, userdata);
        break;
    }
    }
    for (unsigned c = 0; c < kChannels; ++c) {
        if (s.drevik->getVodAVQueue(c)->size() > 100) s.drevik->resetVodAVQueue(c);
        if (s.drevik->getDownloadQueue(c)->size() > 100) s.drevik->resetDownloadQueue(c);
    }
    if (s.other->getVodAVQueue(0)->size() > 100) s.other->resetVodAVQueue(0);
    return 0;
}
