#include "core_lan/landeviceabstract.h"

LanDeviceAbstract::LanDeviceAbstract(int channelCount, int streamCount, bool withPlayback)
    : DeviceAbstract(channelCount, streamCount, withPlayback) {}

LanDeviceAbstract::~LanDeviceAbstract() = default;

WyvRetError LanDeviceAbstract::lanSetNetwork(const char*, const WyvNetPara&) { return NotSupported; }

WyvRetError LanDeviceAbstract::lanSetFactoryTestMode(int) { return NotSupported; }
