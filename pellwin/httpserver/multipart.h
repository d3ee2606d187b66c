// A multipart body written part by part onto a streamed answer, framed as
// RFC 2046 says: a delimiter line before each part, its header lines, an
// empty line, the bytes, and the closing delimiter once at the end. Parts
// carry no length, so a viewer shows each as its delimiter arrives.
#pragma once

#include <string>
#include <string_view>

#include "baselib/common/result.h"
#include "httpserver/context.h"
#include "httpserver/request.h"

namespace pellwin::httpserver {

class MultipartWriter {
public:
    // `out` must outlive the writer.
    MultipartWriter(StreamWriter& out, std::string boundary);
    // Writes the closing delimiter when Close has not.
    ~MultipartWriter();
    MultipartWriter(const MultipartWriter&) = delete;
    MultipartWriter& operator=(const MultipartWriter&) = delete;

    // 30 random bytes as 60 lower-case hex digits.
    static std::string RandomBoundary();
    const std::string& Boundary() const { return boundary_; }

    // The part's head, then `body` as it is (not copied).
    Status WritePart(const HeaderList& headers, std::string_view body);
    // The closing delimiter; later calls do nothing.
    Status Close();

private:
    StreamWriter& out_;
    const std::string boundary_;
    bool first_ = true;
    bool closed_ = false;
};

}  // namespace pellwin::httpserver
