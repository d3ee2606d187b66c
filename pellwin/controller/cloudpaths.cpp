#include "controller/cloudpaths.h"

#include <sys/stat.h>

#include <ctime>

#include "cloudaccess/cloudaccess.h"
#include "common/global/conf.h"

namespace pellwin::controller {

std::string GetCloudDownPath() { return GetCloudDownPathAt(std::time(nullptr)); }

std::string GetCloudDownPathAt(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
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

std::string FindCloudSaveFileName(const std::string& did, const std::string& fileID, std::time_t now) {
    const std::string name = "/" + did + "/" + did + "_" + fileID + ".mp4";
    const std::string today = GetCloudDownPathAt(now) + name;
    struct stat st {};
    if (::stat(today.c_str(), &st) == 0) return today;
    // Noon of the local day before: a step of 24 hours from there lands in
    // that day whatever daylight saving did.
    std::tm local{};
    localtime_r(&now, &local);
    local.tm_mday -= 1;
    local.tm_hour = 12;
    local.tm_min = local.tm_sec = 0;
    local.tm_isdst = -1;
    const std::string yesterday = GetCloudDownPathAt(std::mktime(&local)) + name;
    if (::stat(yesterday.c_str(), &st) == 0) return yesterday;
    return today;
}

}  // namespace pellwin::controller
