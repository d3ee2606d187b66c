#include "oss/core/transfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "oss/core/replies.h"

namespace pellwin::oss::core {
namespace {

using httpclient::BodySink;
using httpclient::Response;

bool success(int status) { return status >= 200 && status < 300; }

Result<std::unique_ptr<Reader>> spilled(FILE* f) {
    std::rewind(f);
    return std::unique_ptr<Reader>(new FileReader(f));
}

BodySink toFile(FILE* file) {
    return [file](const char* d, size_t n) -> Status {
        if (std::fwrite(d, 1, n, file) != n) return Error("oss: writing temporary file failed");
        return Ok();
    };
}

// GET of a range whose body goes to `write` once the answer is checked: a
// 206 starting at `first` and ending at `last` or, clamped, at the end.
Status rangeTo(const ObjectFetch& f, const std::string& key, int64_t first, int64_t last, const BodySink& write) {
    if (Status st = CheckRange(first, last); !st) return st;
    std::optional<ContentRange> got;
    auto res = f.get(key, {{"Range", Sprintf("bytes=%d-%d", first, last)}}, [&](const Response& head) -> BodySink {
        if (head.status != 206) return {};
        got = ParseContentRange(head.Header("content-range"));
        if (!got || !RangeAnswers(*got, first, last)) return {};
        return write;
    });
    if (!res) return res.error();
    const Response& r = res.value();
    if (r.status == 200) return Error::Format("oss: range %d-%d answered with the whole object", first, last);
    if (r.status != 206) return f.failure(r);
    if (!got || !RangeAnswers(*got, first, last))
        return Error::Format("oss: range %d-%d answered with Content-Range \"%s\"", first, last,
                             r.Header("content-range").substr(0, 80));
    if (r.bodyBytes != static_cast<uint64_t>(got->last - got->first + 1))
        return Error::Format("oss: range body of %d bytes, %d announced", r.bodyBytes, got->last - got->first + 1);
    return Ok();
}

}  // namespace

Status CheckRange(int64_t first, int64_t last) {
    if (first < 0 || last < first) return Error::Format("oss: bad range %d-%d", first, last);
    return Ok();
}

Result<std::unique_ptr<Reader>> FetchToSpill(const ObjectFetch& f, const std::string& key) {
    auto spill = SpillFile();
    if (!spill) return spill.error();
    FILE* file = spill.value();
    auto res = f.get(key, {}, [file](const Response& head) -> BodySink {
        if (!success(head.status)) return {};
        return toFile(file);
    });
    if (!res || !success(res.value().status)) {
        std::fclose(file);
        if (!res) return res.error();
        return f.failure(res.value());
    }
    const std::string announced = res.value().Header("content-length");
    if (!announced.empty() && announced != std::to_string(res.value().bodyBytes)) {
        std::fclose(file);
        return Error("oss: object body cut short");
    }
    return spilled(file);
}

Result<std::unique_ptr<Reader>> FetchRangeToSpill(const ObjectFetch& f, const std::string& key, int64_t first,
                                                  int64_t last) {
    auto spill = SpillFile();
    if (!spill) return spill.error();
    FILE* file = spill.value();
    if (Status st = rangeTo(f, key, first, last, toFile(file)); !st) {
        std::fclose(file);
        return st.error();
    }
    return spilled(file);
}

Status FetchToFile(const ObjectFetch& f, const std::string& key, const std::string& path) {
    auto rep = Replacement::Begin(path);
    if (!rep) return rep.error();
    Replacement& out = *rep.value();
    auto res = f.get(key, {}, [&out](const Response& head) -> BodySink {
        if (!success(head.status)) return {};
        return [&out](const char* d, size_t n) { return out.Write(d, n); };
    });
    if (!res) return res.error();
    if (!success(res.value().status)) return f.failure(res.value());
    const std::string announced = res.value().Header("content-length");
    if (!announced.empty() && announced != std::to_string(res.value().bodyBytes))
        return Error("oss: object body cut short");
    return out.Commit();
}

Status FetchRangeToFile(const ObjectFetch& f, const std::string& key, const std::string& path, int64_t first,
                        int64_t last) {
    auto rep = Replacement::Begin(path);
    if (!rep) return rep.error();
    Replacement& out = *rep.value();
    if (Status st = rangeTo(f, key, first, last, [&out](const char* d, size_t n) { return out.Write(d, n); }); !st)
        return st;
    return out.Commit();
}

Status AppendRange(const ObjectFetch& f, const std::string& key, const std::string& path, int64_t first, int64_t last) {
    if (Status st = CheckRange(first, last); !st) return st;
    const bool existed = ::access(path.c_str(), F_OK) == 0;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return Error::Format("oss: open %s: %s", path, std::strerror(errno));
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return Error::Format("oss: stat %s: %s", path, std::strerror(errno));
    }
    const off_t size = st.st_size;
    if (size != first) {
        ::close(fd);
        if (!existed) ::unlink(path.c_str());
        return Error::Format("oss: %s holds %d bytes, the range starts at %d", path, static_cast<int64_t>(size), first);
    }
    if (::lseek(fd, size, SEEK_SET) != size) {
        ::close(fd);
        return Error::Format("oss: seek %s: %s", path, std::strerror(errno));
    }
    Status result = rangeTo(f, key, first, last, [fd](const char* d, size_t n) { return WriteAllFd(fd, d, n); });
    if (!result && ::ftruncate(fd, size) != 0)
        result = Error::Format("%s; truncating %s back failed: %s", result.error().text(), path, std::strerror(errno));
    ::close(fd);
    // A file made for a transfer that failed is not left behind as an empty cache entry.
    if (!result && !existed) ::unlink(path.c_str());
    return result;
}

Result<SpilledBody> SpillBody(Reader& body) {
    auto f = SpillFile();
    if (!f) return f.error();
    SpilledBody out;
    out.reader = std::make_unique<FileReader>(f.value());
    auto size = CopyToFile(body, f.value());
    if (!size) return size.error();
    std::rewind(f.value());
    out.size = size.value();
    return out;
}

}  // namespace pellwin::oss::core
