#include "qorvpprof/serviceinfo.h"

#include <malloc.h>

#include <fstream>
#include <sstream>

#include "qorvpprof/jsonpage.h"
#include "qorvpprof/tasks.h"

namespace pellwin::qorvpprof {

namespace {

void putUint(PageWriter& w, const char* key, uint64_t v) {
    if (v == 0) return;
    w.Key(key);
    w.Uint64(v);
}

void putInt(PageWriter& w, const char* key, int64_t v) {
    if (v == 0) return;
    w.Key(key);
    w.Int64(v);
}

void putText(PageWriter& w, const char* key, const std::string& v) {
    if (v.empty()) return;
    w.Key(key);
    w.String(v.data(), static_cast<rapidjson::SizeType>(v.size()));
}

}  // namespace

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

std::string ServiceInfoJson(const ServiceInfo& info) {
    rapidjson::StringBuffer buf;
    PageWriter w(buf);
    IndentPage(w);
    w.StartObject();
    putUint(w, "heap_sys", info.HeapSys);
    putUint(w, "heap_alloc", info.HeapAlloc);
    putInt(w, "tks", info.Tks);
    putInt(w, "start_len", info.StartLen);
    putUint(w, "vmrss", info.VMRSS);
    putInt(w, "total_tcp", info.TotalTCP);
    putInt(w, "total_udp", info.TotalUDP);
    putInt(w, "total_rpc", info.TotalRPC);
    putText(w, "rt_ver", info.RtVer);
    putText(w, "micro_ver", info.MicroVer);
    putText(w, "git_hash", info.GitHash);
    w.EndObject();
    return PageText(buf);
}

}  // namespace pellwin::qorvpprof
