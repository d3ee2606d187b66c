#pragma once
// Reply payloads for the fake camera's scripts: texts as they stand (no
// terminator, as cameras send them) and JSON objects padded to a size, to
// fill the device's 4096-byte reply buffer exactly or to overrun it.
#include <cstddef>
#include <string>

#include "fake_drevik_camera/service_codec.h"

namespace lantest {

inline fake_drevik::Bytes bytesOf(const std::string& text) { return fake_drevik::Bytes(text.begin(), text.end()); }

// `members` (the inside of an object) in braces, with blanks before the
// closing brace so that the text is `size` bytes long.
inline fake_drevik::Bytes paddedObject(const std::string& members, size_t size) {
    std::string text = "{" + members;
    if (text.size() + 1 < size) text.append(size - text.size() - 1, ' ');
    text += "}";
    return bytesOf(text);
}

// The built text of a request as it goes out: its bytes and the terminator.
inline fake_drevik::Bytes builtText(const char* text, int length) {
    return length > 0 ? fake_drevik::Bytes(text, text + length) : fake_drevik::Bytes();
}

}  // namespace lantest
