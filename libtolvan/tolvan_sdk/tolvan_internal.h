#pragma once
// What the interface module's files share.
#include <cstdint>

namespace tolvan {

// 100, 101 (library not initialised) or 103 (null handle), logged.
int _check_sdk_init_and_handle(const void* handle);
// The camera port from the setting tolvan_port.
int tolvan_camera_port();
// The running LAN transports (bits of tolv_lan_srv_e); 0 when stopped.
uint32_t tolvan_lan_mask();
// Stops the LAN service when it runs (library release).
void tolvan_lan_release();

}  // namespace tolvan
