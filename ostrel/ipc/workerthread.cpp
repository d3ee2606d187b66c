#include "workerthread.h"

namespace workerthread {

void stop(QThread *thread)
{
    if (!thread->isRunning()) {
        return;
    }
    thread->quit();
    thread->wait();
}

}  // namespace workerthread
