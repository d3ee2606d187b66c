#pragma once
// The operations only one device kind has. The facade asks a device object
// for these interfaces instead of for its concrete class, so any device,
// test devices included, can answer them by implementing the interface.
#include "core_base/devicecallbacks.h"
#include "core_base/devicerecords.h"
#include "core_base/devicevaluetypes.h"

struct AVPacket;
struct VodDownloadPara;
struct QorvDeviceParam;

// A device with a connection of its own per stream (Tolvan).
class WyvStreamConnectionOps {
public:
    virtual ~WyvStreamConnectionOps() = default;
    virtual WyvRetError openStream(int channel, int stream, int connectTimeoutMs) = 0;
    virtual void closeStream(int channel, int stream) = 0;
    virtual WyvChannelStatus getStreamStatus(int channel, int stream) = 0;
    virtual bool isStreamOpenable(int channel, int stream) = 0;
    virtual WyvRetError resetConnectParam() = 0;
    virtual WyvRetError resetStreamParam(int channel, int stream) = 0;
    virtual WyvRetError setMediaDataTimeout(int channel, int stream, int timeoutMs) = 0;
};

// A device with system information, alarm callbacks and recording
// downloads (Drevik).
class WyvRecordingDownloadOps {
public:
    virtual ~WyvRecordingDownloadOps() = default;
    virtual WyvRetError getSystemInfo(int channel, WyvDevSrchUserData& info) = 0;
    virtual WyvRetError registerAlarmCallback(unsigned channel, const WyvAlarmCallback& callback) = 0;
    virtual WyvRetError vodDownloadStart(unsigned channel, const VodDownloadPara& para, unsigned& downloadId) = 0;
    virtual WyvRetError vodDownloadStop(unsigned channel, unsigned downloadId) = 0;
    virtual WyvRetError vodGetDownloadSdp(unsigned channel, VodSdp& sdp) = 0;
    virtual WyvRetError vodReadDLFrame(unsigned channel, AVPacket*& packet, int timeoutMs) = 0;
    virtual WyvRetError vodWakeReadDLFrameWait(int channel) = 0;
};

// A cloud device: its account record and the stream quality set through
// the agent (0 done, 1 failed).
class WyvCloudDeviceOps {
public:
    virtual ~WyvCloudDeviceOps() = default;
    virtual QorvDeviceParam getParam() = 0;
    virtual void setParam(const QorvDeviceParam& param) = 0;
    virtual WyvRetError setVideoQos(int channel, int quality) = 0;
};
