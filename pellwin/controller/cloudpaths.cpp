#include "controller/cloudpaths.h"

#include <ctime>

#include "cloudaccess/cloudaccess.h"
#include "common/global/conf.h"

namespace pellwin::controller {

std::string GetCloudDownPath() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char day[16];
    std::strftime(day, sizeof day, "%Y%m%d", &local);
    return global::PrivateConf.CloudDownPath + "/" + day;
}

std::string GetCloudDownFileName(const std::string& did, int64_t fileID) {
    return GetCloudDownPath() + "/" + did + "/" + did + "_" + std::to_string(fileID) + ".qorv";
}

std::string GetCloudSaveFileName(const std::string& did, int64_t fileID) {
    return GetCloudSaveFileName2(did, std::to_string(fileID));
}

std::string GetCloudSaveFileName2(const std::string& did, const std::string& fileID) {
    return GetCloudDownPath() + "/" + did + "/" + did + "_" + fileID + ".mp4";
}

Result<std::string> CheckedCloudSaveFileName2(const std::string& did, const std::string& fileID) {
    if (Status st = cloudaccess::CheckDeviceId(did); !st.ok()) return st.error();
    bool digits = !fileID.empty() && fileID.size() <= 20;
    for (char c : fileID) digits = digits && c >= '0' && c <= '9';
    if (!digits) return Error::Format("fileid: %s, not a decimal file id", fileID.substr(0, 21));
    return GetCloudSaveFileName2(did, fileID);
}

}  // namespace pellwin::controller
