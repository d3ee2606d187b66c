#include "logic/paramchecks.h"

namespace pellwin::logic {

Check CheckPageSize(uint32_t pageSize) {
    if (pageSize >= 1 && pageSize <= 50) return std::nullopt;
    return Refusal{kCodeParam, Error::Format("pageSize: %d, 取值范围是1-50", pageSize)};
}

Check CheckDay(int32_t day) {
    if (day >= 20000101 && day <= 30000101) return std::nullopt;
    return Refusal{kCodeParam, Error::Format("day: %d 参数不对，必须是类似: 20180101 这样的参数", day)};
}

Check CheckMonthYear(int32_t month, int32_t year) {
    // Compared unsigned, so a negative month is out of range too.
    if (static_cast<uint32_t>(month) > 12) return Refusal{kCodeParam, Error::Format("不正确的month参数: %d", month)};
    if (year < 2000 || year > 3000)
        return Refusal{kCodeParam, Error::Format("year: %d 参数不对，必须是类似: 2018 这样的参数", year)};
    return std::nullopt;
}

Check CheckFileAdd(const std::string& dirPath, uint64_t fileId, int64_t createTimesec) {
    if (!dirPath.empty() && fileId != 0 && createTimesec != 0) return std::nullopt;
    return Refusal{kCodeEmptyField, Error("dirPath, fileId, createTimesec 存在空值")};
}

}  // namespace pellwin::logic
