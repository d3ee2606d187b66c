// Operations this device does not offer yet: each answers 5 and sends
// nothing. Each moves to the source of its own family once it is built.
#include "core_lan/drevikdeviceimpl.h"

WyvRetError DrevikDeviceImpl::setHeartbeatParam(unsigned, unsigned) { return NotSupported; }
WyvRetError DrevikDeviceImpl::rebootDevice(int) { return NotSupported; }
WyvRetError DrevikDeviceImpl::resetDevice(int, int) { return NotSupported; }
WyvRetError DrevikDeviceImpl::clearCustomData() { return NotSupported; }
WyvRetError DrevikDeviceImpl::getDeviceTime(QDateTime&) { return NotSupported; }
WyvRetError DrevikDeviceImpl::syncDeviceTime() { return NotSupported; }
WyvRetError DrevikDeviceImpl::setVideoEncoder(const WyvVideoPara&) { return NotSupported; }
WyvRetError DrevikDeviceImpl::setVideoQualityHigh(const WyvVideoQualityHigh&) { return NotSupported; }
WyvRetError DrevikDeviceImpl::setAudioEncoder(const WyvAudioPara&) { return NotSupported; }
WyvRetError DrevikDeviceImpl::setVideoOSD(const WyvOSDPara&) { return NotSupported; }
WyvRetError DrevikDeviceImpl::setQWT(const WyvQwtPara&) { return NotSupported; }
WyvRetError DrevikDeviceImpl::setLamp(const WyvLampPara&) { return NotSupported; }
WyvRetError DrevikDeviceImpl::setVideoColor(const WyvImagePara&) { return NotSupported; }
WyvRetError DrevikDeviceImpl::setDefaultUser(const WyvAccountPara&) { return NotSupported; }
WyvRetError DrevikDeviceImpl::setSystem(const WyvSystemPara&) { return NotSupported; }
WyvRetError DrevikDeviceImpl::setSystemMaintenance(const WyvSystemMaintenance&) { return NotSupported; }
WyvRetError DrevikDeviceImpl::setGB28181(const WyvGB28181Para&) { return NotSupported; }
WyvRetError DrevikDeviceImpl::getStorageDiskInfo(WyvStorageDisk&) { return NotSupported; }
WyvRetError DrevikDeviceImpl::formatStorageDisk(const WyvFormatProgressCallback&) { return NotSupported; }
WyvRetError DrevikDeviceImpl::factoryTestMic() { return NotSupported; }
WyvRetError DrevikDeviceImpl::factoryTestSpeaker() { return NotSupported; }
WyvRetError DrevikDeviceImpl::factoryTestIRCut(int) { return NotSupported; }
WyvRetError DrevikDeviceImpl::factoryTestLamp(WyvLampType) { return NotSupported; }
WyvRetError DrevikDeviceImpl::factoryTestAlarmIn() { return NotSupported; }
WyvRetError DrevikDeviceImpl::factoryTestAlarmOut() { return NotSupported; }
WyvRetError DrevikDeviceImpl::getFactoryTestWifiSignal(WyvWifiData&) { return NotSupported; }
WyvRetError DrevikDeviceImpl::factoryTestMultiSensor() { return NotSupported; }
WyvRetError DrevikDeviceImpl::getFactoryTest4gSignal(Wyv4GSignal&) { return NotSupported; }
WyvRetError DrevikDeviceImpl::importConfigFile(const WyvImportProgressCallback&) { return NotSupported; }
WyvRetError DrevikDeviceImpl::importCustomFile(const WyvImportProgressCallback&) { return NotSupported; }
WyvRetError DrevikDeviceImpl::upgradeFirmware(const QByteArray&, const WyvUpgradeProgressCallback&, int, int, int,
                                              int) {
    return NotSupported;
}
WyvRetError DrevikDeviceImpl::vodQueryMonth(unsigned, const VodQueryMonth&, int&, int) { return NotSupported; }
WyvRetError DrevikDeviceImpl::vodQueryDay(unsigned, const VodQueryDay&, QList<VodFragment>&, int) {
    return NotSupported;
}
WyvRetError DrevikDeviceImpl::vodStart(unsigned, const VodStartPara&, unsigned&) { return NotSupported; }
WyvRetError DrevikDeviceImpl::vodStop(unsigned, unsigned) { return NotSupported; }
WyvRetError DrevikDeviceImpl::vodPause(unsigned, unsigned) { return NotSupported; }
WyvRetError DrevikDeviceImpl::vodResume(unsigned, unsigned) { return NotSupported; }
WyvRetError DrevikDeviceImpl::vodSeek(unsigned, unsigned, const QDateTime&) { return NotSupported; }
WyvRetError DrevikDeviceImpl::vodSetSpeed(unsigned, unsigned, int) { return NotSupported; }
