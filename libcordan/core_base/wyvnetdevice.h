#pragma once
// WyvNetDevice: the exported face of one camera. It shares one DeviceAbstract
// object and forwards every call to it; copies share the same object.
//
// This is the facade's first piece: construction over a device object made
// elsewhere, and the forwards the audio/video library reads frames through.
// Construction by protocol and the registries come with the LAN front end.
#include <QSharedPointer>
#include <QString>

#include "core_base/cordan_global.h"
#include "core_base/devicerecords.h"
#include "core_base/devicevaluetypes.h"

class DeviceAbstract;
struct AVPacket;

class CORDAN_EXPORT WyvNetDevice {
public:
    // Shares a ready device object; null is refused by the caller's checks
    // (every forward then answers as for a missing device).
    explicit WyvNetDevice(const QSharedPointer<DeviceAbstract>& device);

    QSharedPointer<DeviceAbstract> device() const { return device_; }

    QString getDebugTitle();
    QString serialNumber();
    WyvTransportProtocol getStreamProtocol();
    int getStreamCount();
    int getChannelCount();
    int getStreamCountPerChannel();
    WyvRetError enableMediaTransmit(int channel, int stream, bool on);
    WyvRetError requestVideoIFrame(int channel, int stream);
    WyvRetError startTalk(int channel);
    WyvRetError stopTalk(int channel);
    WyvRetError sendTalkData(char* data, int length, int channel);

    QString getIPAddr();
    WyvChannelStatus getConnectStatus();
    // The stream's own connection state for a Tolvan device; 1 for every other kind.
    WyvChannelStatus getStreamStatus(int channel, int stream);
    WyvRetError getLiveCodecInfo(int channel, int stream, WyvVideoEncPara& video, WyvAudioEncPara& audio);
    WyvRetError setLiveCodecInfo(int channel, int stream, WyvVideoEncPara& video, WyvAudioEncPara& audio);
    WyvRetError readLiveFrame(int channel, int stream, AVPacket*& packet, int timeoutMs);
    WyvRetError wakeReadLiveFrameWait(int channel, int stream);

private:
    QSharedPointer<DeviceAbstract> device_;
};
