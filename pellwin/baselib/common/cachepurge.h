// One purge of a cache folder by age: what both the hourly cleaner of the
// download folder and the cloud-file cache sweep run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace pellwin::common {

struct PurgeOutcome {
    std::string path;
    std::string error;  // empty: removed
};

// Walks `root` from the folder itself, a folder before its contents and
// the entries of a folder in lexical order. An entry whose modification
// time lies more than `maxAgeSec` before `nowSec` is removed with all it
// holds; symbolic links are removed as links, never followed. Folders that
// this could only empty are removed afterwards, `root` itself excepted.
// `report` hears of every removal of the walk. Entries that cannot be read
// are skipped; nothing stops the walk.
void PurgeOlderThan(const std::string& root, int64_t maxAgeSec, int64_t nowSec,
                    const std::function<void(const PurgeOutcome&)>& report);

}  // namespace pellwin::common
