// Random device and file ids down the download's path: ".mp4" removal,
// the one id check and the path build. Every input is refused or names a
// file two levels under the day folder of the download root, never outside.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include "common/global/conf.h"
#include "controller/cloudpaths.h"
#include "controller/httpc/cloudfiledown.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pellwin;
    static const bool once = [] {
        global::PrivateConf.CloudDownPath = "/nonexistent/pellwin-fuzz-down";
        return true;
    }();
    (void)once;
    // The first byte splits the input into the did and the file id.
    if (size == 0) return 0;
    const size_t cut = data[0] % size;
    const std::string did(reinterpret_cast<const char*>(data + 1), cut > 0 ? cut - 1 : 0);
    const std::string fid(reinterpret_cast<const char*>(data + (cut > 0 ? cut : 1)), size - (cut > 0 ? cut : 1));
    const std::string shortened = controller::httpc::WithoutMp4(did);
    auto path = controller::CheckedCloudSaveFileName2(shortened, fid);
    if (!path.ok()) return 0;
    const std::string day = controller::GetCloudDownPathAt(std::time(nullptr));
    const std::string found = controller::FindCloudSaveFileName(shortened, fid, std::time(nullptr));
    for (const std::string& p : {path.value(), found}) {
        const std::string root = global::PrivateConf.CloudDownPath + "/";
        if (p.compare(0, root.size(), root) != 0) std::abort();
        // Below the root: a day folder, the device folder, the file; no
        // element that climbs and no empty one.
        std::string rest = p.substr(root.size());
        int depth = 0;
        for (size_t at = 0; at <= rest.size(); ++depth) {
            const size_t slash = rest.find('/', at);
            const std::string element = rest.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
            if (element.empty() || element == "." || element == ".." || element.find('\0') != std::string::npos)
                std::abort();
            if (slash == std::string::npos) break;
            at = slash + 1;
        }
        if (depth != 2) std::abort();
    }
    if (path.value().compare(0, day.size(), day) != 0) std::abort();
    return 0;
}
