#pragma once
// The log tag of DrevikDeviceImpl, shared by its source files.
namespace drevikdevicelog {
constexpr const char* kTag = "(dkdvipl)";
}
