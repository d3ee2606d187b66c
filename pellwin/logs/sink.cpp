#include "logs/sink.h"

#include <unistd.h>

#include <cerrno>

namespace pellwin::logs {

void ConsoleSink::WriteLine(const std::string& line) {
    std::lock_guard<std::mutex> l(mu_);
    size_t done = 0;
    while (done < line.size()) {
        ssize_t n = ::write(STDOUT_FILENO, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // the console's own failures are not reported
        done += static_cast<size_t>(n);
    }
}

Status ConsoleSink::Sync() { return Ok(); }

void FileSink::WriteLine(const std::string& line) {
    auto r = writer_->Write(reinterpret_cast<const uint8_t*>(line.data()), line.size());
    (void)r;  // the logger does not retry or report output failures
}

}  // namespace pellwin::logs
