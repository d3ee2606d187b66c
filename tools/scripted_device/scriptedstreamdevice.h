#pragma once
// ScriptedStreamDevice: a ScriptedDevice that also has per-stream
// connections, as a device on the Tolvan transport does. Each stream's
// status is what the test sets (1, connected, until set); opening and closing
// answer 5 and change nothing; resetting is recorded and scripted.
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
    // Recorded and answered as scripted (5 until set).
    WyvRetError resetConnectParam() override { return answer(Call(Slot::ResetConnectParam)); }
    WyvRetError resetStreamParam(int channel, int stream) override {
        return answer(Call(Slot::ResetStreamParam, channel, stream));
    }
    WyvRetError setMediaDataTimeout(int, int, int) override { return NotSupported; }

private:
    std::mutex statusMutex_;
    std::map<std::pair<int, int>, WyvChannelStatus> statuses_;
};
