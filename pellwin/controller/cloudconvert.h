// Turning a cloud recording into an MP4 file with the outside converter,
// kept in the day's download folder beside a record of what was converted.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "baselib/common/bytes.h"
#include "ravlink/useragent/api_unit_headers.h"

namespace pellwin::controller {

struct CloudFileInfo {
    int64_t size = 0;
    std::string md5;  // lower-case hexadecimal
};

// Unchanged: the record beside `path` names this payload (size and MD5)
// and the converted MP4 `mp4` exists. The record is not touched here.
std::pair<CloudFileInfo, bool> GetCloudFileInfo(const std::string& path, const Bytes& payload,
                                                const std::string& mp4);
// Written once a conversion has succeeded.
void SaveCloudFileInfo(const std::string& path, const Bytes& payload);

void playCloudFileConvertToMp4(const PlayCloudFile::Req& req);

}  // namespace pellwin::controller
