#include "qorvpprof/serviceinfo.h"

#include <malloc.h>

#include <fstream>
#include <sstream>

#include "qorvpprof/jsonpage.h"
#include "qorvpprof/tasks.h"

namespace pellwin::qorvpprof {

const jsonrecord::Table<ServiceInfo>& ServiceInfo::Fields() {
    using R = ServiceInfo;
    using jsonrecord::F;
    static const jsonrecord::Table<R> t{
        "ServiceInfo",
        {F("heap_sys", &R::HeapSys), F("heap_alloc", &R::HeapAlloc), F("tks", &R::Tks), F("start_len", &R::StartLen),
         F("vmrss", &R::VMRSS), F("total_tcp", &R::TotalTCP), F("total_udp", &R::TotalUDP),
         F("total_rpc", &R::TotalRPC), F("rt_ver", &R::RtVer), F("micro_ver", &R::MicroVer),
         F("git_hash", &R::GitHash)}};
    return t;
}

uint64_t VmRssOf(const std::string& statusText) {
    std::istringstream in(statusText);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 6, "VmRSS:") != 0) continue;
        std::istringstream fields(line.substr(6));
        uint64_t kb = 0;
        std::string unit;
        if (!(fields >> kb >> unit) || unit != "kB") return 0;
        return kb * 1024;
    }
    return 0;
}

uint64_t getVMRss() {
    std::ifstream f("/proc/self/status");
    if (!f) return 0;
    std::stringstream s;
    s << f.rdbuf();
    return VmRssOf(s.str());
}

ServiceInfo ShowSysInfo(const Clock& clock) {
    ServiceInfo info;
    const struct mallinfo2 m = ::mallinfo2();
    // Mapped chunks count as reserved and in use alike.
    info.HeapSys = (m.arena + m.hblkhd) / 1024;
    info.HeapAlloc = (m.uordblks + m.hblkhd) / 1024;
    info.Tks = RunningTasks();
    info.StartLen = std::chrono::duration_cast<std::chrono::seconds>(clock.Now() - StartTime()).count();
    info.RtVer = "g++ " __VERSION__;
    info.VMRSS = getVMRss();
    return info;
}

ServiceInfo ShowSysInfo() { return ShowSysInfo(SystemClock()); }

std::string ServiceInfoJson(const ServiceInfo& info) { return PageJson(info); }

}  // namespace pellwin::qorvpprof
