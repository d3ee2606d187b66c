// Addr: a stable copy of an engine address (network and "ip:port" text),
// kept by the adapter while the engine reuses or drops its own objects.
#pragma once

#include <string>

#include "qerpc/qeloop/engine.h"

namespace pellwin::qeloop {

class Addr {
public:
    Addr(std::string network, std::string str) : network(std::move(network)), str(std::move(str)) {}
    const std::string& Network() const { return network; }
    const std::string& String() const { return str; }

private:
    std::string network;
    std::string str;
};

inline Addr NewAddr(const NetAddr& address) { return Addr(address.network, address.str); }

}  // namespace pellwin::qeloop
