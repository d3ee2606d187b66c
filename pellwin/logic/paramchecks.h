// The request values the camera-client commands refuse before anything is
// sent, with the texts the front ends pass on.
#pragma once

#include <cstdint>
#include <string>

#include "logic/cameracall.h"

namespace pellwin::logic {

// 1 to 50; 0 is refused as the text says.
Check CheckPageSize(uint32_t pageSize);
// A calendar day written yyyymmdd between 20000101 and 30000101.
Check CheckDay(int32_t day);
// 0 to 12 (0 passes), then a year between 2000 and 3000.
Check CheckMonthYear(int32_t month, int32_t year);
// The three values a new file cannot go without.
Check CheckFileAdd(const std::string& dirPath, uint64_t fileId, int64_t createTimesec);

}  // namespace pellwin::logic
