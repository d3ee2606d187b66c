// The agent's error value: a kind and the exact text that callers and peers
// compare. End-of-data kinds are kept apart so that a reader can tell a clean
// end of stream from a frame cut short.
#pragma once

#include <string>
#include <utility>

#include "baselib/common/format.h"

namespace pellwin {

class Error {
public:
    enum class Kind {
        Eof,            // "EOF": no more data at all
        UnexpectedEof,  // "unexpected EOF": data ended inside a unit
        ShortWrite,     // "short write": a writer took fewer bytes than given
        Other,
    };

    explicit Error(std::string text) : kind_(Kind::Other), text_(std::move(text)) {}

    static Error Eof() { return Error(Kind::Eof, "EOF"); }
    static Error UnexpectedEof() { return Error(Kind::UnexpectedEof, "unexpected EOF"); }
    static Error ShortWrite() { return Error(Kind::ShortWrite, "short write"); }

    // A new error of kind Other from a template; wrapping an error always
    // yields Other, so a wrapped end of data never reads as one.
    template <typename... Args>
    static Error Format(std::string_view fmt, const Args&... args) {
        return Error(Sprintf(fmt, args...));
    }

    Kind kind() const { return kind_; }
    const std::string& text() const { return text_; }
    bool is(Kind k) const { return kind_ == k; }
    bool isEof() const { return kind_ == Kind::Eof; }

    bool operator==(const Error& o) const { return kind_ == o.kind_ && text_ == o.text_; }
    bool operator!=(const Error& o) const { return !(*this == o); }

private:
    Error(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

    Kind kind_;
    std::string text_;
};

// Errors print as their text under %s and %v.
inline FmtArg toFmtArg(const Error& e) { return FmtArg::text(e.text()); }

}  // namespace pellwin
