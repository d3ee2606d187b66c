/*
 * Keeps a status per channel and stream pair behind a mutex, so one thread may set it while
 * another reads it.
 */
#include "scripted_device/scriptedstreamdevice.h"

ScriptedStreamDevice::ScriptedStreamDevice(int channelCount, int streamCount)
    : ScriptedDevice(channelCount, streamCount) {
    setTransport(TransTolvan);
}

void ScriptedStreamDevice::setStreamStatusOf(int channel, int stream, WyvChannelStatus status) {
    std::lock_guard<std::mutex> lock(statusMutex_);
    statuses_[{channel, stream}] = status;
}

WyvChannelStatus ScriptedStreamDevice::getStreamStatus(int channel, int stream) {
    std::lock_guard<std::mutex> lock(statusMutex_);
    // find() instead of operator[], so asking about an unset pair stores no entry.
    auto it = statuses_.find({channel, stream});
    return it == statuses_.end() ? ConnectSucceed : it->second;
}
