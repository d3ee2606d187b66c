// Small text helpers of the readers that work on ASCII protocol text.
#pragma once

#include <string_view>

namespace pellwin {

// Equal when ASCII letters are folded to lower case.
bool EqualFold(std::string_view a, std::string_view b);
// The value of one hexadecimal digit; -1 for any other character.
int HexDigitValue(char c);

}  // namespace pellwin
