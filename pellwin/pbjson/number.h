// A JSON number from its literal, read the way the agent's JSON readers
// hold numbers: an integer literal that fits 64 bits stays an exact
// integer, any other literal is the nearest double. The literal has already
// passed the reader's grammar.
#pragma once

#include <cstdint>
#include <string_view>

namespace pellwin::pbjson {

struct JsonNumber {
    enum class Kind { Signed, Unsigned, Double, TooBig };
    Kind kind = Kind::TooBig;
    int64_t i = 0;   // Signed: a negative integer literal, "-0" included
    uint64_t u = 0;  // Unsigned
    double d = 0;    // Double; a value too small for a double is a zero of its sign
};

JsonNumber ReadJsonNumber(std::string_view literal);

}  // namespace pellwin::pbjson
