#pragma once
// The process-wide libdrevik and libtolvan as the runtimes share them. Each
// library has one start and one callback table for the whole process: the
// hub starts it for its first runtime's front end and stops it after its
// last one, and its entry points (the trampolines handed to the libraries)
// route every callback to the front end whose registry holds the device
// named by the callback's user data. A callback whose device no front end
// holds goes to the first initialised front end, which logs it. Search
// answers go to every front end using the library; library lines to the
// first initialised one's log sink.
#include "core_lan/lanlibraries.h"

class LanLibraryHub final : public LanLibraries {
public:
    // The one hub of the process; it lives until exit, past every runtime,
    // because the libraries' threads may still be unwinding then.
    static LanLibraryHub& process();

    int acquireDrevik(WyvLanNetSdkImpl& user) override;
    void releaseDrevik(WyvLanNetSdkImpl& user) override;
    int acquireTolvan(WyvLanNetSdkImpl& user, const char* name, int maxConnections, int autoReconnect,
                      int reconnectIntervalSeconds) override;
    void releaseTolvan(WyvLanNetSdkImpl& user) override;
    int startTolvanLanService(uint32_t kinds) override;
    drevik_sadp_msg_callback searchEntry() const override;
    mirv_log_callback logEntry() const override;

    // The record drevik_init gets: role 5, counts 0, the hub's entry points
    // (the download data callback stays null).
    static drevik_init_param_s drevikInitParam();
};
