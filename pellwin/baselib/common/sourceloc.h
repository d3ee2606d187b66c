// The calling code's file and line, captured through a default argument at
// the call site (works in C++17 and with every compiler the build uses).
#pragma once

#include <string_view>

namespace pellwin {

struct SourceLoc {
    const char* file = "";
    int line = 0;

    static constexpr SourceLoc current(const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
        return SourceLoc{file, line};
    }

    // "folder/file.cpp": the last folder and the file name.
    std::string_view shortFile() const;
    // "file.cpp".
    std::string_view baseName() const;
};

}  // namespace pellwin
