#pragma once
// The key file: read with the ownership and mode checks, or made once.
#include <string>

namespace ostrel::dataprotect::detail {

inline constexpr size_t kKeySize = 32;

// Reads the key at `path`, making it (and missing folders, 0700) when absent.
// Creation is exclusive: of two processes making it at once, both end up
// with the one key that landed first.
bool loadOrCreateKey(const std::string& path, std::string& key, std::string& error);

// $HOME, or the account's home folder when it is unset.
std::string homeFolder();

}  // namespace ostrel::dataprotect::detail
