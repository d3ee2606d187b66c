// Random Range and conditional headers against a file of random size: the
// parser's answer always lies inside the file, and the one-file server's
// body is exactly what the answer promises.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "httpserver/fileserve.h"

namespace {

using namespace pellwin::httpserver;

std::string_view nextLine(std::string_view& rest) {
    const size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    return line;
}

int fileOf(size_t size) {
    static int fd = -1;
    static size_t made = SIZE_MAX;
    if (fd < 0) fd = ::memfd_create("range_fuzz", MFD_CLOEXEC);
    if (fd >= 0 && made != size) {
        if (::ftruncate(fd, static_cast<off_t>(size)) != 0) std::abort();
        made = size;
    }
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t fileSize = (static_cast<size_t>(data[0]) << 8 | data[1]) % 4096;
    std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::string range(nextLine(rest)), since(nextLine(rest)), match(nextLine(rest));

    const RangeAsk ask = ParseRange(range, fileSize);
    if (ask.kind == RangeAsk::One && (ask.length == 0 || ask.first + ask.length > fileSize)) std::abort();
    int64_t t = 0;
    (void)ParseHttpDate(since, t);

    const int fd = fileOf(fileSize);
    if (fd < 0) return 0;
    Request req;
    req.Method = "GET";
    req.Headers = {{"Range", range}, {"If-Modified-Since", since}, {"If-None-Match", match}};
    Response resp;
    Settings conf;
    HttpContext http(req, resp, conf, nullptr);
    ServeFileFd(http, fd, "x.jpg");
    const size_t want = resp.Status == 206 ? ask.length : resp.Status == 200 ? fileSize : resp.Body.size();
    if (resp.Body.size() != want) std::abort();
    return 0;
}
