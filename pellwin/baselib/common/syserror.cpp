#include "baselib/common/syserror.h"

#include <cctype>
#include <cstring>

namespace pellwin {

std::string ErrnoText(int err) {
    char buf[256];
    // GNU strerror_r returns the text, which may not live in buf.
    std::string s = strerror_r(err, buf, sizeof buf);
    if (!s.empty()) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
    return s;
}

Error PathError(const char* op, const std::string& path, int err) {
    return Error::Format("%s %s: %s", op, path, ErrnoText(err));
}

}  // namespace pellwin
