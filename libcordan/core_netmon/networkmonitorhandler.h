#pragma once
// NetworkMonitorHandler: keeps the LAN search running on every network
// adapter that is up, and only there. It initialises the search library,
// keeps a table of the machine's adapters (keyed by interface name) with the
// state of each service on them, and on every change the network monitor
// reports it starts or stops, per adapter, the raw Ethernet and the UDP
// broadcast service of the search library and the adapter's addresses at the
// ONVIF discovery. UDP and ONVIF wait for a usable IPv4 address, retried
// every 2000 ms. It answers the search library's NIC information requests
// from the same table.
//
// A process-wide object with a thread of its own: its slots and timers run
// there; change notifications come from the monitor's watcher thread and
// from the first check, one at a time.
#include <QObject>
#include <QThread>

#include <memory>
#include <string>
#include <vector>

#include "core_base/cordan_global.h"
#include "core_netmon/networkmonitor.h"
#include "drevik/drevik_sadp.h"

class QTimer;

// One adapter of the table and its services.
struct NetAdapterState {
    NetAdapter adapter;
    bool present = false;
    bool bcStarted = false;
    bool snifferStarted = false;
    bool onvifStarted = false;
    std::string sadpIp;  // the address last handed to the search library
    std::vector<std::string> onvifIps;
};

class CORDAN_EXPORT NetworkMonitorHandler : public QObject {
    Q_OBJECT
public:
    // Bits of the search flags.
    static constexpr int kUdpSearch = 0x1;
    static constexpr int kRawSearch = 0x4;
    static constexpr int kOnvifSearch = 0x8000;
    static constexpr int kRetryMs = 2000;

    static NetworkMonitorHandler* Instance();
    ~NetworkMonitorHandler() override;

    // Initialises the search library with these callbacks (its result is not
    // examined: a second start gets "already" and keeps the first ones) and
    // starts the handler's thread; true.
    bool start(int flags, drevik_sadp_msg_callback msgCallback, mirv_log_callback logCallback);
    // Ends the thread and waits for it; the search library's services stay.
    void stop();

    // The monitor's change callback: refresh the table, then start and stop
    // the services per present and absent adapter.
    static void NETWORK_CONNECTION_CHANGED_CALLBACK(bool immediately);
    // The search library's NIC information callback: 100, 111 without
    // `info`, 255 for an adapter the table does not know.
    static int MIRV_GET_NIC_INFO_FUNC(const char* iface, mirv_nic_info_s* info);
    // Whether the adapter has an IPv4 address that is neither empty nor 0.0.0.0.
    static bool isIPAddressValid(const NetAdapter& adapter);

    // The listing the next monitor is made with (tests put a failing or
    // filtering one here); netadapters_list by default.
    static void setAdapterListing(NetworkMonitor::ListFunction list);
    // A copy of the table.
    static std::vector<NetAdapterState> adapterStates();

public slots:
    void started();
    void finished();
    void onSadpStartBC(bool immediately);
    void onSadpStopBC();
    void onSadpStartBCTimeout();
    void onStartOnvif(bool immediately);
    void onStopOnvif();
    void onStartOnvifTimeout();

private:
    NetworkMonitorHandler();

    int flags() const;
    static void refresh();

    QThread thread_;
    QThread* home_ = nullptr;  // where the object goes back to when its thread ends
    QTimer* bcTimer_ = nullptr;
    QTimer* onvifTimer_ = nullptr;
};
