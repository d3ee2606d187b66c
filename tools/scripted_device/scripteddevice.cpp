#include "scripted_device/scripteddevice.h"

#include <chrono>

#include "core_base/avpacketqueue.h"
#include "core_base/wyvavpacket.h"
#include "fake_media/media_check.h"

ScriptedDevice::ScriptedDevice(int channelCount, int streamCount, bool withPlayback)
    : DeviceAbstract(channelCount, streamCount, withPlayback) {}

void ScriptedDevice::connectAs(const QString& ip) {
    setParam(ip, 9101);
    WyvDevSrchUserData record = getUserData();
    record.channelNum = getLiveQueueCount() / streamsPerChannelOfSlots();
    record.streamNumPerChannel = streamsPerChannelOfSlots();
    record.streamCount = getLiveQueueCount();
    setUserData(record);
    setConnectStatus(ConnectSucceed);
    for (int i = 0; i < getLiveQueueCount(); ++i) setStreamEnabled(i, true);
}

void ScriptedDevice::script(Slot slot, const std::vector<WyvRetError>& answers) {
    std::lock_guard<std::mutex> lock(mutex_);
    scripts_[slot] = answers;
}

void ScriptedDevice::setDefault(Slot slot, WyvRetError value) {
    std::lock_guard<std::mutex> lock(mutex_);
    defaults_[slot] = value;
}

void ScriptedDevice::setOnCall(std::function<void(const Call&, WyvRetError)> hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    onCall_ = std::move(hook);
}

void ScriptedDevice::setTransport(WyvTransportProtocol transport) {
    std::lock_guard<std::mutex> lock(mutex_);
    transport_ = transport;
    transportSet_ = true;
}

void ScriptedDevice::setCounts(int channels, int streamsPerChannel, int streams) {
    std::lock_guard<std::mutex> lock(mutex_);
    channels_ = channels;
    streamsPerChannel_ = streamsPerChannel;
    streams_ = streams;
}

std::vector<ScriptedDevice::Call> ScriptedDevice::calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

int ScriptedDevice::count(Slot slot) const {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const Call& c : calls_) n += c.slot == slot;
    return n;
}

bool ScriptedDevice::waitForCalls(Slot slot, int atLeast, int limitMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return called_.wait_for(lock, std::chrono::milliseconds(limitMs), [&] {
        int n = 0;
        for (const Call& c : calls_) n += c.slot == slot;
        return n >= atLeast;
    });
}

void ScriptedDevice::clearCalls() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
    talkData_.clear();
}

WyvRetError ScriptedDevice::answer(const Call& call) {
    std::function<void(const Call&, WyvRetError)> hook;
    WyvRetError result = NotSupported;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(call);
        std::vector<WyvRetError>& queue = scripts_[call.slot];
        if (!queue.empty()) {
            result = queue.front();
            queue.erase(queue.begin());
        } else {
            auto d = defaults_.find(call.slot);
            if (d != defaults_.end()) result = d->second;
        }
        hook = onCall_;
        called_.notify_all();
    }
    if (hook) hook(call, result);
    return result;
}

WyvTransportProtocol ScriptedDevice::getStreamProtocol() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (transportSet_) return transport_;
    }
    return DeviceAbstract::getStreamProtocol();
}

int ScriptedDevice::getStreamCount() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (streams_ >= 0) return streams_;
    }
    return DeviceAbstract::getStreamCount();
}

int ScriptedDevice::getChannelCount() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (channels_ >= 0) return channels_;
    }
    return DeviceAbstract::getChannelCount();
}

int ScriptedDevice::getStreamCountPerChannel() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (streamsPerChannel_ >= 0) return streamsPerChannel_;
    }
    return DeviceAbstract::getStreamCountPerChannel();
}

WyvRetError ScriptedDevice::enableMediaTransmit(int channel, int stream, bool on) {
    return answer(Call{on ? Slot::MediaStart : Slot::MediaStop, channel, stream, on});
}

WyvRetError ScriptedDevice::requestVideoIFrame(int channel, int stream) {
    return answer(Call{Slot::RequestVideoIFrame, channel, stream, false});
}

WyvRetError ScriptedDevice::startTalk(int channel) { return answer(Call{Slot::StartTalk, channel, 0, false}); }

WyvRetError ScriptedDevice::stopTalk(int channel) { return answer(Call{Slot::StopTalk, channel, 0, false}); }

WyvRetError ScriptedDevice::sendTalkData(int channel, char* data, int length) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        talkData_.push_back(data && length > 0 ? QByteArray(data, length) : QByteArray());
    }
    return answer(Call{Slot::SendTalkData, channel, 0, false});
}

std::vector<QByteArray> ScriptedDevice::talkData() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return talkData_;
}

WyvVideoFrame ScriptedDevice::videoFrame(fake_media::VideoCodec codec, const fake_media::Bytes& frame, int width,
                                        int height, int64_t timestamp, int frameType) {
    WyvVideoFrame f;
    f.data = frame.data();
    f.length = static_cast<uint32_t>(frame.size());
    f.codec = codec == fake_media::VideoCodec::H265 ? 1 : 0;
    f.width = width;
    f.height = height;
    f.frameType = frameType >= 0 ? frameType : fake_media::isKeyFrame(codec, frame) ? 0 : 1;
    f.timestamp = timestamp;
    return f;
}

WyvAudioFrame ScriptedDevice::audioFrame(int codec, const fake_media::Bytes& frame, int sampleRate, int widthCode,
                                        int channels, int64_t timestamp) {
    WyvAudioFrame f;
    f.data = frame.data();
    f.length = static_cast<uint32_t>(frame.size());
    f.codec = codec;
    f.sampleRate = sampleRate;
    f.sampleWidth = widthCode;
    f.channels = channels;
    f.timestamp = timestamp;
    return f;
}

void ScriptedDevice::pushVideo(int channel, int stream, fake_media::VideoCodec codec, const fake_media::Bytes& frame,
                               int width, int height, int64_t timestamp, int frameType) {
    WyvVideoFrame f = videoFrame(codec, frame, width, height, timestamp, frameType);
    onLiveVideoData(nullptr, channel, stream, &f);
}

void ScriptedDevice::pushAudio(int channel, int stream, int codec, const fake_media::Bytes& frame, int sampleRate,
                               int widthCode, int channels, int64_t timestamp) {
    WyvAudioFrame f = audioFrame(codec, frame, sampleRate, widthCode, channels, timestamp);
    onLiveAudioData(nullptr, channel, stream, &f);
}

bool ScriptedDevice::pushRaw(int index, const AVPacket* packet) {
    AVPacketQueue* queue = getLiveAVQueue(index);
    if (queue == nullptr || packet == nullptr) return false;
    AVPacket* entry = wyvav_packet_alloc();
    if (entry == nullptr || wyvav_packet_ref(entry, packet) < 0 || queue->push(entry) != 0) {
        wyvav_packet_free(&entry);
        return false;
    }
    return true;
}

int ScriptedDevice::queued(int index) {
    AVPacketQueue* queue = getLiveAVQueue(index);
    return queue != nullptr ? queue->size() : 0;
}
