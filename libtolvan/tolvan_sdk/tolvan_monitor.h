#pragma once
// Adapter change monitor: a netlink watcher thread that re-enumerates the
// adapters and reconciles them with the table of known adapters.
#include <cstdint>

#include "broadcast/tolv_net_adapter.h"
#include "ostrel/netadapters.h"

namespace tolvan {

// Up and running non-loopback adapters with a usable IPv4 address, at most `max`.
int tolv_enumerate_adapters(tolv_net_adapter_s* out, int max);
// Chooses the address of one adapter: the first in the gateway's network,
// else the last valid one; without a gateway the first. False when none.
bool tolv_choose_address(const netadapter_s& a, uint32_t* addr, uint32_t* mask);

bool tolv_monitor_create();
void tolv_monitor_release();
// One reconciliation (serialised).
void _network_connection_changed_callback();
// Re-announces every known adapter to the services (after a restart).
void tolv_monitor_reannounce();

}  // namespace tolvan
