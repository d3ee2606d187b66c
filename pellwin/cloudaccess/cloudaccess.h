// Alert media of one device from object storage into a local cache: the
// cloud media file whole or only its head, and the alert's thumbnail as a
// JPEG file. Every public operation that touches clients or files holds
// `lock` for its whole run, downloads included.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "base/iotpublic/IotAlertList.pb.h"
#include "baselib/common/result.h"
#include "cloudaccess/ossconfig.h"
#include "micro/common/clouds/media/qorvcloud/records.h"
#include "oss/core/ossclient.h"

namespace pellwin::cloudaccess {

using AlertInfo = IotAlertList::AlertInfo;

// A path with the error of the operation that gives it; the path is empty
// when the operation failed before the provider was known.
struct FileResult {
    std::string Path;
    Status Err;
};

struct SaveFileName {
    std::string Media;      // <base>.qorv
    std::string Thumbnail;  // <base>.jpg
};

// The settings of cloud_config, as the cloud player reads them.
struct CloudSettings {
    std::string CacheDir;
    int64_t ConnectTimeoutSec = 0;    // used when in 3..30, else 8
    int64_t ReadWriteTimeoutSec = 0;  // used when in 30..120, else 60
};

// "[A-Za-z0-9_.-]{1,64}", neither "." nor "..".
Status CheckDeviceId(const std::string& did);
// The alert's pint as the logs print a list: "[1 2 3]".
std::string PintText(const AlertInfo& alert);

class CloudAccess {
public:
    explicit CloudAccess(const CloudSettings& s);

    // Clients for the device: another device id drops them all.
    Status OssConfig(const std::string& did, const cloudaccess::OssConfig& conf);
    // Empty when the alert describes a file that can be fetched.
    static Status FilterAlert(const AlertInfo& alert);
    // 3 for provider B's domain suffix, else 1 for provider A's, else 0.
    static int32_t GetProvider(const std::string& url);
    Result<oss::core::OssClientPtr> GetcliByProvider(int32_t provider);
    // The cache names of the alert; makes the media file's directory.
    Result<SaveFileName> GetSaveFileName(const std::string& did, const AlertInfo& alert);
    static Result<std::string> getObjKey(const AlertInfo& alert);
    // The whole media file, fetched from where the cache ends.
    FileResult OssAlertFileGet(const AlertInfo& alert);
    // The thumbnail: the head of the media file fetched, the first image written.
    FileResult OssAlertFileGetImage(const AlertInfo& alert);
    // Values from 1656251223001 on are milliseconds; "%d-%d-%d" local date.
    static std::string GetYMD(int64_t t);
    // The thumbnails of a media file; `key` decrypts an encrypted one.
    static Result<std::vector<qorvcloud::ImageInfo>> GetImages(const std::string& path, const std::string& key);

    std::string CacheDir;

private:
    Result<oss::core::OssClientPtr> clientOf(int32_t provider) const;
    Result<SaveFileName> saveFileName(const std::string& did, const AlertInfo& alert) const;
    const std::string& decKeyOf(int32_t provider) const;

    int64_t connectTimeoutSec;
    int64_t readWriteTimeout;
    std::string Did;
    cloudaccess::OssConfig ossConfig;
    cloudaccess::OssConfig cosConfig;
    std::vector<oss::core::OssClientPtr> clis;
    std::mutex lock;
};

}  // namespace pellwin::cloudaccess
