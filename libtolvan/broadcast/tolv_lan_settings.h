#pragma once
// The UDP side of the LAN service as the settings name it: the port of the
// broadcast transport (tolvan_lan_broadcast_port), the port of the multicast
// transport (tolvan_lan_multicast_port) and its group
// (tolvan_lan_multicast_group). Cameras listen on the same values. Read when
// the LAN service starts; a value that is no port or no multicast group is
// logged with the key's name and the default is used.
#include <cstdint>

namespace tolvan {

void tolv_lan_load_settings();
uint16_t tolv_lan_bc_port();   // host order
uint16_t tolv_lan_mc_port();   // host order
uint32_t tolv_lan_mc_group();  // network order

}  // namespace tolvan
