#pragma once
// LanDeviceAbstract: the base of the LAN camera devices (Drevik, Tolvan). It
// adds no member; it is where the two operations that configure a camera
// found by a LAN search, without a session, belong (slots 30 and 31).
#include "core_base/deviceabstract.h"

class CORDAN_EXPORT LanDeviceAbstract : public DeviceAbstract {
public:
    LanDeviceAbstract(int channelCount, int streamCount, bool withPlayback);
    ~LanDeviceAbstract() override;

    // Not offered yet: 5, nothing sent.
    WyvRetError lanSetNetwork(const char* mac, const WyvNetPara& para) override;  // 30
    WyvRetError lanSetFactoryTestMode(int mode) override;                          // 31
};
