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
Result<Bytes> ReadFileToByte(const std::string& path);
// Reads as many bytes as the file system gives as its size, with one read.
Result<Bytes> LoadFileToByte(const std::string& path);

// Shared by both file modules: mkdir -p with a mode; an existing directory is fine.
Status MakeDirs(const std::string& dir, unsigned mode);
// Reads a whole open descriptor.
Result<Bytes> ReadAll(int fd, const std::string& path);
// Creates or truncates and writes the whole buffer.
Status WriteWhole(const std::string& path, const Bytes& data, unsigned mode, bool wrapCreate);

}  // namespace pellwin::common
