// What the health pages and the service report tell about the process.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "jsonrecord/record.h"
#include "qorvpprof/clock.h"

namespace pellwin::qorvpprof {

struct ServiceInfo {
    uint64_t HeapSys = 0;    // KiB reserved from the system for the heap
    uint64_t HeapAlloc = 0;  // KiB of it in use
    int64_t Tks = 0;         // running tasks, at least 1
    int64_t StartLen = 0;    // whole seconds since the package started
    uint64_t VMRSS = 0;      // bytes, 0 when unreadable
    int64_t TotalTCP = 0;
    int64_t TotalUDP = 0;
    int64_t TotalRPC = 0;
    std::string RtVer;
    std::string MicroVer;
    std::string GitHash;
    static const jsonrecord::Table<ServiceInfo>& Fields();
};

using HealthInfoCB = std::function<ServiceInfo()>;

// The heap, the task count, the time since start (on `clock`), the build's
// compiler version and the resident set size.
ServiceInfo ShowSysInfo(const Clock& clock);
ServiceInfo ShowSysInfo();

// VmRSS of /proc/self/status in bytes; 0 when it cannot be read.
uint64_t getVMRss();
// The same figure from a status text.
uint64_t VmRssOf(const std::string& statusText);

// Two-space indented JSON; zero and empty values are left out.
std::string ServiceInfoJson(const ServiceInfo& info);

}  // namespace pellwin::qorvpprof
