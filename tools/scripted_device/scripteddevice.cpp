/*
 * Answers device operations from prepared results instead of real hardware and logs the calls so
 * that they can be read back. Start, stop, control and set-up operations build a Call and hand it
 * to answer(), which logs it, picks the result and runs the hook. Frames enter through the push
 * methods, either by the base class's handlers or as packet references put straight into a queue;
 * downloads have queues of their own here. One non-recursive mutex guards the log, the scripts and
 * the download state, so it is released before hooks, callbacks or base methods run. The condition
 * variable called_ wakes threads waiting for a logged call or a held upgrade.
 */
#include "scripted_device/scripteddevice.h"

#include <chrono>

#include "core_base/avpacketqueue.h"
#include "core_base/wyvavpacket.h"
#include "fake_media/media_check.h"

ScriptedDevice::ScriptedDevice(int channelCount, int streamCount, bool withPlayback)
    : DeviceAbstract(channelCount, streamCount, withPlayback) {
    // Without playback downloads_ stays empty, and the bounds checks in the download methods then
    // treat every channel as absent.
    if (!withPlayback) return;
    for (int i = 0; i < channelCount; ++i) {
        auto slot = std::make_unique<DownloadSlot>();
        slot->queue = std::make_unique<AVPacketQueue>(kQueueCapacity);
        downloads_.push_back(std::move(slot));
    }
}

void ScriptedDevice::connectAs(const QString& ip) {
    setParam(ip, 9101);
    WyvDevSrchUserData record = getUserData();
    // The channel count is derived from the live queues: 8 queues at 2 streams per channel give 4
    // channels. The numbers from setCounts play no part in it.
    record.channelNum = getLiveQueueCount() / streamsPerChannelOfSlots();
    record.streamNumPerChannel = streamsPerChannelOfSlots();
    record.streamCount = getLiveQueueCount();
    setUserData(record);
    setConnectStatus(ConnectSucceed);
    // Streams are switched on by queue index across all channels, not by channel and stream.
    for (int i = 0; i < getLiveQueueCount(); ++i) setStreamEnabled(i, true);
}

void ScriptedDevice::script(Slot slot, const std::vector<WyvRetError>& answers) {
    std::lock_guard<std::mutex> lock(mutex_);
    // This replaces what was left of an earlier script for the slot; an empty list sends the slot
    // straight to its default.
    scripts_[slot] = answers;
}

void ScriptedDevice::setDefault(Slot slot, WyvRetError value) {
    std::lock_guard<std::mutex> lock(mutex_);
    defaults_[slot] = value;
}

void ScriptedDevice::setOnCall(std::function<void(const Call&, WyvRetError)> hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The hook runs on the thread that made the call, after the call was logged and its result
    // chosen, so it can observe the result but not change it.
    onCall_ = std::move(hook);
}

void ScriptedDevice::setTransport(WyvTransportProtocol transport) {
    std::lock_guard<std::mutex> lock(mutex_);
    transport_ = transport;
    // A separate flag marks the override, so any protocol value can be set; until then the base
    // class answers.
    transportSet_ = true;
}

void ScriptedDevice::setCounts(int channels, int streamsPerChannel, int streams) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A negative number leaves that getter to the base class, while 0 is a real override. With (4,
    // -1, 8) only the streams per channel come from the base.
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
    // The condition is tested before the first wait, so calls logged earlier count too, back to
    // the last clearCalls. False means the time ran out.
    return called_.wait_for(lock, std::chrono::milliseconds(limitMs), [&] {
        int n = 0;
        for (const Call& c : calls_) n += c.slot == slot;
        return n >= atLeast;
    });
}

void ScriptedDevice::clearCalls() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Scripts, defaults and the separate list of upgrade calls are kept.
    calls_.clear();
    talkData_.clear();
}

// Picks a result in three steps: the next scripted answer, else the slot's default, else
// NotSupported. With the script {Failed, Success} and no default, three calls get Failed, Success
// and NotSupported.
WyvRetError ScriptedDevice::answer(const Call& call) {
    std::function<void(const Call&, WyvRetError)> hook;
    WyvRetError result = NotSupported;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The call is logged even when it is going to be refused, so the log shows attempts and
        // not successes.
        calls_.push_back(call);
        std::vector<WyvRetError>& queue = scripts_[call.slot];
        if (!queue.empty()) {
            result = queue.front();
            queue.erase(queue.begin());
        } else {
            auto d = defaults_.find(call.slot);
            if (d != defaults_.end()) result = d->second;
        }
        // The hook is copied under the lock and run after it. It may then call count() or script()
        // on this device without deadlock, and a setOnCall from another thread cannot destroy it
        // while it runs.
        hook = onCall_;
        called_.notify_all();
    }
    if (hook) hook(call, result);
    return result;
}

WyvTransportProtocol ScriptedDevice::getStreamProtocol() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The inner block ends before the base class is asked, so the lock is not held should the
        // base call another overridden getter that takes it.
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
    // The one switch is logged under two slots, so starts and stops can be scripted and counted
    // apart.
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
        // Null data or a length of 0 or less still adds an empty entry, which keeps one entry for
        // each call. It is stored before answer() logs the call, so a thread woken by waitForCalls
        // finds the data already there.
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
    // The struct only points at the caller's bytes, so `frame` has to outlive every use of the
    // result.
    f.data = frame.data();
    f.length = static_cast<uint32_t>(frame.size());
    f.codec = codec == fake_media::VideoCodec::H265 ? 1 : 0;
    f.width = width;
    f.height = height;
    // A frame type of 0 or more is passed on as given, even if it contradicts the data. A negative
    // one is worked out from the frame: 0 for a key frame, 1 for any other.
    f.frameType = frameType >= 0 ? frameType : fake_media::isKeyFrame(codec, frame) ? 0 : 1;
    f.timestamp = timestamp;
    return f;
}

WyvAudioFrame ScriptedDevice::audioFrame(int codec, const fake_media::Bytes& frame, int sampleRate, int widthCode,
                                        int channels, int64_t timestamp) {
    WyvAudioFrame f;
    // As with video, the bytes are borrowed and not copied.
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
    // The frame struct lives on this stack, and its bytes belong to the caller of pushVideo.
    onLiveVideoData(nullptr, channel, stream, &f);
}

void ScriptedDevice::pushAudio(int channel, int stream, int codec, const fake_media::Bytes& frame, int sampleRate,
                               int widthCode, int channels, int64_t timestamp) {
    WyvAudioFrame f = audioFrame(codec, frame, sampleRate, widthCode, channels, timestamp);
    onLiveAudioData(nullptr, channel, stream, &f);
}

namespace {

// A new reference to `packet` into the queue; false when full or missing.
bool pushReference(AVPacketQueue* queue, const AVPacket* packet) {
    if (queue == nullptr || packet == nullptr) return false;
    AVPacket* entry = wyvav_packet_alloc();
    // The steps run in order and stop at the first failure. Once push returns 0 the entry belongs
    // to the queue; before that it is still ours and is freed here. The caller keeps its own
    // reference in both cases.
    if (entry == nullptr || wyvav_packet_ref(entry, packet) < 0 || queue->push(entry) != 0) {
        wyvav_packet_free(&entry);
        return false;
    }
    return true;
}

}  // namespace

// The packet skips the base class's frame handling, so it can carry fields that pushVideo and
// pushAudio would not produce.
bool ScriptedDevice::pushRaw(int index, const AVPacket* packet) { return pushReference(getLiveAVQueue(index), packet); }

int ScriptedDevice::queued(int index) {
    AVPacketQueue* queue = getLiveAVQueue(index);
    // A missing queue counts as empty, so 0 does not prove that the index exists.
    return queue != nullptr ? queue->size() : 0;
}

// ---- playback ----

WyvRetError ScriptedDevice::answerStart(Call call, unsigned& nextId, unsigned& id) {
    // The id is known before the answer, so the call records it; a refused
    // start hands nothing out and the next start gets it again.
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // `nextId` refers to a member counter, hence the lock. It is let go again before answer(),
        // which takes the same mutex.
        call.handle = nextId;
    }
    const WyvRetError r = answer(call);
    // With the counter at 5, a refused start logs 5, leaves `id` untouched and keeps the counter.
    // The next accepted start logs 5 too, returns 5 and moves the counter to 6.
    if (r == Success) {
        std::lock_guard<std::mutex> lock(mutex_);
        id = nextId++;
    }
    return r;
}

WyvRetError ScriptedDevice::vodStart(unsigned channel, const VodStartPara& para, unsigned& playbackId) {
    Call call{Slot::VodStart, static_cast<int>(channel)};
    call.start = para;
    // Playbacks and downloads count their ids separately, so the same number can stand for one of
    // each.
    return answerStart(call, nextPlaybackId_, playbackId);
}

WyvRetError ScriptedDevice::vodStop(unsigned channel, unsigned playbackId) {
    Call call{Slot::VodStop, static_cast<int>(channel)};
    // The id is logged as given and not compared with the ids handed out, so a stop for an unknown
    // playback still gets the scripted answer.
    call.handle = playbackId;
    return answer(call);
}

WyvRetError ScriptedDevice::vodPause(unsigned channel, unsigned playbackId) {
    Call call{Slot::VodPause, static_cast<int>(channel)};
    call.handle = playbackId;
    return answer(call);
}

WyvRetError ScriptedDevice::vodResume(unsigned channel, unsigned playbackId) {
    Call call{Slot::VodResume, static_cast<int>(channel)};
    call.handle = playbackId;
    return answer(call);
}

WyvRetError ScriptedDevice::vodSeek(unsigned channel, unsigned playbackId, const QDateTime& to) {
    Call call{Slot::VodSeek, static_cast<int>(channel)};
    call.handle = playbackId;
    // The target time is only logged; frames already queued stay where they are.
    call.time = to;
    return answer(call);
}

WyvRetError ScriptedDevice::vodSetSpeed(unsigned channel, unsigned playbackId, int speed) {
    Call call{Slot::VodSetSpeed, static_cast<int>(channel)};
    call.handle = playbackId;
    call.speed = speed;
    return answer(call);
}

// ---- playback and download frames ----

AVPacketQueue* ScriptedDevice::queueOf(Queue queue, unsigned channel) {
    // Playback queues belong to the base class, download queues to downloads_. That vector is
    // filled in the constructor and not resized later, so its size and queue pointers are read
    // here without the lock.
    if (queue == Queue::Playback) return getVodAVQueue(channel);
    return channel < downloads_.size() ? downloads_[channel]->queue.get() : nullptr;
}

int ScriptedDevice::pushVodVideo(Queue queue, unsigned channel, fake_media::VideoCodec codec,
                                 const fake_media::Bytes& frame, int width, int height, int64_t timestamp,
                                 int frameType) {
    WyvVideoFrame f = videoFrame(codec, frame, width, height, timestamp, frameType);
    // Unlike pushVideo, this names the queue directly and returns the handler's own result.
    return handleReceivedVideoData(queueOf(queue, channel), &f);
}

int ScriptedDevice::pushVodAudio(Queue queue, unsigned channel, int codec, const fake_media::Bytes& frame,
                                 int sampleRate, int widthCode, int channels, int64_t timestamp) {
    WyvAudioFrame f = audioFrame(codec, frame, sampleRate, widthCode, channels, timestamp);
    return handleReceivedAudioData(queueOf(queue, channel), &f);
}

int ScriptedDevice::pushVodEnd(Queue queue, unsigned channel) {
    WyvVideoFrame f;  // no bytes, length 0
    // The end marker takes the same way as a real frame, so it is queued behind the frames pushed
    // before it.
    return handleReceivedVideoData(queueOf(queue, channel), &f);
}

bool ScriptedDevice::pushVodRaw(Queue queue, unsigned channel, const AVPacket* packet) {
    return pushReference(queueOf(queue, channel), packet);
}

int ScriptedDevice::vodQueued(Queue queue, unsigned channel) {
    AVPacketQueue* q = queueOf(queue, channel);
    return q != nullptr ? q->size() : 0;
}

// ---- download ----

void ScriptedDevice::setDownloadSdp(unsigned channel, const VodSdp& sdp) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A channel without a download slot is ignored silently.
    if (channel < downloads_.size()) downloads_[channel]->sdp = sdp;
}

void ScriptedDevice::setDownloadSdpAt(unsigned channel, int atRead, const VodSdp& sdp) {
    std::lock_guard<std::mutex> lock(mutex_);
    // `atRead` counts from 1 and starts again with each accepted download. With 3, the description
    // changes during the third successful read, before that read returns.
    if (channel < downloads_.size()) downloads_[channel]->sdpAt[atRead] = sdp;
}

int ScriptedDevice::downloadReads(unsigned channel) {
    std::lock_guard<std::mutex> lock(mutex_);
    return channel < downloads_.size() ? downloads_[channel]->reads : 0;
}

int ScriptedDevice::downloadWakes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return downloadWakes_;
}

WyvRetError ScriptedDevice::vodDownloadStart(unsigned channel, const VodDownloadPara& para, unsigned& downloadId) {
    Call call{Slot::DownloadStart, static_cast<int>(channel)};
    call.range = para;
    const WyvRetError r = answerStart(call, nextDownloadId_, downloadId);
    if (r != Success) return r;
    std::lock_guard<std::mutex> lock(mutex_);
    if (channel >= downloads_.size()) return InvalidParam;
    // Only the read count starts again. The description and the changes still pending from
    // setDownloadSdpAt are kept, so they can be set before the start.
    downloads_[channel]->reads = 0;
    return Success;
}

WyvRetError ScriptedDevice::vodDownloadStop(unsigned channel, unsigned downloadId) {
    Call call{Slot::DownloadStop, static_cast<int>(channel)};
    call.handle = downloadId;
    return answer(call);
}

WyvRetError ScriptedDevice::vodGetDownloadSdp(unsigned channel, VodSdp& sdp) {
    const WyvRetError r = answer(Call{Slot::DownloadSdp, static_cast<int>(channel)});
    // A refused request leaves `sdp` untouched; the description is copied out only on Success.
    if (r != Success) return r;
    std::lock_guard<std::mutex> lock(mutex_);
    if (channel >= downloads_.size()) return InvalidParam;
    sdp = downloads_[channel]->sdp;
    return Success;
}

WyvRetError ScriptedDevice::vodReadDLFrame(unsigned channel, AVPacket*& packet, int timeoutMs) {
    // Reads are not logged as calls and cannot be scripted: they depend on the connection status
    // and on what is in the queue.
    if (getConnectStatus() != ConnectSucceed) return StatusInvalid;
    AVPacketQueue* queue = queueOf(Queue::Download, channel);
    if (queue == nullptr) return Failed;
    // The mutex is not held during this wait, since vodWakeReadDLFrameWait needs it to wake the
    // reader.
    const WyvRetError r = readAVDataImpl(queue, packet, timeoutMs);
    // A null packet is a wake-up and not a frame, so it returns before the count and cannot set
    // off a description change.
    if (r != Success || packet == nullptr) return r;
    std::lock_guard<std::mutex> lock(mutex_);
    DownloadSlot& slot = *downloads_[channel];
    // The count rises first, so the first frame looks up entry 1. An entry is erased once used and
    // will not apply again after a restart resets the count.
    auto next = slot.sdpAt.find(++slot.reads);
    if (next != slot.sdpAt.end()) {
        slot.sdp = next->second;
        slot.sdpAt.erase(next);
    }
    return Success;
}

WyvRetError ScriptedDevice::vodWakeReadDLFrameWait(int channel) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Wakes are counted even for a channel without a queue.
        ++downloadWakes_;
    }
    AVPacketQueue* queue = channel < 0 ? nullptr : queueOf(Queue::Download, static_cast<unsigned>(channel));
    // The null entry gives a waiting reader something to take. With frames queued the reader has
    // no need of it, and it would only turn up later as an empty read.
    if (queue && queue->isEmpty()) queue->push(nullptr);
    return Success;
}

// ---- set-up operations ----

bool ScriptedDevice::isConnectParaUsable() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (connectableSet_) return paraUsable_;
    }
    return DeviceAbstract::isConnectParaUsable();
}

bool ScriptedDevice::isConnectable() {
    std::lock_guard<std::mutex> lock(mutex_);
    // There is no fallback to the base class here, unlike in isConnectParaUsable: the stored value
    // counts even before setConnectable is called.
    return connectable_;
}

void ScriptedDevice::setConnectable(bool usable, bool connectable) {
    std::lock_guard<std::mutex> lock(mutex_);
    paraUsable_ = usable;
    connectable_ = connectable;
    connectableSet_ = true;
}

WyvRetError ScriptedDevice::rebootDevice(int channel) { return answer(Call(Slot::Reboot, channel)); }

WyvRetError ScriptedDevice::resetDevice(int channel, int mode) {
    Call call(Slot::Reset, channel);
    call.mode = mode;
    return answer(call);
}

WyvRetError ScriptedDevice::syncDeviceTime() { return answer(Call(Slot::SyncTime)); }

WyvRetError ScriptedDevice::lanSetNetwork(const char* nvrMac, const WyvNetPara& para) {
    Call call(Slot::LanSetNetwork);
    call.net = para;
    // A null address is logged as an empty string, as a std::string must not be built from a null
    // pointer.
    call.requester = nvrMac ? nvrMac : "";
    return answer(call);
}

WyvRetError ScriptedDevice::ptzControl(int channel, WyvPtzCommand command, int param1, int param2) {
    Call call(Slot::PtzControl, channel);
    call.mode = command;
    call.param1 = param1;
    call.param2 = param2;
    return answer(call);
}

// ---- firmware upgrade ----

void ScriptedDevice::scriptUpgrade(const UpgradeScript& script) {
    std::lock_guard<std::mutex> lock(mutex_);
    upgradeScript_ = script;
    upgradeScripted_ = true;
    // An earlier release is cancelled, so releaseUpgrade has to come after this call. It may come
    // before the upgrade reaches its hold, which then ends at once.
    upgradeReleased_ = false;
}

std::vector<ScriptedDevice::UpgradeCall> ScriptedDevice::upgradeCalls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return upgradeCalls_;
}

bool ScriptedDevice::waitForUpgradeHeld(int limitMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // False means that no upgrade reached its hold in time, for instance because its script does
    // not ask for one.
    return called_.wait_for(lock, std::chrono::milliseconds(limitMs), [&] { return upgradeHeld_; });
}

void ScriptedDevice::releaseUpgrade() {
    std::lock_guard<std::mutex> lock(mutex_);
    upgradeReleased_ = true;
    called_.notify_all();
}

WyvRetError ScriptedDevice::upgradeFirmware(const QByteArray& image, const WyvUpgradeProgressCallback& progress,
                                            int reset, int reboot, int noCheckOdm, int channel) {
    UpgradeScript script;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        upgradeCalls_.push_back(UpgradeCall{image, reset, reboot, noCheckOdm, channel});
        // The upgrade is logged here and not through answer(), so waitForCalls sees it, but the
        // hook does not run and the slot's scripts and defaults have no effect.
        calls_.push_back(Call(Slot::UpgradeFirmware, channel));
        called_.notify_all();
        // Without a script the device status is never touched and no progress is reported.
        if (!upgradeScripted_) return NotSupported;
        // The script is copied and not used up: a second upgrade plays the same steps. The copy
        // also lets the progress callbacks run without the lock.
        script = upgradeScript_;
    }
    // The status has to be set before the steps and the hold, because the hold takes any other
    // status as a sign that the upgrade was called off.
    setDevStatus(DevUpgrading);
    for (const auto& step : script.steps)
        if (progress) progress(step.first, step.second);
    WyvRetError result = script.result;
    if (script.hold) {
        std::unique_lock<std::mutex> lock(mutex_);
        upgradeHeld_ = true;
        called_.notify_all();
        // The work status is read every turn, as the transfer loops do.
        while (!upgradeReleased_) {
            // The status is read through a base-class method, so the lock is dropped around it.
            lock.unlock();
            const bool calledOff = getDevStatus() != DevUpgrading;
            lock.lock();
            if (calledOff) {
                // Calling the upgrade off replaces the scripted result; a release keeps it.
                result = NotSupported;
                break;
            }
            // A status change does not notify called_, so the wait is cut into turns of 10 ms; a
            // release wakes it sooner.
            called_.wait_for(lock, std::chrono::milliseconds(10));
        }
        upgradeHeld_ = false;
    }
    // This runs for every scripted upgrade, whether it was released, called off or not held at
    // all.
    setDevStatus(DevIdle);
    return result;
}

WyvRetError ScriptedDevice::registerAlarmCallback(unsigned channel, const WyvAlarmCallback& callback) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Each channel holds one callback: a new one replaces the old, and an empty one removes it.
    if (callback) {
        alarmCallbacks_[channel] = callback;
    } else {
        alarmCallbacks_.erase(channel);
    }
    return Success;
}

bool ScriptedDevice::raiseAlarm(unsigned channel, const WyvIPCAlarm& alarm) {
    WyvAlarmCallback callback;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = alarmCallbacks_.find(channel);
        if (found == alarmCallbacks_.end()) return false;
        // The callback is copied and called after the lock is released, so it may register or
        // remove callbacks on this device itself.
        callback = found->second;
    }
    // The alarm is delivered on the caller's thread, so the callback has finished when raiseAlarm
    // returns true.
    callback(alarm);
    return true;
}

bool ScriptedDevice::hasAlarmCallback(unsigned channel) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return alarmCallbacks_.count(channel) != 0;
}
