#pragma once
// ScriptedStreamDevice: a ScriptedDevice that also has per-stream
// connections, as a device on the Tolvan transport does. Each stream's
// status is what the test sets (1, connected, until set); opening, closing
// and resetting answer 5 and change nothing.
#include <map>
#include <mutex>
#include <utility>

#include "core_base/wyvdevicekindops.h"
#include "scripted_device/scripteddevice.h"

class ScriptedStreamDevice : public ScriptedDevice, public WyvStreamConnectionOps {
public:
    ScriptedStreamDevice(int channelCount, int streamCount);

    void setStreamStatusOf(int channel, int stream, WyvChannelStatus status);

    WyvRetError openStream(int, int, int) override { return NotSupported; }
    void closeStream(int, int) override {}
    WyvChannelStatus getStreamStatus(int channel, int stream) override;
    bool isStreamOpenable(int, int) override { return false; }
    WyvRetError resetConnectParam() override { return NotSupported; }
    WyvRetError resetStreamParam(int, int) override { return NotSupported; }
    WyvRetError setMediaDataTimeout(int, int, int) override { return NotSupported; }

private:
    std::mutex statusMutex_;
    std::map<std::pair<int, int>, WyvChannelStatus> statuses_;
};
