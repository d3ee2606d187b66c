#pragma once
// NetworkMonitor: tells the library when the machine's network adapters
// change and which of them carry a connection, with their addresses. On
// Linux it is a thin face over the platform adapter layer: the layer's
// watcher thread calls back once per burst of netlink changes (with false),
// and the listing gives the adapters that are up, running and not loopback.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core_base/cordan_global.h"
#include "ostrel/netadapters.h"

// One adapter; its interface name is the key every other part knows it by.
struct CORDAN_EXPORT NetAdapter {
    int type = -1;  // 0 Ethernet, 1 IEEE 802.11, -1 other
    std::string name;
    std::string description;  // the driver's name, else the interface name
    uint32_t macLen = 0;
    uint8_t mac[8] = {};
    // (address, mask) texts; ("0.0.0.0", "0.0.0.0") alone for an adapter without one.
    std::vector<std::pair<std::string, std::string>> ipList;
    std::vector<std::pair<std::string, std::string>> gatewayList;
};

class CORDAN_EXPORT NetworkMonitor {
public:
    // Called on the watcher thread (and by checkNow on the caller's); empty: none.
    using ChangeCallback = std::function<void(bool immediately)>;
    // The adapter listing; the count, or -1 (netadapters_list unless a test
    // puts another in its place).
    using ListFunction = int (*)(netadapter_s* out, int max);

    // Starts the watcher; without it (a failure, logged) the monitor only lists.
    explicit NetworkMonitor(ChangeCallback callback, ListFunction list = netadapters_list);
    // Stops the watcher and waits for its thread: no callback follows.
    ~NetworkMonitor();
    NetworkMonitor(const NetworkMonitor&) = delete;
    NetworkMonitor& operator=(const NetworkMonitor&) = delete;

    // 0 with the adapters that are up, running and not loopback; -1 when
    // the listing fails (logged), the vector then empty.
    int getNetworkConnections(std::vector<NetAdapter>& adapters);
    // A change: the callback with false (the arguments are not read).
    void onConnectivityChanged(const std::string& connectionId, int connected);
    // The callback with true, on the caller's thread.
    void checkNow();

    // Most adapters one listing reads.
    static constexpr int kMaxAdapters = 64;

private:
    static void onBurst(void* self);

    ChangeCallback callback_;
    ListFunction list_;
    netadapters_watch_s* watch_ = nullptr;
};
