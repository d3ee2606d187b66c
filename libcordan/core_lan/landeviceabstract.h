#pragma once
// LanDeviceAbstract: the base of the LAN camera devices (Drevik, Tolvan). It
// keeps the parts of the runtime the device was made in, and configures a camera found by a LAN search without a
// session, whatever the camera's address, through the library whose search
// found it (the search record's source and peer): the network settings
// (slot 30) and the factory-test mode (slot 31). Both block for the
// library's request time; the device mutex is held only while the record is
// copied. Log lines carry the tag "(ldvastt)".
#include "core_base/deviceabstract.h"
#include "core_lan/lancontext.h"

class CORDAN_EXPORT LanDeviceAbstract : public DeviceAbstract {
public:
    LanDeviceAbstract(int channelCount, int streamCount, bool withPlayback, const LanContext& lan);
    ~LanDeviceAbstract() override;

    const LanContext& lanContext() const { return lan_; }

    // 0; 9 when the settings text cannot be built (a password that cannot
    // be protected); 11 when the library or the camera refuses.
    WyvRetError lanSetNetwork(const char* nvrMac, const WyvNetPara& para) override;  // 30
    // 0; 1 for a camera found by Tolvan UDP search without a usable
    // address (nothing sent); 11 when the library or the camera refuses.
    WyvRetError lanSetFactoryTestMode(int mode) override;  // 31

protected:
    // Syncs the camera's time on the runtime's follow-up thread, so that a
    // library's report thread never waits for the camera's answer.
    void syncTimeLater();

private:
    const LanContext lan_;
};
