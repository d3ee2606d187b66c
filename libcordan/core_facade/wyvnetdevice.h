#pragma once
// WyvNetDevice: the exported face of one camera, a small value class. It
// shares one DeviceAbstract object chosen by protocol (3 cloud, 1 Drevik,
// 0 Tolvan, any other ONVIF) and forwards every call to it on the caller's
// thread. The object is registered where library callbacks find it (the
// LAN registry of the runtime it was made in, by its address; the cloud
// registry for cloud devices).
//
// Copies share the device object and one registration: the registration
// ends, in both registries, when the last copy made from the same
// construction goes, so a copy that goes early does not cut the others off
// from frames and states.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include "core_base/cordan_global.h"
#include "core_base/deviceabstract.h"
#include "core_cloud/qorv/qorvdeviceparam.h"
#include "core_runtime/cordanruntime.h"

struct VodDownloadPara;

class CORDAN_EXPORT WyvNetDevice {
public:
    // Makes the device object by protocol in `runtime` and registers it there.
    WyvNetDevice(WyvLanP2PCmdProto protocol = ProtoDrevik, int channelCount = 1, int streamCount = 2,
                 CordanRuntime& runtime = CordanRuntime::defaultRuntime());
    // Shares a ready device object made and registered by the caller (test
    // devices, a device already connected); nothing is registered here. A
    // null object makes every forward answer as for a missing device.
    explicit WyvNetDevice(const QSharedPointer<DeviceAbstract>& device);
    WyvNetDevice(const WyvNetDevice& other);
    WyvNetDevice& operator=(const WyvNetDevice& other);
    ~WyvNetDevice();

    QSharedPointer<DeviceAbstract> device() const { return device_; }
    WyvLanP2PCmdProto getCmdProtocol() const { return protocol_; }

    // ---- device files ----
    static WyvRetError checkConfigFile(const QString& path);
    static WyvRetError checkCustomFile(const QString& path);
    static WyvRetError checkFirmwareFile(QByteArray& image);
    static bool isConfigCustomFileModelMatched();

    // ---- the device interface's operations (resetDevice and ptzControl
    // take their arguments in the facade's order) ----
    QString getDebugTitle();
    QString serialNumber();
    WyvTransportProtocol getStreamProtocol();
    int getStreamCount();
    int getLensCount();
    int getChannelCount();
    int getStreamCountPerChannel();
    QStringList getRtspUrls();
    WyvRetError connect(int timeoutSeconds, int reserved);
    void disconnect();
    bool isConnectParaUsable();
    bool isConnectable();
    bool isNeedReconnect();
    WyvRetError enableMediaTransmit(int channel, int stream, bool on);
    WyvRetError requestVideoIFrame(int channel, int stream);
    WyvRetError startTalk(int channel);
    WyvRetError stopTalk(int channel);
    WyvRetError sendTalkData(char* data, int length, int channel);
    WyvRetError rebootDevice(int channel);
    WyvRetError resetDevice(int mode, int channel);
    WyvRetError clearCustomData();
    WyvRetError getDeviceTime(QDateTime& time);
    WyvRetError syncDeviceTime();
    WyvRetError setVideoEncoder(const WyvVideoPara& para);
    WyvRetError setVideoQualityHigh(const WyvVideoQualityHigh& para);
    WyvRetError setAudioEncoder(const WyvAudioPara& para);
    WyvRetError setVideoOSD(const WyvOSDPara& para);
    WyvRetError lanSetNetwork(const char* nvrMac, const WyvNetPara& para);
    WyvRetError lanSetFactoryTestMode(int mode);
    WyvRetError setQWT(const WyvQwtPara& para);
    WyvRetError setLamp(const WyvLampPara& para);
    WyvRetError setVideoColor(const WyvImagePara& para);
    WyvRetError setDefaultUser(const WyvAccountPara& para);
    WyvRetError setSystem(const WyvSystemPara& para);
    WyvRetError setSystemMaintenance(const WyvSystemMaintenance& para);
    WyvRetError setGB28181(const WyvGB28181Para& para);
    WyvRetError ptzControl(WyvPtzCommand command, int param1, int param2, int channel);
    WyvRetError getStorageDiskInfo(WyvStorageDisk& disk);
    WyvRetError formatStorageDisk(const WyvFormatProgressCallback& progress);
    WyvRetError factoryTestMic();
    WyvRetError factoryTestSpeaker();
    WyvRetError factoryTestIRCut(int on);
    WyvRetError factoryTestLamp(WyvLampType type);
    WyvRetError factoryTestAlarmIn();
    WyvRetError factoryTestAlarmOut();
    WyvRetError getFactoryTestWifiSignal(WyvWifiData& data);
    WyvRetError factoryTestMultiSensor();
    WyvRetError getFactoryTest4gSignal(Wyv4GSignal& signal);
    WyvRetError importConfigFile(const WyvImportProgressCallback& progress);
    WyvRetError importCustomFile(const WyvImportProgressCallback& progress);
    WyvRetError upgradeFirmware(const QByteArray& image, const WyvUpgradeProgressCallback& progress, int reset, int reboot, int noCheckOdm, int channel);
    WyvRetError vodQueryMonth(unsigned channel, const VodQueryMonth& query, int& result, int waitMs);
    WyvRetError vodQueryDay(unsigned channel, const VodQueryDay& query, QList<VodFragment>& fragments, int waitMs);
    WyvRetError vodStart(unsigned channel, const VodStartPara& para, unsigned& playbackId);
    WyvRetError vodStop(unsigned channel, unsigned playbackId);
    WyvRetError vodPause(unsigned channel, unsigned playbackId);
    WyvRetError vodResume(unsigned channel, unsigned playbackId);
    WyvRetError vodSeek(unsigned channel, unsigned playbackId, const QDateTime& to);
    WyvRetError vodSetSpeed(unsigned channel, unsigned playbackId, int speed);

    // ---- connection data, record, statuses, frames ----
    // setParam does nothing without a device object.
    void setParam(const QString& ip, int port);
    QString getIPAddr();
    QString getUserName();
    QString getPassword();
    QString getAlias();
    QString getGroupName();
    bool isLan();
    // False when the name is refused (see DeviceAbstract::setUserName) or
    // there is no device object; the stored name then stays as it was.
    bool setUserName(const QString& name);
    void setPassword(const QString& password);
    void setAlias(const QString& alias);
    void setGroupName(const QString& group);
    void setLan(bool lan);
    WyvDevSrchUserData getUserData();
    void setUserData(const WyvDevSrchUserData& record);
    WyvChannelStatus getConnectStatus();
    WyvDevStatus getDevStatus();
    void setDevStatus(WyvDevStatus status);
    QString getHttpUrl();
    WyvRetError getLiveCodecInfo(int channel, int stream, WyvVideoEncPara& video, WyvAudioEncPara& audio);
    WyvRetError setLiveCodecInfo(int channel, int stream, WyvVideoEncPara& video, WyvAudioEncPara& audio);
    WyvRetError vodGetCodecInfo(unsigned channel, WyvVideoEncPara& video, WyvAudioEncPara& audio, unsigned& fileId);
    WyvRetError readLiveFrame(int channel, int stream, AVPacket*& packet, int timeoutMs);
    WyvRetError vodReadFrame(unsigned channel, AVPacket*& packet, int timeoutMs);
    WyvRetError wakeReadLiveFrameWait(int channel, int stream);
    WyvRetError vodWakeReadFrameWait(int channel);
    bool isConfigFileModelMatched();
    bool isCustomFileModelMatched();
    bool isFirmwareFileModelMatched(const QByteArray& image);
    bool isProtocolSetChanged(int value);

    // ---- one kind only; any other kind answers without a call ----
    // Tolvan stream connections: 5; getStreamStatus 1; isStreamOpenable false.
    WyvRetError openStream(int channel, int stream, int connectTimeoutMs);
    void closeStream(int channel, int stream);
    WyvChannelStatus getStreamStatus(int channel, int stream);
    bool isStreamOpenable(int channel, int stream);
    WyvRetError resetConnectParam();
    WyvRetError resetStreamParam(int channel, int stream);
    WyvRetError setMediaDataTimeout(int channel, int stream, int timeout);
    // Drevik system information, alarms and recording downloads: 5.
    WyvRetError getSystemInfo(int channel, WyvDevSrchUserData& info);
    WyvRetError registerAlarmCallback(unsigned channel, const WyvAlarmCallback& callback);
    WyvRetError vodDownloadStart(unsigned channel, const VodDownloadPara& para, unsigned& downloadId);
    WyvRetError vodDownloadStop(unsigned channel, unsigned downloadId);
    WyvRetError vodGetDownloadSdp(unsigned channel, VodSdp& sdp);
    WyvRetError vodReadDLFrame(unsigned channel, AVPacket*& packet, int timeoutMs);
    WyvRetError vodWakeReadDLFrameWait(int channel);
    // Cloud: a zeroed record with empty texts; nothing; 1.
    QorvDeviceParam getParam();
    void setParam(const QorvDeviceParam& param);
    WyvRetError setVideoQos(int channel, int quality);

private:
    class Registration;

    QSharedPointer<DeviceAbstract> device_;
    WyvLanP2PCmdProto protocol_ = ProtoDrevik;
    QSharedPointer<Registration> registration_;
};
