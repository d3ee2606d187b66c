#pragma once
// Pieces of the interface module shared by its files.
namespace tolvan {

// 100, 101 (library not initialised) or 103 (null handle), logged.
int _check_sdk_init_and_handle(const void* handle);
// The camera port from the setting tolvan_port.
int tolvan_camera_port();

}  // namespace tolvan
