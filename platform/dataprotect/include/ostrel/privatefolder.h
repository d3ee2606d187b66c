#pragma once
// Folders and files that only the signed-in account may use: the per-user
// data folder of the key file and the client's per-user caches. One rule for
// all of them: owned by this user, no access for group or others.
#include <sys/stat.h>

#include <string>

namespace ostrel::dataprotect {

// Empty when `st` is owned by this user without group or other access; else
// why not ("owned by another user", "open to group or others").
std::string ownerAndModeFault(const struct stat& st);

// mkdir -p with mode 0700 for each folder made; folders that exist are left
// as they are (checkPrivateFolder says whether they may be used).
bool makePrivateFolders(const std::string& folder, std::string& error);

// True when `folder` is a directory (not a link to one) that passes
// ownerAndModeFault; else false with an error naming the folder.
bool checkPrivateFolder(const std::string& folder, std::string& error);

// Removes our own leftover plain file at `path` (anything else stays and
// makes the open fail), then creates it exclusively, 0600, without following
// a link. The write descriptor, or -1 with the reason in `error`.
int createPrivateFile(const std::string& path, std::string& error);

// $XDG_CACHE_HOME/ostrel, with ~/.cache when the variable is unset or not
// absolute.
std::string defaultCacheFolder();

}  // namespace ostrel::dataprotect
