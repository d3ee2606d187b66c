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
// An object with a thread of its own: its slots and timers run there;
// change notifications come from its monitor's watcher thread and from the
// first check, one at a time. Instance() is the process's one; the two
// static callbacks (plain functions without a context) reach that one, and
// the search library, process-wide, is initialised with its NIC callback.
#include <QObject>
#include <QThread>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core_base/cordan_global.h"
#include "core_netmon/networkmonitor.h"
#include "drevik/drevik_sadp.h"

class OnvifManager;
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
    // `onvif` receives the adapters' addresses and is started and stopped
    // with this handler when ONVIF search is asked for; it outlives the
    // handler. Null: OnvifManager::Instance(), first reached where it is
    // needed (its start moves it to its thread, which only the thread it was
    // made on can do).
    explicit NetworkMonitorHandler(OnvifManager* onvif);
    ~NetworkMonitorHandler() override;
    NetworkMonitorHandler(const NetworkMonitorHandler&) = delete;
    NetworkMonitorHandler& operator=(const NetworkMonitorHandler&) = delete;

    // Initialises the search library with these callbacks (its result is not
    // examined: a second start gets "already" and keeps the first ones) and
    // starts the handler's thread; true.
    bool start(int flags, drevik_sadp_msg_callback msgCallback, mirv_log_callback logCallback);
    // Ends the thread and waits for it; the search library's services stay.
    void stop();

    // The change callback of Instance()'s monitor (see onNetworkChange).
    static void NETWORK_CONNECTION_CHANGED_CALLBACK(bool immediately);
    // Instance()'s NIC information (see nicInfo).
    static int MIRV_GET_NIC_INFO_FUNC(const char* iface, mirv_nic_info_s* info);
    // The monitor's change callback: refresh the table, then start and stop
    // the services per present and absent adapter.
    void onNetworkChange(bool immediately);
    // The search library's NIC information request: 100, 111 without
    // `info`, 255 for an adapter the table does not know.
    int nicInfo(const char* iface, mirv_nic_info_s* info);
    // Whether the adapter has an IPv4 address that is neither empty nor 0.0.0.0.
    static bool isIPAddressValid(const NetAdapter& adapter);

    // The listing the next monitor is made with (tests put a failing or
    // filtering one here); netadapters_list by default.
    void setAdapterListing(NetworkMonitor::ListFunction list);
    // A copy of the table.
    std::vector<NetAdapterState> adapterStates() const;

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
    int flags() const;
    OnvifManager* onvif() const;
    void refresh();
    void postOnvif(const char* slot, const std::string& ip);
    // Changes one entry's fields under the table's mutex.
    template <class Change>
    void update(const std::string& name, Change change);

    OnvifManager* const onvif_;

    // The table, keyed by adapter name, the monitor and its listing, guarded
    // by tableMutex_. It is never held while the search library is called,
    // whose start asks for the NIC information, which takes it.
    mutable std::mutex tableMutex_;
    std::map<std::string, NetAdapterState> table_;
    std::shared_ptr<NetworkMonitor> monitor_;
    NetworkMonitor::ListFunction listing_ = netadapters_list;

    // Notifications come from the watcher thread and from the first check;
    // one runs at a time, so that each sees the states the one before left.
    std::mutex changeMutex_;
    std::atomic<int> searchFlags_{kRawSearch};

    QThread thread_;
    QThread* home_ = nullptr;  // where the object goes back to when its thread ends
    QTimer* bcTimer_ = nullptr;
    QTimer* onvifTimer_ = nullptr;
};
