// File, digest, identifier and token helpers of the util module.
#pragma once

#include <string>

#include "baselib/common/bytes.h"
#include "baselib/common/result.h"

namespace pellwin::util {

// Creates the part before the last '/' with missing parents (0777 under the
// umask); a path without '/' has no directory part. Anything but a folder
// (a link to one counts as one) in that place is an error.
Status CreateDir(const std::string& path);
// False only when the file system says the path does not exist.
bool FileExists(const std::string& path);
// CreateDir, then creates or truncates (0666 under the umask) and writes.
Status WriteFile(const std::string& path, const Bytes& data);
Status CreateFile(const std::string& path, const Bytes& data);
Status FileRemove(const std::string& path);
Result<Bytes> ReadFile(const std::string& path);

std::string MD5(const Bytes& data);
std::string Md5Encode(const Bytes& data);
// A random (version 4) UUID as 32 hexadecimal digits, no dashes.
std::string GetUUID();
// The same in its canonical 36-character form: 8-4-4-4-12, lower case.
std::string GetUUIDCanonical();
// "$L<n>$<hex MD5 of did-lslat-n>" for a random digit n.
std::string GenLslatSignkey(const std::string& did, const std::string& lslat);
// The same for a given digit n (0 to 9), so a receiver can recompute it.
std::string GenLslatSignkey(const std::string& did, const std::string& lslat, int n);

// Per-day folders under SavePath, named with Format (yyyyMMdd).
struct TimeFileMgr {
    std::string SavePath;
    std::string Format;  // strftime layout of the day folder
    std::string DayFolder(int64_t unixSeconds) const;
};
TimeFileMgr NewTimeFileMgr(const std::string& dir);

// Lexical clean of a slash path: removes "." and ".." elements and doubled separators.
std::string CleanPath(const std::string& path);

}  // namespace pellwin::util
