#pragma once
// The process-wide camera-protocol libraries as a LAN front end sees them.
// libdrevik and libtolvan have one start and one callback table for the
// whole process; whoever implements this (the runtime) starts each library
// for its first user, stops it after its last one, and routes the
// libraries' callbacks to the front end whose registry holds the device.
#include <cstdint>

#include <drevik/drevik.h>
#include <drevik/drevik_sadp.h>

class WyvLanNetSdkImpl;

class LanLibraries {
public:
    virtual ~LanLibraries() = default;
    // The library's own result (MIRV_RET_SUCCESS, TOLVAN_OK when started or
    // already started for another user).
    virtual int acquireDrevik(WyvLanNetSdkImpl& user) = 0;
    virtual void releaseDrevik(WyvLanNetSdkImpl& user) = 0;
    virtual int acquireTolvan(WyvLanNetSdkImpl& user, const char* name, int maxConnections, int autoReconnect,
                              int reconnectIntervalSeconds) = 0;
    virtual void releaseTolvan(WyvLanNetSdkImpl& user) = 0;
    virtual int startTolvanLanService(uint32_t kinds) = 0;
    // The entry points handed to the search library through the monitor.
    virtual drevik_sadp_msg_callback searchEntry() const = 0;
    virtual mirv_log_callback logEntry() const = 0;
};
