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

// Walks `root` (a folder before its contents, the entries of a folder in
// lexical order) and removes, file by file, the regular files whose name
// is one the agent's caches write (IsCacheFileName) and whose modification
// time lies more than `maxAgeSec` before `nowSec`. Directly below `root`
// only the caches' own folders (IsCacheFolderName) are entered. Nothing
// else is removed: not `root`, not a file of another name, not a link
// (never followed). A folder below `root` that only those removals emptied
// is removed afterwards. `report` hears of every file removal. Entries that
// cannot be read are skipped; nothing stops the walk.
void PurgeOlderThan(const std::string& root, int64_t maxAgeSec, int64_t nowSec,
                    const std::function<void(const PurgeOutcome&)>& report);

// "<stem>.qorv", "<stem>.mp4" and "<stem>.jpg" (downloaded and converted
// clips, an alert's clip and cover, a still), each also with "_info" after
// it (the size record beside a stored file).
bool IsCacheFileName(const std::string& fileName);

// The folders the caches make directly below their root: the day folders
// of downloads (eight digits), the device folders of alert files ("D-..."),
// and "mjpeg" for stills.
bool IsCacheFolderName(const std::string& folderName);

}  // namespace pellwin::common
