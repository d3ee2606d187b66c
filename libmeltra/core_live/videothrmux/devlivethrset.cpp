#include "core_live/videothrmux/devlivethrset.h"

#include "core_facade/wyvnetdevice.h"
#include "core_live/dreviklivethread.h"
#include "core_live/ffrtsplivethread.h"
#include "core_live/qorvlivevideothread.h"
#include "core_live/tolvanlivethread.h"
#include "core_video/deviceinterface.h"
#include "meltralog.h"

namespace {

const char* const kTag = "(dvlvthrst)";

// Registered once for queued calls that carry a set.
const int kPtrSetType = qRegisterMetaType<PtrDevLiveThrSet>("PtrDevLiveThrSet");

// The live thread class of a stream transport; null for the others.
AbstractVideoThread* makeDeviceThread(WyvTransportProtocol transport) {
    switch (transport) {
    case TransRtsp:
        return new FFRtspLiveThread();
    case TransDrevik:
        return new DrevikLiveThread();
    case TransTolvan:
        return new TolvanLiveThread();
    case TransQorv:
        return new QorvLiveVideoThread();
    default:
        return nullptr;
    }
}

}  // namespace

DevLiveThrSet::DevLiveThrSet() { (void)kPtrSetType; }

DevLiveThrSet::~DevLiveThrSet() = default;

QSharedPointer<AbstractVideoThread> DevLiveThrSet::holdThread(AbstractVideoThread* thread) {
    return QSharedPointer<AbstractVideoThread>(thread, [](AbstractVideoThread* t) {
        if (t->isRunning()) {
            t->stop();
            t->wait();
        }
        delete t;
    });
}

int DevLiveThrSet::bindDevice(const QSharedPointer<WyvNetDevice>& device, WyvTransportProtocol transport) {
    if (device.isNull()) {
        MELTRA_ERROR(kTag) << QStringLiteral("dev in live thr set is null");
        return -1;
    }
    const WyvTransportProtocol own = device->getStreamProtocol();
    if (transport != own) {
        MELTRA_ERROR(kTag) << QStringLiteral("%1 --> trans proto %2 not match %3 in live thr set")
                                  .arg(device->getDebugTitle())
                                  .arg(static_cast<int>(transport))
                                  .arg(static_cast<int>(own));
        return -1;
    }
    // The count comes from the camera's search record and is not bounded
    // there; a negative one gives an empty set.
    const int count = std::max(0, device->getStreamCount());

    if (transport != TransDrevik && transport != TransTolvan && transport != TransQorv && transport != TransRtsp) {
        MELTRA_ERROR(kTag) << QStringLiteral("create stream thread err");
        return -1;
    }
    // No more threads than the device has streams to read: live slots for
    // the device protocols, addresses for RTSP. Each thread brings a decoder
    // and two writers.
    const QSharedPointer<DeviceAbstract> base = device->device();
    int streams = 0;
    if (!base.isNull()) streams = transport == TransRtsp ? int(base->getRtspUrls().size()) : base->getLiveQueueCount();
    if (count > streams) {
        MELTRA_ERROR(kTag) << QStringLiteral("create stream thread err");
        return -1;
    }

    Threads made;
    made.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        QSharedPointer<AbstractVideoThread> thread = holdThread(makeDeviceThread(transport));
        if (auto* withDevice = dynamic_cast<DeviceInterface*>(thread.data())) withDevice->bindDevice(device);
        made.push_back(thread);
    }

    std::lock_guard<std::mutex> guard(lock_);
    device_ = device;
    transport_ = transport;
    threads_ = std::move(made);
    return 0;
}

void DevLiveThrSet::unbindDevice() {
    for (const auto& thread : getChannelThreads()) {
        if (auto* withDevice = dynamic_cast<DeviceInterface*>(thread.data())) withDevice->unbindDevice();
    }
    Threads dropped;
    {
        std::lock_guard<std::mutex> guard(lock_);
        device_.clear();
        dropped.swap(threads_);
    }
    // The last references may delete threads; that waits, so outside the lock.
    dropped.clear();
}

DevLiveThrSet::Threads DevLiveThrSet::getChannelThreads() {
    std::lock_guard<std::mutex> guard(lock_);
    return threads_;
}

QSharedPointer<WyvNetDevice> DevLiveThrSet::getDevPtr() {
    std::lock_guard<std::mutex> guard(lock_);
    return device_;
}

WyvTransportProtocol DevLiveThrSet::getTransport() {
    std::lock_guard<std::mutex> guard(lock_);
    return transport_;
}

bool DevLiveThrSet::isOwned() {
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto& thread : threads_) {
        if (thread && thread->isOwned().load()) return true;
    }
    return false;
}

int DevLiveThrSet::referenceCount() {
    std::lock_guard<std::mutex> guard(lock_);
    int sum = 0;
    for (const auto& thread : threads_) {
        if (thread) sum += thread->referenceCount();
    }
    return sum;
}

void DevLiveThrSet::quit() {
    for (const auto& thread : getChannelThreads()) {
        if (thread) thread->stop();
    }
}

void DevLiveThrSet::wait() {
    for (const auto& thread : getChannelThreads()) {
        if (thread) thread->wait();
    }
}
