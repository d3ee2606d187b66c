#pragma once
// Search answers as the cameras send them, for the tests of the search
// table and its fuzz target.
#include <string>

namespace lantest {

// A complete answer of device `serial` at `address`; `protocols` is its
// NetProtocolSet (bit 7: Drevik commands).
inline std::string searchAnswer(const std::string& serial, const std::string& address = "192.168.1.20",
                                int protocols = 0x90) {
    return "{\"DeviceType\":\"IPC\",\"SerialNo\":\"" + serial +
           "\",\"CloudID\":\"C1\",\"DeviceModel\":\"M1\",\"DeviceName\":\"cam\",\"DHCP\":0,\"Address\":\"" + address +
           "\",\"Submask\":\"255.255.255.0\",\"GateWay\":\"192.168.1.1\",\"DNS\":\"192.168.1.1\","
           "\"MAC\":\"00:11:22:33:44:55\",\"SoftwareVersion\":\"V1.12.55\",\"NetProtocolSet\":" +
           std::to_string(protocols) + "}";
}

}  // namespace lantest
