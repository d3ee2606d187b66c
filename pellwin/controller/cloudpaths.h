// Where downloaded cloud recordings and their MP4 files live: one folder
// per local day under the configured root, one folder per device in it.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "baselib/common/result.h"

namespace pellwin::controller {

// "<cloud_down_path>/<yyyyMMdd>", today's local date.
std::string GetCloudDownPath();
// The same for the local date at `when`.
std::string GetCloudDownPathAt(std::time_t when);
// The did must have passed cloudaccess::CheckDeviceId before these run.
std::string GetCloudDownFileName(const std::string& did, int64_t fileID);
std::string GetCloudSaveFileName(const std::string& did, int64_t fileID);
// The file id text as it came; callers keep it to decimal digits.
std::string GetCloudSaveFileName2(const std::string& did, const std::string& fileID);
// GetCloudSaveFileName2 for values that came from outside: the did passes
// cloudaccess::CheckDeviceId and the file id text is 1 to 20 decimal
// digits, else an error and no path.
Result<std::string> CheckedCloudSaveFileName2(const std::string& did, const std::string& fileID);
// Where a converted file is looked for at `now`: today's folder, else the
// previous day's when the file lies there (a conversion just before
// midnight), else today's path. The ids must have been checked.
std::string FindCloudSaveFileName(const std::string& did, const std::string& fileID, std::time_t now);

}  // namespace pellwin::controller
