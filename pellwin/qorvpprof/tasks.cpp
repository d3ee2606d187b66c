#include "qorvpprof/tasks.h"

#include <dirent.h>

#include <algorithm>

#include "qerpc/workerpool.h"

namespace pellwin::qorvpprof {

int64_t RunningTasks() {
    int64_t n = 0;
    if (DIR* d = ::opendir("/proc/self/task")) {
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') ++n;
        ::closedir(d);
    }
    const auto [running, queued] = qerpc::ServerPool().Info();
    return std::max<int64_t>(n + running + queued, 1);
}

}  // namespace pellwin::qorvpprof
