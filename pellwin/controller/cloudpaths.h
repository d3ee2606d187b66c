// Where downloaded cloud recordings and their MP4 files live: one folder
// per local day under the configured root, one folder per device in it.
#pragma once

#include <cstdint>
#include <string>

namespace pellwin::controller {

// "<cloud_down_path>/<yyyyMMdd>", today's local date.
std::string GetCloudDownPath();
// The did must have passed cloudaccess::CheckDeviceId before these run.
std::string GetCloudDownFileName(const std::string& did, int64_t fileID);
std::string GetCloudSaveFileName(const std::string& did, int64_t fileID);
// The file id text as it came; callers keep it to decimal digits.
std::string GetCloudSaveFileName2(const std::string& did, const std::string& fileID);

}  // namespace pellwin::controller
