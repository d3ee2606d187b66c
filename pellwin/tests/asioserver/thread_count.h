// Threads of this process as the kernel lists them: what a stop must bring
// back to where it was.
#pragma once

#include <dirent.h>

namespace pellwin::asioserver {

inline int ThreadCount() {
    int n = 0;
    DIR* d = opendir("/proc/self/task");
    if (!d) return -1;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') ++n;
    closedir(d);
    return n;
}

}  // namespace pellwin::asioserver
