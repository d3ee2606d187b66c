#pragma once
// A device with every pure operation stubbed out (5, "not supported"), so
// the base behaviour of DeviceAbstract can be tested on its own. It also
// opens the implementation hooks to the tests.
#include <memory>

#include "core_base/deviceabstract.h"

class StubDevice : public DeviceAbstract {
public:
    using DeviceAbstract::DeviceAbstract;
    using DeviceAbstract::findSlotByHandle;
    using DeviceAbstract::getSlotStreamStatus;
    using DeviceAbstract::setFormatProgressCallback;
    using DeviceAbstract::setHandle;
    using DeviceAbstract::setStreamHandle;
    using DeviceAbstract::setVodSdp;
    using DeviceAbstract::streamsPerChannelOfSlots;

    WyvRetError connect(int, int) override { return NotSupported; }
    void disconnect() override {}
    bool isConnectable() override { return false; }
    WyvRetError enableMediaTransmit(int, int, bool) override { return NotSupported; }
    WyvRetError requestVideoIFrame(int, int) override { return NotSupported; }
    WyvRetError startTalk(int) override { return NotSupported; }
    WyvRetError stopTalk(int) override { return NotSupported; }
    WyvRetError sendTalkData(int, char*, int) override { return NotSupported; }
    WyvRetError rebootDevice(int) override { return NotSupported; }
    WyvRetError resetDevice(int, int) override { return NotSupported; }
    WyvRetError clearCustomData() override { return NotSupported; }
    WyvRetError getDeviceTime(QDateTime&) override { return NotSupported; }
    WyvRetError syncDeviceTime() override { return NotSupported; }
    WyvRetError setVideoEncoder(const WyvVideoPara&) override { return NotSupported; }
    WyvRetError setVideoQualityHigh(const WyvVideoQualityHigh&) override { return NotSupported; }
    WyvRetError setAudioEncoder(const WyvAudioPara&) override { return NotSupported; }
    WyvRetError setVideoOSD(const WyvOSDPara&) override { return NotSupported; }
    WyvRetError lanSetNetwork(const char*, const WyvNetPara&) override { return NotSupported; }
    WyvRetError lanSetFactoryTestMode(int) override { return NotSupported; }
    WyvRetError setQWT(const WyvQwtPara&) override { return NotSupported; }
    WyvRetError setLamp(const WyvLampPara&) override { return NotSupported; }
    WyvRetError setVideoColor(const WyvImagePara&) override { return NotSupported; }
    WyvRetError setDefaultUser(const WyvAccountPara&) override { return NotSupported; }
    WyvRetError setSystem(const WyvSystemPara&) override { return NotSupported; }
    WyvRetError setSystemMaintenance(const WyvSystemMaintenance&) override { return NotSupported; }
    WyvRetError setGB28181(const WyvGB28181Para&) override { return NotSupported; }
    WyvRetError ptzControl(int, WyvPtzCommand, int, int) override { return NotSupported; }
    WyvRetError getStorageDiskInfo(WyvStorageDisk&) override { return NotSupported; }
    WyvRetError formatStorageDisk(const WyvFormatProgressCallback&) override { return NotSupported; }
    WyvRetError factoryTestMic() override { return NotSupported; }
    WyvRetError factoryTestSpeaker() override { return NotSupported; }
    WyvRetError factoryTestIRCut(int) override { return NotSupported; }
    WyvRetError factoryTestLamp(WyvLampType) override { return NotSupported; }
    WyvRetError factoryTestAlarmIn() override { return NotSupported; }
    WyvRetError factoryTestAlarmOut() override { return NotSupported; }
    WyvRetError getFactoryTestWifiSignal(WyvWifiData&) override { return NotSupported; }
    WyvRetError factoryTestMultiSensor() override { return NotSupported; }
    WyvRetError getFactoryTest4gSignal(Wyv4GSignal&) override { return NotSupported; }
    WyvRetError importConfigFile(const WyvImportProgressCallback&) override { return NotSupported; }
    WyvRetError importCustomFile(const WyvImportProgressCallback&) override { return NotSupported; }
    WyvRetError upgradeFirmware(const QByteArray&, const WyvUpgradeProgressCallback&, int, int, int,
                                int) override {
        return NotSupported;
    }
    WyvRetError vodQueryMonth(unsigned, const VodQueryMonth&, int&, int) override { return NotSupported; }
    WyvRetError vodQueryDay(unsigned, const VodQueryDay&, QList<VodFragment>&, int) override {
        return NotSupported;
    }
    WyvRetError vodStart(unsigned, const VodStartPara&, unsigned&) override { return NotSupported; }
    WyvRetError vodStop(unsigned, unsigned) override { return NotSupported; }
    WyvRetError vodPause(unsigned, unsigned) override { return NotSupported; }
    WyvRetError vodResume(unsigned, unsigned) override { return NotSupported; }
    WyvRetError vodSeek(unsigned, unsigned, const QDateTime&) override { return NotSupported; }
    WyvRetError vodSetSpeed(unsigned, unsigned, int) override { return NotSupported; }
    void onConnectResult(void*, WyvChannelStatus) override {}
};

// A connected device whose record's streams per channel match its slots, with
// every live slot switched on.
inline std::unique_ptr<StubDevice> connectedDevice(int channels, int streams, bool playback = false) {
    auto d = std::make_unique<StubDevice>(channels, streams, playback);
    d->setParam("10.1.2.3", 9101);
    WyvDevSrchUserData r;
    r.streamNumPerChannel = streams / channels;
    d->setUserData(r);
    d->setConnectStatus(ConnectSucceed);
    for (int i = 0; i < d->getLiveQueueCount(); ++i) d->setStreamEnabled(i, true);
    return d;
}
