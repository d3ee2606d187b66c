#pragma once
// A device with every protocol operation unanswered (5, "not supported"), so
// the base behaviour of DeviceAbstract can be tested on its own: the scripted
// test device of tools/scripted_device with no script, and the
// implementation hooks open to the tests.
#include <memory>

#include "scripted_device/scripteddevice.h"

class StubDevice : public ScriptedDevice {
public:
    using ScriptedDevice::ScriptedDevice;
    using DeviceAbstract::storeConnection;
};

// A connected device whose record's streams per channel match its slots, with
// every live slot switched on.
template <class Device = StubDevice>
std::unique_ptr<Device> connectedDevice(int channels, int streams, bool playback = false) {
    auto d = std::make_unique<Device>(channels, streams, playback);
    d->setParam("10.1.2.3", 9101);
    WyvDevSrchUserData r;
    r.streamNumPerChannel = streams / channels;
    d->setUserData(r);
    d->setConnectStatus(ConnectSucceed);
    for (int i = 0; i < d->getLiveQueueCount(); ++i) d->setStreamEnabled(i, true);
    return d;
}
