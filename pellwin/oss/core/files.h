// Local files of the storage clients: readers over files, anonymous
// spill files, and replacing a file only once its new content is whole.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "baselib/common/io.h"

namespace pellwin::oss::core {

// Reads a file it owns from its current position.
class FileReader : public Reader {
public:
    explicit FileReader(FILE* f) : f_(f) {}
    ~FileReader() override;
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;
    Result<size_t> Read(uint8_t* buf, size_t n) override;

private:
    FILE* f_;
};

Result<std::unique_ptr<FileReader>> OpenFileReader(const std::string& path, uint64_t* size);

// An unnamed temporary file (gone when closed).
Result<FILE*> SpillFile();
// Copies a reader to the end of `f`; the byte count.
Result<uint64_t> CopyToFile(Reader& r, FILE* f);

// A new file beside `path` that takes the content and replaces `path` on
// Commit; dropped unless committed.
class Replacement {
public:
    static Result<std::unique_ptr<Replacement>> Begin(const std::string& path);
    ~Replacement();
    Status Write(const char* data, size_t n);
    Status Commit();

private:
    Replacement(std::string path, std::string tmp, int fd) : path_(std::move(path)), tmp_(std::move(tmp)), fd_(fd) {}
    std::string path_, tmp_;
    int fd_;
};

Status WriteAllFd(int fd, const char* data, size_t n);

}  // namespace pellwin::oss::core
