#include "baselib/common/sourceloc.h"

namespace pellwin {

std::string_view SourceLoc::shortFile() const {
    std::string_view f(file ? file : "");
    auto last = f.find_last_of('/');
    if (last == std::string_view::npos || last == 0) return f;
    auto prev = f.find_last_of('/', last - 1);
    return prev == std::string_view::npos ? f : f.substr(prev + 1);
}

std::string_view SourceLoc::baseName() const {
    std::string_view f(file ? file : "");
    auto last = f.find_last_of('/');
    return last == std::string_view::npos ? f : f.substr(last + 1);
}

}  // namespace pellwin
