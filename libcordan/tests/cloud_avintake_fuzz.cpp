// The cloud device's frame intake (handleLiveData, handleVodData) and its
// stream descriptions with arbitrary records. The first byte picks the
// path: a live or playback A/V record (the rest as its JSON), or a live or
// playback description (the rest as its text). Queues are emptied after
// each input so that every record meets an open, described stream.
#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>

#include "core_base/avpacketqueue.h"
#include "core_cloud/qorv/qorvdeviceimpl.h"

namespace {

QorvDeviceImpl& device() {
    static QorvDeviceImpl* d = [] {
        auto* dev = new QorvDeviceImpl(2, 2);
        dev->handleLiveSdp(R"({"Channel":0,"Video":{"Encoder":"H.264","Width":16,"Height":16,"FramerateNum":25,)"
                           R"("FramerateDen":1},"AudioEnable":1,"Audio":{"Encoder":"G711U","SampleRate":8000,)"
                           R"("BitWidth":16,"ChannelCount":1}})");
        dev->handleVodSdp(R"({"Channel":0,"FileID":1,"VideoEnable":1,"AudioEnable":1,"Video":{"Encoder":"H.265",)"
                          R"("Width":16,"Height":16,"FramerateNum":25,"FramerateDen":1},"Audio":{"Encoder":"G711A",)"
                          R"("SampleRate":8000,"BitWidth":8,"ChannelCount":1}})");
        for (int i = 0; i < dev->getLiveQueueCount(); ++i) dev->setStreamEnabled(i, true);
        dev->setVodStreamEnabled(0, true);
        dev->setVodStreamEnabled(1, true);
        return dev;
    }();
    return *d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    QorvDeviceImpl& d = device();
    const QByteArray rest(reinterpret_cast<const char*>(data) + 1, static_cast<int>(size - 1));
    switch (data[0] % 5) {
    case 0:
    case 1: {
        const QVariantMap record = QJsonDocument::fromJson(rest).object().toVariantMap();
        if (data[0] % 5 == 0) d.handleLiveData(record);
        else d.handleVodData(record);
        break;
    }
    case 2:
        d.handleLiveSdp(rest);
        break;
    case 3:
        d.handleVodSdp(rest);
        break;
    default:
        d.handleVodEnd(rest);
        break;
    }
    for (int i = 0; i < d.getLiveQueueCount(); ++i) d.resetLiveAVQueue(i);
    d.resetVodAVQueue(0);
    d.resetVodAVQueue(1);
    return 0;
}
