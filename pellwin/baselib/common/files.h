// File and directory helpers of the common module.
#pragma once

#include <string>

#include "baselib/common/bytes.h"
#include "baselib/common/result.h"

namespace pellwin::common {

// True when the path is a directory; links are not followed.
bool IsDir(const std::string& path);
// Creates the directory part of a file path (up to the last '\' or '/'),
// with missing parents, mode 0755 under the umask.
Status CreateDir(const std::string& path);
// CreateDir, then creates or truncates the file (0666 under the umask) and writes.
Status CreateFile(const std::string& path, const Bytes& data);
// CreateFile for files that hold secrets: created, or truncated and reset,
// with mode 0600 before anything is written.
Status CreatePrivateFile(const std::string& path, const Bytes& data);
Result<Bytes> ReadFileToByte(const std::string& path);
// Reads as many bytes as the file system gives as its size, with one read.
Result<Bytes> LoadFileToByte(const std::string& path);

// Shared by both file modules: mkdir -p with a mode; an existing directory is fine.
Status MakeDirs(const std::string& dir, unsigned mode);
// Reads a whole open descriptor.
Result<Bytes> ReadAll(int fd, const std::string& path);
// Creates or truncates and writes the whole buffer. With exactMode an
// existing file gets `mode` too, before the write.
Status WriteWhole(const std::string& path, const Bytes& data, unsigned mode, bool wrapCreate, bool exactMode = false);

}  // namespace pellwin::common
