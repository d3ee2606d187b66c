// The provider-neutral storage client. Operations in their slot order;
// AppendRangeToFile is the last slot.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "baselib/common/io.h"
#include "baselib/common/result.h"
#include "oss/core/config.h"

namespace pellwin::oss::core {

class Iterator;
class IteratorDir;

constexpr int64_t kDefaultMaxKeys = 100;

class OssClient : public std::enable_shared_from_this<OssClient> {
public:
    virtual ~OssClient() = default;

    virtual Status Copy(const std::string& srcKey, const std::string& dstKey) = 0;
    virtual Status Del(const std::string& key) = 0;
    // The keys deleted; none on error.
    virtual Result<std::vector<std::string>> DelObjs(const std::vector<std::string>& keys) = 0;
    virtual Result<std::unique_ptr<Reader>> Get(const std::string& key) = 0;
    virtual Config GetConfig() const = 0;
    virtual Result<OssSTSCred> GetOssCred(bool realEndpoint, const std::vector<std::string>& dirs) = 0;
    // Bytes first..last, both included.
    virtual Result<std::unique_ptr<Reader>> GetRange(const std::string& key, int64_t first, int64_t last) = 0;
    // The file is replaced only once the whole object is in.
    virtual Status GetToFile(const std::string& key, const std::string& path) = 0;
    virtual Status GetToFileRange(const std::string& key, const std::string& path, int64_t first, int64_t last) = 0;
    virtual Result<bool> IsExist(const std::string& key) = 0;
    virtual Result<ListObjectsResult> List(const std::string& prefix, const std::string& marker,
                                           const std::string& delimiter, int64_t maxKeys) = 0;
    virtual Result<DirPage> ListDir(const std::string& prefix, const std::string& marker, int64_t maxKeys);
    virtual IteratorDir ListDirFormIterator(const std::string& prefix, std::optional<int64_t> maxKeys = std::nullopt);
    virtual Iterator ListFormIterator(const std::string& prefix, const std::string& delimiter,
                                      std::optional<int64_t> maxKeys = std::nullopt);
    virtual Status Put(const std::string& key, Reader& body) = 0;
    virtual Status PutFile(const std::string& key, const std::string& path) = 0;
    virtual void SetConfig(const Config& c) = 0;
    virtual Result<std::string> SignURL(const std::string& key, int64_t expireSeconds) = 0;
    // Appends first..last to the file, which must hold exactly `first` bytes;
    // a failed transfer leaves it as it was.
    virtual Status AppendRangeToFile(const std::string& key, const std::string& path, int64_t first, int64_t last) = 0;
};

using OssClientPtr = std::shared_ptr<OssClient>;

}  // namespace pellwin::oss::core
