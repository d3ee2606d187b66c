/*
 * Holds one device's connection data, search record, statuses and stream slots, and moves received
 * frames into packet queues that readers empty. A live frame callback finds its slot, checks that
 * the stream is enabled, copies the frame into one packet and pushes it; the read methods pop from
 * the queues once the device counts as connected. deviceMutex_ guards the device's data,
 * playbackMutex_ the playback slots. Neither mutex is recursive and getDebugTitle locks
 * deviceMutex_, so a log line that names the device must be written without that mutex held.
 */
#include "core_base/deviceabstract.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <limits>

extern "C" {
#include <libavutil/error.h>
}

#include "core_base/avpacketqueue.h"
#include "core_base/cordanlog.h"
#include "core_base/rtspuserinfo.h"
#include "core_base/softwareversion.h"
#include "core_base/wyvavpacket.h"

namespace {

const char* const kTag = "(dvastt)";

QString pointerText(const void* p) { return QString::asprintf("%p", p); }

// A stream that outlived its slot would otherwise flood the log: each entry
// point reports an unknown handle only its first four times in the process.
bool firstFourTimes(std::atomic<int>& count) {
    // The counter stops at 4, so it cannot overflow however long the process runs. A failed
    // exchange reloads seen, and the loop condition then checks the limit again: with seen at 3
    // and two threads racing, one gets true and the other reads 4 and gets false.
    int seen = count.load();
    while (seen < 4) {
        if (count.compare_exchange_weak(seen, seen + 1)) return true;
    }
    return false;
}

// One counter for each entry point, so that a burst of unknown video handles does not use up the
// reports for audio or codec changes.
std::atomic<int> g_videoHandleMisses{0};
std::atomic<int> g_audioHandleMisses{0};
std::atomic<int> g_codecHandleMisses{0};

void reportUnknownHandle(std::atomic<int>& misses, void* streamHandle) {
    if (firstFourTimes(misses)) CORDAN_ERROR(kTag) << QString::asprintf("can not find handle %p", streamHandle);
}

// strnlen stops at the end of the array, so a field filled to its last byte without a terminator
// is still read within bounds.
QString textOf(const char* field, size_t capacity) { return QString::fromUtf8(field, int(strnlen(field, capacity))); }

// A copy of a member, or a new value for it, under the mutex that guards it.
template <class T>
T copyUnder(std::mutex& mutex, const T& member) {
    // The member comes in by reference, so it is read only after the lock is taken, and the
    // returned copy is made before the lock is released. The caller must not hold the mutex
    // already.
    std::lock_guard<std::mutex> lock(mutex);
    return member;
}

template <class T>
void storeUnder(std::mutex& mutex, T& member, const T& value) {
    std::lock_guard<std::mutex> lock(mutex);
    member = value;
}

// False as well when the record's text does not parse at all.
bool versionAtLeast(const WyvDevSrchUserData& record, const QVersionNumber& least) {
    // Works on a record the caller has already copied out, so the text is parsed without the
    // device mutex.
    const SoftwareVersion v = parseSoftwareVersion(record.softwareVersion, sizeof record.softwareVersion);
    return v.parsed && v.version >= least;
}

}  // namespace

// Builds all slots and their queues up front. With bad counts it returns before that, leaving both
// slot lists empty, so that later calls with an index fail their range check instead of reaching a
// slot.
DeviceAbstract::DeviceAbstract(int channelCount, int streamCount, bool withPlayback)
    : channelCount_(channelCount), streamCount_(streamCount) {
    registerDeviceRecordMetaTypes();
    if (channelCount < 1 || streamCount < channelCount) {
        CORDAN_ERROR(kTag) << QString("channelCount:%1, streamCount:%2").arg(channelCount).arg(streamCount);
        return;
    }
    // For example, 8 streams over 4 channels give 2. The check above keeps this at 1 or more and
    // rules out a division by zero.
    streamsPerChannel_ = streamCount / channelCount;
    // Sized once here and cleared only by the destructor: the frame path
    // indexes it without the device mutex.
    liveSlots_ = std::vector<LiveStreamSlot>(static_cast<size_t>(streamCount));
    for (LiveStreamSlot& slot : liveSlots_) slot.queue = std::make_unique<AVPacketQueue>(kQueueCapacity);
    // Without playback the two lists stay empty, and every playback call then finds its channel
    // out of range.
    if (withPlayback) {
        vodSdps_.resize(static_cast<size_t>(channelCount));
        vodSlots_.resize(static_cast<size_t>(channelCount));
        for (VodQueueSlot& slot : vodSlots_) slot.queue = std::make_unique<AVPacketQueue>(kQueueCapacity);
    }
}

DeviceAbstract::~DeviceAbstract() {
    // Device mutex first, playback mutex second. Code that needs both has to keep this order;
    // taking them the other way round could deadlock.
    std::lock_guard<std::mutex> lock(deviceMutex_);
    std::lock_guard<std::mutex> playbackLock(playbackMutex_);
    // Destroying a queue frees the packets it still holds.
    liveSlots_.clear();
    vodSlots_.clear();
    vodSdps_.clear();
    channelCount_ = 0;
}

// ---- virtual operations with a base body ----

QString DeviceAbstract::getCloudID() {
    // Held while the text is decoded, because the field is read in place; the returned string has
    // its own copy.
    std::lock_guard<std::mutex> lock(deviceMutex_);
    return textOf(userData_.cloudId, sizeof userData_.cloudId);
}

QString DeviceAbstract::getDebugTitle() { return getIPAddr(); }

QString DeviceAbstract::serialNumber() {
    std::lock_guard<std::mutex> lock(deviceMutex_);
    return textOf(userData_.serialNo, sizeof userData_.serialNo);
}

WyvTransportProtocol DeviceAbstract::getStreamProtocol() {
    // The tests run in order of precedence: a set with 0x80 gives TransDrevik whatever else it
    // holds, 0x04 alone gives TransRtsp, and 0x24 falls through to TransTolvan because 0x20
    // overrides 0x04.
    const int set = getNetProtocolSet();
    if (set & 0x80) return TransDrevik;
    if ((set & 0x04) && !(set & 0x20)) return TransRtsp;
    return TransTolvan;
}

// This getter and the two below answer from the search record, not from the constructor's counts.
// To bound a slot index use getLiveQueueCount, since the record can be replaced at any time while
// the slots keep their number.
int DeviceAbstract::getStreamCount() { return copyUnder(deviceMutex_, userData_.streamCount); }

int DeviceAbstract::getLensCount() { return copyUnder(deviceMutex_, userData_.lensCount); }

int DeviceAbstract::getChannelCount() { return copyUnder(deviceMutex_, userData_.channelNum); }

// Read on every frame by both the receive thread and the reader: the
// record's value is kept beside it where no mutex is needed.
int DeviceAbstract::getStreamCountPerChannel() { return recordStreamsPerChannel_.load(std::memory_order_relaxed); }

QStringList DeviceAbstract::getRtspUrls() {
    QString user, password, ip;
    int streams = 0, lenses = 0, port = 0;
    size_t slotCount = 0;
    {
        // Everything is copied in one locked section, so the name, password, address and counts
        // belong together even if a setter runs meanwhile. The texts are then built without
        // holding up other threads.
        std::lock_guard<std::mutex> lock(deviceMutex_);
        user = userName_;
        password = password_;
        ip = ip_;
        streams = userData_.streamCount;
        lenses = userData_.lensCount;
        port = userData_.rtspPort;
        slotCount = liveSlots_.size();
    }
    QStringList urls;
    // A search answer may give no lens at all; there is nothing to divide then.
    if (lenses < 1) return urls;
    // The count comes from the network: no more streams than this device has slots.
    if (streams < 0) streams = 0;
    // Negative counts must be zeroed before this cast: -1 as size_t would be huge and would come
    // out as slotCount instead of 0.
    if (static_cast<size_t>(streams) > slotCount) streams = static_cast<int>(slotCount);
    // Joined, not filled in with arg(): the encoded texts hold "%2F" and the like.
    const QString base = QStringLiteral("rtsp://") + RtspUserInfo::encode(user, password) + QLatin1Char('@') + ip +
                         QLatin1Char(':') + QString::number(port) + QStringLiteral("/stream");
    // With 4 streams and 2 lenses this is 2, and the paths end in stream1, stream2, stream11 and
    // stream12. The division drops a remainder, and fewer streams than lenses gives an empty list.
    const int perLens = streams / lenses;
    for (int i = 0; i < perLens; ++i) {
        for (int j = 1; j <= 2; ++j) {
            if (i == 0)
                urls << base + QString::number(j);
            else
                urls << base + QString::number(i) + QString::number(j);
        }
    }
    return urls;
}

bool DeviceAbstract::isConnectParaUsable() {
    // Only the empty text and these two addresses are refused; the syntax of any other text is not
    // checked.
    const QString ip = getIPAddr();
    return !ip.isEmpty() && ip != QLatin1String("0.0.0.0") && ip != QLatin1String("255.255.255.255");
}

bool DeviceAbstract::isNeedReconnect() {
    std::lock_guard<std::mutex> lock(deviceMutex_);
    // Compares the address in use with the one in the latest search record, so it turns true when
    // a search finds the device under another address, and false again once setParam stores that
    // address.
    return ip_ != textOf(userData_.address, sizeof userData_.address);
}

WyvRetError DeviceAbstract::setHeartbeatParam(unsigned, unsigned) { return Success; }

// ---- connection data ----

QString DeviceAbstract::getIPAddr() { return copyUnder(deviceMutex_, ip_); }

int DeviceAbstract::getPort() { return copyUnder(deviceMutex_, port_); }

QString DeviceAbstract::getUserName() { return copyUnder(deviceMutex_, userName_); }

QString DeviceAbstract::getPassword() { return copyUnder(deviceMutex_, password_); }

QString DeviceAbstract::getAlias() { return copyUnder(deviceMutex_, alias_); }

QString DeviceAbstract::getGroupName() { return copyUnder(deviceMutex_, groupName_); }

bool DeviceAbstract::isLan() { return copyUnder(deviceMutex_, lan_); }

void DeviceAbstract::setParam(const QString& ip, int port) {
    std::lock_guard<std::mutex> lock(deviceMutex_);
    ip_ = ip;
    port_ = port;
}

bool DeviceAbstract::setUserName(const QString& name) {
    // Checked before the mutex is taken, because the log line calls getDebugTitle, which locks it.
    // A refused name leaves the stored one as it was.
    if (!RtspUserInfo::isUsableUser(name)) {
        // The name itself stays out of the log, like the password.
        CORDAN_ERROR(kTag) << QString("%1 --> user name refused: a \":\" in it cannot pass RTSP Digest")
                                  .arg(getDebugTitle());
        return false;
    }
    storeUnder(deviceMutex_, userName_, name);
    return true;
}

void DeviceAbstract::setPassword(const QString& password) { storeUnder(deviceMutex_, password_, password); }

void DeviceAbstract::setAlias(const QString& alias) { storeUnder(deviceMutex_, alias_, alias); }

void DeviceAbstract::setGroupName(const QString& group) { storeUnder(deviceMutex_, groupName_, group); }

void DeviceAbstract::setLan(bool lan) { storeUnder(deviceMutex_, lan_, lan); }

// ---- search record ----

WyvDevSrchUserData DeviceAbstract::getUserData() { return copyUnder(deviceMutex_, userData_); }

void DeviceAbstract::setUserData(const WyvDevSrchUserData& record) {
    // The record, its lock-free copy of the streams per channel and the combined status change in
    // one locked section. The status has to be published again because statusFlag5 in the new
    // record feeds into it.
    std::lock_guard<std::mutex> lock(deviceMutex_);
    userData_ = record;
    recordStreamsPerChannel_.store(record.streamNumPerChannel, std::memory_order_relaxed);
    publishConnectStatus();
}

int DeviceAbstract::getNetProtocolSet() { return copyUnder(deviceMutex_, userData_.netProtocolSet); }

bool DeviceAbstract::isProtocolSetChanged(int value) { return value != getNetProtocolSet(); }

void DeviceAbstract::setStatusFlag(bool upgrading) {
    std::lock_guard<std::mutex> lock(deviceMutex_);
    // Holds only until the next setUserData, which replaces the whole record including this flag.
    userData_.statusFlag5 = upgrading ? 1 : 0;
    publishConnectStatus();
}

// ---- statuses ----

void DeviceAbstract::publishConnectStatus() {
    // Must run with deviceMutex_ held, after any change to connectStatus_, workStatus_ or
    // statusFlag5. A connected device whose record has the flag set shows as DeviceUpgrading,
    // unless workStatus_ is DevUpgrading; then it keeps ConnectSucceed. A device that is not
    // connected always shows its plain status.
    const bool othersUpgrade =
        connectStatus_ == ConnectSucceed && userData_.statusFlag5 != 0 && workStatus_ != DevUpgrading;
    effectiveStatus_.store(othersUpgrade ? DeviceUpgrading : connectStatus_, std::memory_order_release);
}

// Reads the published result without a lock, so a read of a frame can check it cheaply. It can
// differ from storedConnectStatus, which returns the status as it was set.
WyvChannelStatus DeviceAbstract::getConnectStatus() { return effectiveStatus_.load(std::memory_order_acquire); }

void DeviceAbstract::setConnectStatus(WyvChannelStatus status) {
    {
        std::lock_guard<std::mutex> lock(deviceMutex_);
        connectStatus_ = status;
        publishConnectStatus();
    }
    // Signalled only after the new status is published, so a waiter that looks again finds it.
    statusWait_.changed();
}

WyvDevStatus DeviceAbstract::getDevStatus() { return copyUnder(deviceMutex_, workStatus_); }

void DeviceAbstract::setDevStatus(WyvDevStatus status) {
    {
        std::lock_guard<std::mutex> lock(deviceMutex_);
        workStatus_ = status;
        publishConnectStatus();
    }
    statusWait_.changed();  // getConnectStatus's upgrade answer depends on it
}

void* DeviceAbstract::getHandle() { return copyUnder(deviceMutex_, handle_); }

void DeviceAbstract::setHandle(void* handle) { storeUnder(deviceMutex_, handle_, handle); }

void DeviceAbstract::storeConnection(void* handle, WyvChannelStatus status, bool disableStreams) {
    // The handle, the status and the disabled streams change under one lock, so code that holds
    // the mutex never sees the new handle with the old status. The enabled flags are atomic
    // because onLiveVideoData reads them without the mutex.
    std::lock_guard<std::mutex> lock(deviceMutex_);
    handle_ = handle;
    connectStatus_ = status;
    publishConnectStatus();
    if (disableStreams)
        for (LiveStreamSlot& slot : liveSlots_) slot.enabled = false;
    statusWait_.changed();
}

WyvChannelStatus DeviceAbstract::storedConnectStatus() { return copyUnder(deviceMutex_, connectStatus_); }

QString DeviceAbstract::getHttpUrl() {
    // Uses the address from the search record, not ip_. The fields are read directly, since a
    // getter would lock the same mutex again and block forever.
    std::lock_guard<std::mutex> lock(deviceMutex_);
    return QString("http://%1:%2/view/login.html")
        .arg(textOf(userData_.address, sizeof userData_.address))
        .arg(userData_.httpPort);
}

QVersionNumber DeviceAbstract::getSoftwareVersion() {
    std::lock_guard<std::mutex> lock(deviceMutex_);
    return parseSoftwareVersion(userData_.softwareVersion, sizeof userData_.softwareVersion).version;
}

// QVersionNumber compares segment by segment as numbers, so 1.9.45 ranks below 1.12.55, which a
// comparison of texts would get the wrong way round.
bool DeviceAbstract::isSwVersionAtLeast1_12_55() { return versionAtLeast(getUserData(), QVersionNumber(1, 12, 55)); }

bool DeviceAbstract::isSwVersionAtLeast1_09_45() { return versionAtLeast(getUserData(), QVersionNumber(1, 9, 45)); }

// ---- live slots ----

template <class Fn>
bool DeviceAbstract::withLiveSlot(long long index, int& size, Fn&& fn) {
    // fn runs with deviceMutex_ held, so it should only copy fields: calling a getter from it
    // would lock the mutex twice. The size is handed out even on failure, so the caller can log it
    // once the lock is gone.
    std::lock_guard<std::mutex> lock(deviceMutex_);
    size = static_cast<int>(liveSlots_.size());
    // The index is compared as long long, before any narrowing; a huge channel number therefore
    // fails here instead of wrapping round to a valid slot.
    if (index < 0 || index >= size) return false;
    fn(liveSlots_[static_cast<size_t>(index)]);
    return true;
}

template <class Fn>
bool DeviceAbstract::withLiveSlot(long long index, Fn&& fn) {
    int size = 0;
    return withLiveSlot(index, size, std::forward<Fn>(fn));
}

void DeviceAbstract::logSlotIndex(const char* format, long long index, int size) {
    // Calls getDebugTitle, which takes deviceMutex_, so it must be called after withLiveSlot has
    // returned and not from inside its function.
    CORDAN_ERROR(kTag) << QString(format).arg(getDebugTitle()).arg(index).arg(size);
}

int DeviceAbstract::getLiveQueueCount() {
    std::lock_guard<std::mutex> lock(deviceMutex_);
    return static_cast<int>(liveSlots_.size());
}

AVPacketQueue* DeviceAbstract::getLiveAVQueue(int index) {
    // Takes no mutex, since the list keeps its size from construction to destruction. The pointer
    // is borrowed: the slot owns the queue, and it is gone once the destructor clears the slots.
    // The -1 that liveIndexOf gives for bad numbers ends up here as null.
    const int size = static_cast<int>(liveSlots_.size());
    if (index >= 0 && index < size) return liveSlots_[static_cast<size_t>(index)].queue.get();
    logSlotIndex("%1 --> index=%2, size=%3", index, size);
    return nullptr;
}

bool DeviceAbstract::getStreamEnabled(int index) {
    bool enabled = false;
    int size = 0;
    if (withLiveSlot(index, size, [&](LiveStreamSlot& slot) { enabled = slot.enabled; })) return enabled;
    logSlotIndex("%1 --> index=%2, size=%3", index, size);
    return false;
}

void DeviceAbstract::setStreamEnabled(int index, bool enabled) {
    int size = 0;
    if (!withLiveSlot(index, size, [&](LiveStreamSlot& slot) { slot.enabled = enabled; }))
        logSlotIndex("%1 --> index=%2, size=%3", index, size);
}

void* DeviceAbstract::getStreamHandle(int index) {
    void* handle = nullptr;
    int size = 0;
    if (withLiveSlot(index, size, [&](LiveStreamSlot& slot) { handle = slot.streamHandle; })) return handle;
    logSlotIndex("%1 --> index = %2, size = %3", index, size);
    return nullptr;
}

void DeviceAbstract::setStreamHandle(int index, void* handle) {
    // An index outside the slots is ignored without a log line, unlike in setStreamEnabled.
    withLiveSlot(index, [&](LiveStreamSlot& slot) { slot.streamHandle = handle; });
}

void DeviceAbstract::setStreamStatus(int index, WyvChannelStatus status) {
    withLiveSlot(index, [&](LiveStreamSlot& slot) { slot.streamStatus = status; });
    statusWait_.changed();
}

bool DeviceAbstract::waitConnectStatus(WyvChannelStatus status, int timeoutMs) {
    return waitStatus([this] { return getConnectStatus(); }, status, timeoutMs, {}, nullptr);
}

bool DeviceAbstract::waitStreamStatus(int index, WyvChannelStatus status, int timeoutMs) {
    return waitStatus([this, index] { return getSlotStreamStatus(index); }, status, timeoutMs, {}, nullptr);
}

bool DeviceAbstract::waitStatus(const StatusChangeWait::Read& read, WyvChannelStatus status, int timeoutMs,
                                const StatusChangeWait::GiveUp& giveUp, WyvChannelStatus* last) {
    // A negative timeout becomes 0 here, whereas AVPacketQueue::pop takes a negative one as
    // waiting without limit. Code that passes one value to both must allow for that.
    return statusWait_.waitFor(read, status, std::chrono::milliseconds(std::max(0, timeoutMs)), giveUp, last);
}

void DeviceAbstract::wakeStatusWaits() { statusWait_.wake(); }

WyvChannelStatus DeviceAbstract::getSlotStreamStatus(int index) {
    // Stays StreamInvalid when the index has no slot. This is the read step of waitStreamStatus,
    // so a bad index is not logged here.
    WyvChannelStatus status = StreamInvalid;
    withLiveSlot(index, [&](LiveStreamSlot& slot) { status = slot.streamStatus; });
    return status;
}

void DeviceAbstract::resetLiveAVQueue(int index) {
    // Only the pointer is fetched under the mutex. The reset frees every queued packet, and doing
    // that under the lock would hold up all threads that need the device data.
    AVPacketQueue* queue = nullptr;
    withLiveSlot(index, [&](LiveStreamSlot& slot) { queue = slot.queue.get(); });
    if (queue) queue->reset();
}

int DeviceAbstract::streamsPerChannelOfSlots() { return copyUnder(deviceMutex_, streamsPerChannel_); }

long long DeviceAbstract::codecSlotIndex(int channel, int stream) {
    // Slots lie channel by channel: with 2 streams per channel, stream 1 of channel 3 is slot 7.
    // The factor is the constructor's division, while liveIndexOf takes its factor from the search
    // record. The 64-bit product cannot overflow for any two int values.
    return static_cast<long long>(stream) + static_cast<long long>(channel) * streamsPerChannelOfSlots();
}

WyvRetError DeviceAbstract::getLiveCodecInfo(int channel, int stream, WyvVideoEncPara& video,
                                             WyvAudioEncPara& audio) {
    const long long index = codecSlotIndex(channel, stream);
    int size = 0;
    // Both sets are copied under one lock, so the video and audio values come from the same
    // update. On InvalidParam the caller's variables are left untouched.
    if (withLiveSlot(index, size, [&](LiveStreamSlot& slot) {
            video = slot.video;
            audio = slot.audio;
        }))
        return Success;
    logSlotIndex("%1 --> index: %2, size: %3", index, size);
    return InvalidParam;
}

WyvRetError DeviceAbstract::setLiveCodecInfo(int channel, int stream, const WyvVideoEncPara& video,
                                             const WyvAudioEncPara& audio) {
    const long long index = codecSlotIndex(channel, stream);
    int size = 0;
    if (withLiveSlot(index, size, [&](LiveStreamSlot& slot) {
            slot.video = video;
            slot.audio = audio;
        }))
        return Success;
    logSlotIndex("%1 --> index: %2, size: %3", index, size);
    return InvalidParam;
}

// ---- playback slots ----

AVPacketQueue* DeviceAbstract::getVodAVQueue(unsigned channel) {
    std::lock_guard<std::mutex> lock(playbackMutex_);
    // Channels are unsigned, so a negative number converted on the way in becomes huge and fails
    // this check. The pointer is borrowed and is used after the lock is released, so it must not
    // outlive the device.
    return channel < vodSlots_.size() ? vodSlots_[channel].queue.get() : nullptr;
}

bool DeviceAbstract::getVodStreamEnabled(unsigned channel) {
    std::lock_guard<std::mutex> lock(playbackMutex_);
    return channel < vodSlots_.size() && vodSlots_[channel].enabled;
}

void DeviceAbstract::setVodStreamEnabled(unsigned channel, bool enabled) {
    std::lock_guard<std::mutex> lock(playbackMutex_);
    if (channel < vodSlots_.size()) vodSlots_[channel].enabled = enabled;
}

void DeviceAbstract::resetVodAVQueue(unsigned channel) {
    AVPacketQueue* queue = getVodAVQueue(channel);
    if (queue) queue->reset();
}

WyvRetError DeviceAbstract::setVodSdp(unsigned channel, const VodSdp& sdp) {
    std::lock_guard<std::mutex> lock(playbackMutex_);
    if (channel >= vodSdps_.size()) return InvalidParam;
    vodSdps_[channel] = sdp;
    return Success;
}

WyvRetError DeviceAbstract::getVodSdp(unsigned channel, VodSdp& sdp) {
    std::lock_guard<std::mutex> lock(playbackMutex_);
    if (channel >= vodSdps_.size()) return InvalidParam;
    sdp = vodSdps_[channel];
    return Success;
}

WyvRetError DeviceAbstract::vodGetCodecInfo(unsigned channel, WyvVideoEncPara& video, WyvAudioEncPara& audio,
                                            unsigned& fileId) {
    // Kept outside the locked block for the log line below, which must wait until playbackMutex_
    // is released: getDebugTitle takes deviceMutex_, and the destructor locks the two in the
    // opposite order.
    size_t size = 0;
    {
        std::lock_guard<std::mutex> lock(playbackMutex_);
        size = vodSdps_.size();
        if (channel < size) {
            const VodSdp& s = vodSdps_[channel];
            splitVodSdp(s, video, audio);
            fileId = static_cast<unsigned>(s.fileId);
            return Success;
        }
    }
    CORDAN_WARNING(kTag) << QString("%1 --> channel %2 <> %3").arg(getDebugTitle()).arg(channel).arg(size);
    return Failed;
}

// ---- frame entry points ----

int DeviceAbstract::findSlotByHandle(void* streamHandle) {
    // One lock per step, so a long scan never holds up the other threads.
    for (size_t i = 0;; ++i) {
        // The size is checked again under each lock. The lowest matching slot wins, and because
        // the lock is dropped on return, the handle may already have moved when the caller uses
        // the index.
        std::lock_guard<std::mutex> lock(deviceMutex_);
        if (i >= liveSlots_.size()) return -1;
        if (liveSlots_[i].streamHandle == streamHandle) return static_cast<int>(i);
    }
}

int DeviceAbstract::liveIndexOf(int channel, int stream) {
    // The numbers come from library callbacks: no product may overflow.
    const long long index =
        static_cast<long long>(stream) + static_cast<long long>(channel) * getStreamCountPerChannel();
    // With 3 streams per channel, stream 1 of channel 2 gives 7. Only negative or oversized
    // results become -1; whether the slot exists is left to the caller.
    if (index < 0 || index > std::numeric_limits<int>::max()) return -1;
    return static_cast<int>(index);
}

bool DeviceAbstract::frameSlotIndex(void* streamHandle, int channel, int stream, int& index) {
    // True here means that the numbers were usable as a key, not that the slot exists: the index
    // may be -1 or too large, and both frame callbacks check the range afterwards. Only when a
    // number is negative is the slot searched by handle, which costs one lock per slot.
    if (channel >= 0 && stream >= 0) {
        index = liveIndexOf(channel, stream);
        return true;
    }
    index = findSlotByHandle(streamHandle);
    return index >= 0;
}

void DeviceAbstract::onLiveVideoData(void* streamHandle, int channel, int stream, WyvVideoFrame* frame) {
    int index = 0;
    if (!frameSlotIndex(streamHandle, channel, stream, index)) {
        reportUnknownHandle(g_videoHandleMisses, streamHandle);
        return;
    }

    // The slot is used without the device mutex: the list does not change size and the enabled
    // flag is atomic. When channel and stream are given, an accepted video frame therefore never
    // waits for a thread that holds the device data.
    const int size = static_cast<int>(liveSlots_.size());
    if (index < 0 || index >= size) {
        logSlotIndex("%1 --> index = %2, size = %3", index, size);
        return;
    }
    const LiveStreamSlot& slot = liveSlots_[static_cast<size_t>(index)];
    AVPacketQueue* const queue = slot.queue.get();
    if (!slot.enabled.load(std::memory_order_acquire)) {
        CORDAN_DEBUG(kTag) << QString("drop video data: video disabled(%1)[index%2] %3")
                                  .arg(pointerText(streamHandle))
                                  .arg(index)
                                  .arg(getDebugTitle());
        return;
    }
    if (!queue) {
        CORDAN_ERROR(kTag) << QString("%1:%2 --> av pkt queue is null when video come in")
                                  .arg(getDebugTitle())
                                  .arg(stream);
        return;
    }
    // The frame is copied into a packet during this call, so the queue keeps no pointer into the
    // callback's buffer.
    if (handleReceivedVideoData(queue, frame) == -1)
        CORDAN_WARNING(kTag) << QString("%1:%2 --> handle recv live video err").arg(getDebugTitle()).arg(stream);
}

void DeviceAbstract::onLiveAudioData(void* streamHandle, int channel, int stream, WyvAudioFrame* frame) {
    int index = 0;
    if (!frameSlotIndex(streamHandle, channel, stream, index)) {
        reportUnknownHandle(g_audioHandleMisses, streamHandle);
        return;
    }
    // An index outside the slots is reported by getStreamEnabled itself.
    if (!getStreamEnabled(index)) return;
    AVPacketQueue* queue = getLiveAVQueue(index);
    if (!queue) {
        CORDAN_ERROR(kTag) << QString("%1:%2 --> av queue is null when video come in")
                                  .arg(getDebugTitle())
                                  .arg(stream);
        return;
    }
    if (handleReceivedAudioData(queue, frame) == -1)
        CORDAN_WARNING(kTag) << QString("%1:%2 --> handle recv live audio err").arg(getDebugTitle()).arg(stream);
}

void DeviceAbstract::onCodecChanged(void* streamHandle, const WyvVideoEncPara& video, const WyvAudioEncPara& audio,
                                    int index) {
    // An index of 0 or more is used as it is; a negative one means that the slot has to be found
    // by its handle.
    if (index < 0) {
        index = findSlotByHandle(streamHandle);
        if (index < 0) {
            reportUnknownHandle(g_codecHandleMisses, streamHandle);
            return;
        }
    }
    int size = 0;
    if (withLiveSlot(index, size, [&](LiveStreamSlot& slot) {
            slot.video = video;
            slot.audio = audio;
        }))
        return;
    // The index comes from a camera's text: one outside the slots is dropped.
    logSlotIndex("%1 --> index = %2, size = %3", index, size);
}

void DeviceAbstract::setFormatProgressCallback(const WyvFormatProgressCallback& progress) { storeUnder(deviceMutex_, formatProgress_, progress); }

void DeviceAbstract::onFormatProgress(void*, int progress) {
    // The callback is copied and then run without the mutex, so it may call methods of this device
    // that lock it, or set another callback, without a deadlock. An unset one is skipped.
    WyvFormatProgressCallback callback;
    {
        std::lock_guard<std::mutex> lock(deviceMutex_);
        callback = formatProgress_;
    }
    if (callback) callback(progress);
}

// ---- frame writers ----

// The one copy of a frame: alloc, buffer of length + 56, header and bytes.
// Returns null after logging the failed step.
AVPacket* DeviceAbstract::makeFramePacket(const WyvFrameHeader& header, const uint8_t* bytes) {
    AVPacket* packet = wyvav_packet_alloc();
    if (!packet) {
        CORDAN_ERROR(kTag) << QString("%1 --> alloc packet fail").arg(getDebugTitle());
        return nullptr;
    }
    // In 64 bits: a length near 4 GiB must not wrap into a small buffer.
    const long long size = static_cast<long long>(header.length) + WyvFramePacketOverhead;
    // A total above the int range never reaches the allocator; it takes the same error path as a
    // failed allocation, which frees the empty packet.
    const int rc = size > std::numeric_limits<int>::max() ? AVERROR(EINVAL)
                                                          : wyvav_new_packet(packet, static_cast<int>(size));
    if (rc != 0) {
        CORDAN_ERROR(kTag) << QString("%1 --> new packet err %2").arg(getDebugTitle()).arg(rc);
        wyvav_packet_free(&packet);
        return nullptr;
    }
    wyvWriteFramePacket(packet->data, header, bytes);
    return packet;
}

int DeviceAbstract::queueFrame(AVPacketQueue* queue, const WyvFrameHeader& header, const uint8_t* bytes,
                               const char* fullText) {
    // A null pointer with length 0 passes and yields a packet that holds only the header.
    if (!bytes && header.length > 0) return -1;  // a length without bytes
    // An early look that saves allocating and copying a frame the queue would refuse. It reserves
    // nothing: another push can take the last place in between, so the result of push still
    // counts.
    if (queue->isFull()) {
        CORDAN_ERROR(kTag) << QString(fullText).arg(getDebugTitle()).arg(header.length);
        return -1;
    }
    AVPacket* packet = makeFramePacket(header, bytes);
    if (!packet) return -1;
    if (queue->push(packet) != 0) {
        CORDAN_ERROR(kTag) << QString(fullText).arg(getDebugTitle()).arg(header.length);
        // A refused push leaves the packet with this method, so it has to be freed here. After a
        // successful push it belongs to the queue and must not be touched again.
        wyvav_packet_free(&packet);
        return -1;
    }
    return 0;
}

int DeviceAbstract::handleReceivedVideoData(AVPacketQueue* queue, WyvVideoFrame* frame) {
    if (!queue || !frame) return -1;
    return queueFrame(queue, wyvVideoFrameHeader(*frame), frame->data, "%1 --> video buf is full (%2)");
}

int DeviceAbstract::handleReceivedAudioData(AVPacketQueue* queue, WyvAudioFrame* frame) {
    if (!queue || !frame) return -1;
    return queueFrame(queue, wyvAudioFrameHeader(*frame), frame->data, "%1 --> audio buf is full (%2)");
}

// ---- readers ----

WyvRetError DeviceAbstract::readAVDataImpl(AVPacketQueue* queue, AVPacket*& packet, int timeoutMs) {
    if (!queue) return Failed;
    // Maps the queue's codes: 0 to Success, -2 to ReadTimeout and -1 to Failed. Success can come
    // with a null packet, from a wake-up marker or a reset, so a reader must test the pointer. A
    // packet that is not null now belongs to the reader.
    const int rc = queue->pop(packet, timeoutMs);
    if (rc == 0) return Success;
    if (rc == -2) {
        CORDAN_INFO(kTag) << QString("%1 --> read frame timeout %2 ms").arg(getDebugTitle()).arg(timeoutMs);
        return ReadTimeout;
    }
    return Failed;
}

WyvRetError DeviceAbstract::readLiveFrame(int channel, int stream, AVPacket*& packet, int timeoutMs) {
    const WyvChannelStatus status = getConnectStatus();
    // This is the combined status, so reading is also refused while it shows DeviceUpgrading. The
    // packet variable is not changed in that case.
    if (status != ConnectSucceed) {
        CORDAN_ERROR(kTag) << QString("%1 --> connect status : %2").arg(getDebugTitle()).arg(int(status));
        return StatusInvalid;
    }
    const WyvRetError rc = readAVDataImpl(getLiveAVQueue(liveIndexOf(channel, stream)), packet, timeoutMs);
    if (rc != Success)
        CORDAN_WARNING(kTag) << QString("%1:%2 --> read live frame fail %3")
                                    .arg(getDebugTitle())
                                    .arg(stream)
                                    .arg(int(rc));
    return rc;
}

WyvRetError DeviceAbstract::vodReadFrame(unsigned channel, AVPacket*& packet, int timeoutMs) {
    const WyvChannelStatus status = getConnectStatus();
    if (status != ConnectSucceed) {
        CORDAN_ERROR(kTag) << QString("%1 --> vod read frame connet status %2 is invalid")
                                  .arg(getDebugTitle())
                                  .arg(int(status));
        return StatusInvalid;
    }
    // A channel without a playback slot gives a null queue, which readAVDataImpl turns into
    // Failed.
    const WyvRetError rc = readAVDataImpl(getVodAVQueue(channel), packet, timeoutMs);
    if (rc != Success)
        CORDAN_WARNING(kTag) << QString("%1:%2 --> read vod frame fail %3")
                                    .arg(getDebugTitle())
                                    .arg(channel)
                                    .arg(int(rc));
    return rc;
}

WyvRetError DeviceAbstract::wakeReadLiveFrameWait(int channel, int stream) {
    AVPacketQueue* queue = getLiveAVQueue(liveIndexOf(channel, stream));
    // A null entry ends the wait of a reader that is blocked on an empty queue; its read then
    // returns Success with null. With packets queued there is no need for a marker, because a
    // reader can take one of them at once.
    if (queue && queue->isEmpty()) queue->push(nullptr);
    return Success;
}

WyvRetError DeviceAbstract::vodWakeReadFrameWait(int channel) {
    // The sign is tested before the cast, so a negative channel does nothing. Success is returned
    // in every case, even when there was no queue to wake.
    AVPacketQueue* queue = channel < 0 ? nullptr : getVodAVQueue(static_cast<unsigned>(channel));
    if (queue && queue->isEmpty()) queue->push(nullptr);
    return Success;
}
